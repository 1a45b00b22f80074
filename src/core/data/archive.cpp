#include "core/data/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "core/data/layout.h"
#include "core/dynamic_library.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// ASCII letters in lower case; other bytes (CP932 decoded to UTF-8 among them) stay.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

// Error codes of our own, reported beside libarchive's in the extraction error text.
constexpr int kUnsafeNameCode = 9001;
constexpr int kTooLargeCode = 9002;
constexpr int kWriteFailedCode = 9003;
constexpr int kTotalTooLargeCode = 9004;

// All entries of one import (the archive and its companion) together; a full day of the service is a
// few megabytes.
constexpr std::int64_t kMaxImportBytes = 16LL * 1024 * 1024;
// The extraction error text lists this many errors, then only how many more there were.
constexpr std::size_t kMaxListedErrors = 20;

constexpr std::string_view kMarkerNames[] = {"mol_uma.md2", "mol_ods.md2", "mol_uma.md3", "mol_ods.md3"};

// The entries an import writes, and the lines each can hold: one per race or one per runner.
struct KnownEntry {
    std::string_view name;
    int lines;
};
constexpr KnownEntry kKnownEntries[] = {
    {"mol_den1.md2", RaceDay::MaxRaces},  {"mol_den2.md2", RaceDay::MaxRunners},
    {"mol_uma.md2", RaceDay::MaxRunners}, {"mol_ods.md2", RaceDay::MaxRaces},
    {"mol_tok1.md2", RaceDay::MaxRaces},  {"mol_tok2.md2", RaceDay::MaxRunners},
    {"mol_den1.md3", RaceDay::MaxRaces},  {"mol_den2.md3", RaceDay::MaxRunners},
    {"mol_uma.md3", RaceDay::MaxRunners}, {"mol_ods.md3", RaceDay::MaxRaces},
    {"mol_ods2.md3", RaceDay::MaxRaces},
};

// The files of a day after normalisation; only these reach the data folder.
constexpr std::string_view kDayFiles[] = {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"};

// The most bytes the entry may hold, or 0 when the import does not know the name.
std::int64_t EntryLimit(std::string_view name) {
    for (const KnownEntry& known : kKnownEntries)
        if (known.name == name) return known.lines * static_cast<std::int64_t>(RaceDay::MaxLineBytes);
    return 0;
}

// libarchive's functions, bound when an archive is first read (see DynamicLibrary): linked, it and
// the five libraries it brings would be loaded at every start, and most starts read no archive.
struct ArchiveApi {
    decltype(&::archive_read_new) readNew;
    decltype(&::archive_read_free) readFree;
    decltype(&::archive_read_support_format_lha) supportLha;
    decltype(&::archive_read_set_format_option) setFormatOption;
    decltype(&::archive_read_open_fd) openFd;
    decltype(&::archive_read_next_header) nextHeader;
    decltype(&::archive_read_data) readData;
    decltype(&::archive_filter_bytes) filterBytes;
    decltype(&::archive_error_string) errorString;
    decltype(&::archive_errno) errorNumber;
    decltype(&::archive_entry_pathname_utf8) entryPathname;
    decltype(&::archive_entry_filetype) entryFiletype;
    decltype(&::archive_entry_size) entrySize;
    decltype(&::archive_entry_size_is_set) entrySizeIsSet;
};

// Null when libarchive cannot be opened: no archive can then be read.
const ArchiveApi* Archives() {
    return OpenOnce<ArchiveApi>("libarchive.so.13", [](const DynamicLibrary& library, ArchiveApi& a) {
        return library.Bind(a.readNew, "archive_read_new") && library.Bind(a.readFree, "archive_read_free") &&
               library.Bind(a.supportLha, "archive_read_support_format_lha") &&
               library.Bind(a.setFormatOption, "archive_read_set_format_option") &&
               library.Bind(a.openFd, "archive_read_open_fd") &&
               library.Bind(a.nextHeader, "archive_read_next_header") &&
               library.Bind(a.readData, "archive_read_data") &&
               library.Bind(a.filterBytes, "archive_filter_bytes") &&
               library.Bind(a.errorString, "archive_error_string") &&
               library.Bind(a.errorNumber, "archive_errno") &&
               library.Bind(a.entryPathname, "archive_entry_pathname_utf8") &&
               library.Bind(a.entryFiletype, "archive_entry_filetype") &&
               library.Bind(a.entrySize, "archive_entry_size") &&
               library.Bind(a.entrySizeIsSet, "archive_entry_size_is_set");
    });
}

// An LHA reader (and no other format) over a regular file opened by us: a FIFO or a device would
// block the reader or never end, so it is refused before libarchive sees it.
class LzhReader {
public:
    explicit LzhReader(const fs::path& path) : api_(Archives()) {
        if (api_ == nullptr) return;
        archive_ = {api_->readNew(), api_->readFree};
        if (!archive_) return;
        api_->supportLha(archive_.get());
        // The service writes entry names in CP932; read them as such so a trail byte 0x5C is no separator.
        api_->setFormatOption(archive_.get(), "lha", "hdrcharset", "CP932");
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
        regular_ = true;
        size_ = static_cast<std::uintmax_t>(st.st_size);
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        opened_ = api_->openFd(archive_.get(), fd_, 10240) == ARCHIVE_OK;
    }
    ~LzhReader() {
        archive_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    LzhReader(const LzhReader&) = delete;
    LzhReader& operator=(const LzhReader&) = delete;

    struct archive* get() const {
        return archive_.get();
    }
    // The functions to read it with; null when there is no reader (get() is then null too).
    const ArchiveApi* api() const { return api_; }
    bool opened() const { return opened_; }
    bool regular() const { return regular_; }
    std::uintmax_t size() const { return size_; }

private:
    const ArchiveApi* api_;
    std::unique_ptr<struct archive, decltype(&::archive_read_free)> archive_{nullptr, nullptr};
    int fd_ = -1;
    bool opened_ = false;
    bool regular_ = false;
    std::uintmax_t size_ = 0;
};

struct Extraction {
    std::vector<std::string> listed;  // "\r\n" + code + " : " + message for the first errors
    std::size_t unlisted = 0;
    std::int64_t totalBytes = 0;  // bytes of all entries written by this import
    bool diskFull = false;        // a write failed for want of space: the user can mend that

    bool Empty() const { return listed.empty(); }
    void Add(int code, std::string_view message) {
        if (listed.size() == kMaxListedErrors) {
            ++unlisted;
            return;
        }
        listed.push_back("\r\n" + std::to_string(code) + " : " + Printable(message));
    }
    // A message of our own (reason CR LF path): its lines stay lines, each made printable.
    void AddOwn(int code, std::string_view message) {
        std::string joined;
        for (const std::string& line : SplitLines(message))
            joined += (joined.empty() ? "" : "\r\n") + Printable(line);
        if (listed.size() == kMaxListedErrors) {
            ++unlisted;
            return;
        }
        listed.push_back("\r\n" + std::to_string(code) + " : " + joined);
    }
    void AddArchiveError(struct archive* a, std::string_view entry) {
        const char* text = Archives()->errorString(a);
        std::string message = text != nullptr ? text : "展開できません";
        if (!entry.empty()) message += "（" + std::string(entry) + "）";
        Add(Archives()->errorNumber(a), message);
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : listed)
            text += line;
        if (unlisted > 0) text += "\r\nほか " + std::to_string(unlisted) + " 件のエラー";
        return text;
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
    LzhReader reader(path);
    if (!reader.opened()) return names;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int r = Archives()->nextHeader(reader.get(), &entry);
        if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) break;
        if (const char* name = Archives()->entryPathname(entry)) names.emplace_back(name);
    }
    return names;
}

class Extractor {
public:
    Extractor(const fs::path& archive, const fs::path& folder, const ImportProgress& progress,
              Extraction& out)
        : archive_(archive), folder_(folder), progress_(progress), out_(out) {}

    // Extracts the entries the import knows into the folder, each written whole under a temporary
    // name and renamed once it has been read and checked.
    void Run() {
        LzhReader reader(archive_);
        if (reader.api() == nullptr) {
            out_.Add(ENOENT, "libarchive.so.13 を開けないため展開できません");
        } else if (!reader.get()) {
            out_.Add(ENOMEM, "展開できません");
        } else if (!reader.opened()) {
            if (!reader.regular()) {
                out_.Add(kWriteFailedCode,
                         "通常のファイルではないため展開できません（" + archive_.filename().string() + "）");
            } else {
                out_.AddArchiveError(reader.get(), archive_.filename().string());
            }
        } else {
            archiveSize_ = reader.size();
            ExtractAll(reader.get());
        }
        Report(0);
    }

private:
    void ExtractAll(struct archive* a) {
        struct archive_entry* entry = nullptr;
        for (;;) {
            const int r = Archives()->nextHeader(a, &entry);
            ReportConsumed(a);
            if (r == ARCHIVE_EOF) return;
            if (r < ARCHIVE_WARN) {
                out_.AddArchiveError(a, {});
                return;
            }
            const char* utf8 = Archives()->entryPathname(entry);
            const std::string name = utf8 != nullptr ? utf8 : "";
            if (r == ARCHIVE_WARN || utf8 == nullptr) {
                // A name that did not convert cleanly is not trusted as a file name.
                out_.AddArchiveError(a, name);
                continue;
            }
            if (Archives()->entryFiletype(entry) != AE_IFREG) continue;
            if (!IsPlainFileName(name)) {
                out_.Add(kUnsafeNameCode, "ファイル名として使えない名前のため展開しません（" + name + "）");
                continue;
            }
            const std::int64_t limit = EntryLimit(name);
            if (limit == 0) continue;  // not a file of a race day: left in the archive
            if (Archives()->entrySizeIsSet(entry) && Archives()->entrySize(entry) > limit) {
                TooLarge(name, limit);
                continue;
            }
            if (Archives()->entrySizeIsSet(entry) &&
                out_.totalBytes + Archives()->entrySize(entry) > kMaxImportBytes) {
                TotalTooLarge();
                return;
            }
            std::string data;
            if (!ReadData(a, name, limit, data)) {
                if (fatal_) return;
                continue;
            }
            try {
                // Private to this import until CommitDay, which puts it on disk first.
                WriteStagedFile(folder_ / name, data);
            } catch (const IoError& e) {
                out_.AddOwn(kWriteFailedCode, e.what());
                if (e.ErrorNumber() == ENOSPC || e.ErrorNumber() == EDQUOT) out_.diskFull = true;
                return;
            }
        }
    }

    // Reads the entry's data into `data`; false (error reported) when it is damaged or too large.
    bool ReadData(struct archive* a, const std::string& name, std::int64_t limit, std::string& data) {
        char buffer[65536];
        for (;;) {
            const la_ssize_t n = Archives()->readData(a, buffer, sizeof buffer);
            ReportConsumed(a);
            if (n == 0) return true;
            if (n < 0) {
                // A data CRC mismatch is only a warning to libarchive; here it spoils the entry too.
                fatal_ = n < ARCHIVE_FAILED;
                out_.AddArchiveError(a, name);
                return false;
            }
            if (static_cast<std::int64_t>(data.size()) + n > limit) {
                TooLarge(name, limit);
                return false;
            }
            if (out_.totalBytes + n > kMaxImportBytes) {
                TotalTooLarge();
                fatal_ = true;
                return false;
            }
            out_.totalBytes += n;
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void TooLarge(const std::string& name, std::int64_t limit) {
        out_.Add(kTooLargeCode,
                 "上限(" + std::to_string(limit / 1024) + "KiB)を超えるため展開しません（" + name + "）");
    }

    void TotalTooLarge() {
        out_.Add(kTotalTooLargeCode,
                 "展開するデータの合計が上限(" + std::to_string(kMaxImportBytes / (1024 * 1024)) +
                     "MiB)を超えるため、展開を中止しました（" + archive_.filename().string() + "）");
    }

    void ReportConsumed(struct archive* a) {
        if (archiveSize_ == 0) return;
        const auto consumed =
            static_cast<std::uintmax_t>(std::max<la_int64_t>(0, Archives()->filterBytes(a, -1)));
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

// The name the odds archive of a race-card archive has: "j" for "hb" ("J" for "HB"), "md3_jb" for
// "md3_hb", the rest of the name as it is.
fs::path ExpectedCompanion(const fs::path& archive) {
    const std::string name = archive.filename().string();
    const fs::path folder = archive.parent_path();
    if (StartsWithNoCase(name, "md3_hb"))
        return folder / (name.substr(0, 4) + (name[4] == 'H' ? "J" : "j") + name.substr(5));
    if (StartsWithNoCase(name, "hb")) return folder / ((name[0] == 'H' ? "J" : "j") + name.substr(2));
    return folder / ("j" + Utf8Mid(name, 2, 10));
}

// The odds archive that comes with a race-card archive, or an empty path when none lies beside it.
// Archives copied from Windows come in either case, so the name is matched without regard to it
// (an exact match first).
fs::path CompanionArchive(const fs::path& archive) {
    const fs::path expected = ExpectedCompanion(archive);
    std::error_code ec;
    if (fs::exists(expected, ec) && expected.filename() != archive.filename()) return expected;
    const std::string wanted = AsciiLower(expected.filename().string());
    const std::string own = AsciiLower(archive.filename().string());
    if (wanted == own) return {};
    fs::path found;
    for (fs::directory_iterator
             it(expected.parent_path().empty() ? fs::path(".") : expected.parent_path(), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (AsciiLower(name) != wanted) continue;
        // Of several spellings the first in name order, so an import does not depend on the listing.
        if (found.empty() || name < found.filename().string()) found = expected.parent_path() / name;
    }
    return found;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Failures of the renames and removals here are left unreported: the reload then works on whatever
// files are present.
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
    std::vector<std::string> lines = ReadFileLines(md3);
    for (auto& line : lines)
        line = Md3LineToMd2(fileName, line);
    fs::path md2 = md3;
    md2.replace_extension(".md2");
    WriteStagedFile(md2, JoinCrLf(lines));
    RemoveQuietly(md3);
}

std::string ArchiveRefusal(const fs::path& archive) {
    if (!FileExists(archive)) return kNoFileMessage + Printable(archive.string());
    const std::vector<std::string> names = ListEntries(archive);
    const bool hasData = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return std::find(std::begin(kMarkerNames), std::end(kMarkerNames), name) != std::end(kMarkerNames);
    });
    return hasData ? std::string() : std::string(kNoDataMessage);
}

std::string ExtractDayArchive(const fs::path& archive, const fs::path& folder,
                              const ImportProgress& progress) {
    Extraction extraction;
    Extractor(archive, folder, progress, extraction).Run();
    if (const fs::path companion = CompanionArchive(archive); !companion.empty()) {
        Extractor(companion, folder, progress, extraction).Run();
    }
    if (!extraction.Empty()) {
        return "データの展開でエラーが発生しました。\r\n" + extraction.Text() + "\r\n\r\n" +
               (extraction.diskFull ? "ディスクの空きを増やしてから、もう一度読み込んでください。"
                                    : "開発元にお問い合わせください。");
    }
    Normalise(folder);
    return {};
}

std::string MissingOddsWarning(const fs::path& archive, const fs::path& staging) {
    if (EntryExists(staging / "mol_ods.md2")) return {};
    const fs::path companion = CompanionArchive(archive);
    const std::string lookedFor = companion.empty() ? Printable(ExpectedCompanion(archive).string())
                                                    : Printable(companion.string()) + " の中の mol_ods.md2";
    return kNoOddsMessage + lookedFor;
}

RaceDayFiles FilesOfNewDay(const fs::path& staging, const fs::path& dataFolder) {
    const auto pick = [&](std::string_view name) {
        return EntryExists(staging / name) ? staging / name : dataFolder / name;
    };
    return {pick(kDayFiles[0]), pick(kDayFiles[1]), pick(kDayFiles[2]), pick(kDayFiles[3])};
}

}  // namespace lunavel
