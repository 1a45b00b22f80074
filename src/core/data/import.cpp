#include "core/data/import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// Error codes of our own, reported beside libarchive's in the extraction error text.
constexpr int kUnsafeNameCode = 9001;
constexpr int kTooLargeCode = 9002;
constexpr int kWriteFailedCode = 9003;

// No record file comes near this; a larger entry is refused rather than buffered.
constexpr std::int64_t kMaxEntryBytes = 64LL * 1024 * 1024;

constexpr std::string_view kMarkerNames[] = {"mol_uma.md2", "mol_ods.md2", "mol_uma.md3", "mol_ods.md3"};

using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// An LHA reader (and no other format) for `path`; `opened` tells whether the file was accepted.
ArchivePtr OpenLzh(const fs::path& path, bool& opened) {
    opened = false;
    ArchivePtr a(archive_read_new(), &archive_read_free);
    if (!a) return a;
    archive_read_support_format_lha(a.get());
    // The service writes entry names in CP932; read them as such so a trail byte 0x5C is no separator.
    archive_read_set_format_option(a.get(), "lha", "hdrcharset", "CP932");
    opened = archive_read_open_filename(a.get(), path.c_str(), 10240) == ARCHIVE_OK;
    return a;
}

struct Extraction {
    std::string errors;  // "\r\n" + code + " : " + message for each error, in order
    void Add(int code, std::string_view message) {
        errors += "\r\n";
        errors += std::to_string(code);
        errors += " : ";
        errors += message;
    }
    void AddArchiveError(struct archive* a, std::string_view entry) {
        const char* text = archive_error_string(a);
        std::string message = text != nullptr ? text : "展開できません";
        if (!entry.empty()) message += "（" + std::string(entry) + "）";
        Add(archive_errno(a), message);
    }
};

// A name that can only mean a file directly in the data folder: no folder part, no drive or stream,
// not "." or "..".
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

// The entry names of the archive, or nothing when it cannot be read as one. Entries after a damaged
// header are not listed; the extraction reports the damage.
std::vector<std::string> ListEntries(const fs::path& path) {
    std::vector<std::string> names;
    bool opened = false;
    ArchivePtr a = OpenLzh(path, opened);
    if (!opened) return names;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) break;
        if (const char* name = archive_entry_pathname_utf8(entry)) names.emplace_back(name);
    }
    return names;
}

class Extractor {
public:
    Extractor(const fs::path& archive, const fs::path& folder, const ImportProgress& progress,
              Extraction& out)
        : archive_(archive), folder_(folder), progress_(progress), out_(out) {}

    // Extracts every regular file of the archive into the folder, each under a temporary name that
    // is renamed over the target once the whole entry has been read and checked.
    void Run() {
        std::error_code ec;
        const auto size = fs::file_size(archive_, ec);
        archiveSize_ = ec ? 0 : size;
        bool opened = false;
        ArchivePtr a = OpenLzh(archive_, opened);
        if (!a) {
            out_.Add(ENOMEM, "展開できません");
        } else if (!opened) {
            out_.AddArchiveError(a.get(), archive_.filename().string());
        } else {
            ExtractAll(a.get());
        }
        Report(0);
    }

private:
    void ExtractAll(struct archive* a) {
        struct archive_entry* entry = nullptr;
        for (;;) {
            const int r = archive_read_next_header(a, &entry);
            ReportConsumed(a);
            if (r == ARCHIVE_EOF) return;
            if (r < ARCHIVE_WARN) {
                out_.AddArchiveError(a, {});
                return;
            }
            const char* utf8 = archive_entry_pathname_utf8(entry);
            const std::string name = utf8 != nullptr ? utf8 : "";
            if (r == ARCHIVE_WARN || utf8 == nullptr) {
                // A name that did not convert cleanly is not trusted as a file name.
                out_.AddArchiveError(a, name);
                continue;
            }
            if (archive_entry_filetype(entry) != AE_IFREG) continue;
            if (!IsPlainFileName(name)) {
                out_.Add(kUnsafeNameCode, "ファイル名として使えない名前のため展開しません（" + name + "）");
                continue;
            }
            if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxEntryBytes) {
                out_.Add(kTooLargeCode, "64MiBを超えるため展開しません（" + name + "）");
                continue;
            }
            std::string data;
            if (!ReadData(a, name, data)) {
                if (fatal_) return;
                continue;
            }
            try {
                WriteFileAtomic(folder_ / name, data);
            } catch (const IoError& e) {
                out_.Add(kWriteFailedCode, e.what());
            }
        }
    }

    // Reads the entry's data into `data`; false (error reported) when it is damaged or too large.
    bool ReadData(struct archive* a, const std::string& name, std::string& data) {
        char buffer[65536];
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
            ReportConsumed(a);
            if (n == 0) return true;
            if (n < 0) {
                // A data CRC mismatch is only a warning to libarchive; here it spoils the entry too.
                fatal_ = n < ARCHIVE_FAILED;
                out_.AddArchiveError(a, name);
                return false;
            }
            if (static_cast<std::int64_t>(data.size()) + n > kMaxEntryBytes) {
                out_.Add(kTooLargeCode, "64MiBを超えるため展開しません（" + name + "）");
                return false;
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void ReportConsumed(struct archive* a) {
        if (archiveSize_ == 0) return;
        const auto consumed =
            static_cast<std::uintmax_t>(std::max<la_int64_t>(0, archive_filter_bytes(a, -1)));
        Report(static_cast<int>(std::min<std::uintmax_t>(100, consumed * 100 / archiveSize_)));
    }

    void Report(int percent) {
        if (progress_) progress_(percent);
    }

    const fs::path& archive_;
    const fs::path& folder_;
    const ImportProgress& progress_;
    Extraction& out_;
    std::uintmax_t archiveSize_ = 0;
    bool fatal_ = false;
};

// Up to `count` characters of UTF-8 text from character `start` (0-based); a short text gives what it
// has.
std::string Utf8Mid(std::string_view text, std::size_t start, std::size_t count) {
    const std::vector<std::string_view> chars = Utf8Characters(text);
    std::string mid;
    for (std::size_t i = start; i < chars.size() && i < start + count; ++i)
        mid += chars[i];
    return mid;
}
// The odds archive that comes with a race-card archive, or an empty path when none lies beside it.
fs::path CompanionArchive(const fs::path& archive) {
    const std::string name = archive.filename().string();
    const fs::path folder = archive.parent_path();
    for (const fs::path& candidate :
         {folder / ("j" + Utf8Mid(name, 2, 10)), folder / ("md3_jb" + Utf8Mid(name, 6, 10))}) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return {};
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Failures here are left unreported: the reload then works on whatever files are present.
void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

void RenameQuietly(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
}

void Normalise(const fs::path& folder) {
    if (Exists(folder / "mol_den1.md3")) ConvertMd3(folder / "mol_den1.md3");
    if (Exists(folder / "mol_den2.md3")) ConvertMd3(folder / "mol_den2.md3");
    // rename replaces the target in one step, so there is never a moment without a horse file.
    if (Exists(folder / "mol_uma.md3")) RenameQuietly(folder / "mol_uma.md3", folder / "mol_uma.md2");
    if (Exists(folder / "mol_ods.md3")) {
        ConvertMd3(folder / "mol_ods.md3");
        RemoveQuietly(folder / "mol_ods2.md3");
    }
    if (Exists(folder / "mol_tok1.md2")) RenameQuietly(folder / "mol_tok1.md2", folder / "mol_den1.md2");
    if (Exists(folder / "mol_tok2.md2")) RenameQuietly(folder / "mol_tok2.md2", folder / "mol_den2.md2");
}

}  // namespace

std::string Md3LineToMd2(std::string_view fileName, std::string_view line) {
    std::span<const layout::ByteRange> ranges;
    if (fileName == "mol_den1.md3") {
        ranges = layout::Md3::Den1;
    } else if (fileName == "mol_den2.md3") {
        ranges = layout::Md3::Den2;
    } else if (fileName == "mol_ods.md3") {
        ranges = layout::Md3::Ods;
    } else {
        return std::string(line);
    }
    std::string md2;
    for (const auto& range : ranges) {
        if (range.first == 0) {
            md2 += ' ';
            continue;
        }
        const auto first = static_cast<std::size_t>(range.first - 1);
        if (first >= line.size()) continue;
        md2 += line.substr(first, static_cast<std::size_t>(range.last - range.first + 1));
    }
    return md2;
}

void ConvertMd3(const fs::path& md3) {
    const std::string fileName = md3.filename().string();
    std::vector<std::string> lines = SplitLines(ReadFileBytes(md3));
    for (auto& line : lines)
        line = Md3LineToMd2(fileName, line);
    fs::path md2 = md3;
    md2.replace_extension(".md2");
    WriteFileAtomic(md2, JoinCrLf(lines));
    RemoveQuietly(md3);
}

ImportResult ImportArchive(const fs::path& archive, const fs::path& dataFolder, RaceDay& day,
                           const ImportProgress& progress) {
    EnsureUtf8Locale();
    ImportResult result;
    const std::vector<std::string> names = ListEntries(archive);
    const bool hasData = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return std::find(std::begin(kMarkerNames), std::end(kMarkerNames), name) != std::end(kMarkerNames);
    });
    if (!hasData) {
        result.message = kNoDataMessage;
        return result;
    }

    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec || !fs::is_directory(dataFolder, ec)) throw IoError(IoMessage("作成できません", dataFolder));

    Extraction extraction;
    Extractor(archive, dataFolder, progress, extraction).Run();
    if (const fs::path companion = CompanionArchive(archive); !companion.empty()) {
        Extractor(companion, dataFolder, progress, extraction).Run();
    }
    if (!extraction.errors.empty()) {
        result.message = "データの展開でエラーが発生しました。\r\n" + extraction.errors + "\r\n\r\n" +
                         "開発元にお問い合わせください。";
        return result;
    }

    Normalise(dataFolder);
    result.loaded = day.LoadRaceDay(dataFolder);
    return result;
}

}  // namespace lunavel
