#include "core/data/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/data/layout.h"
#include "core/data/lzh_reader.h"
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

// Error codes of our own, reported beside the archive reader's in the extraction error text.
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
    void AddArchiveError(const LzhArchive& archive, std::string_view entry) {
        std::string message = archive.error().message.empty() ? "展開できません" : archive.error().message;
        if (!entry.empty()) message += "（" + std::string(entry) + "）";
        Add(archive.error().code, message);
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
    LzhArchive reader(path);
    LzhArchive::Entry entry;
    while (reader.NextEntry(entry) == LzhArchive::Next::Entry)
        names.push_back(entry.name);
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
        LzhArchive reader(archive_);
        if (!reader.regular()) {
            out_.Add(kWriteFailedCode,
                     "通常のファイルではないため展開できません（" + archive_.filename().string() + "）");
        } else if (!reader.opened()) {
            if (reader.error().code == ENOMEM) {
                out_.Add(ENOMEM, "展開できません");
            } else {
                out_.AddArchiveError(reader, archive_.filename().string());
            }
        } else {
            archiveSize_ = reader.size();
            ExtractAll(reader);
        }
        Report(0);
    }

private:
    void ExtractAll(LzhArchive& reader) {
        LzhArchive::Entry entry;
        for (;;) {
            const LzhArchive::Next next = reader.NextEntry(entry);
            ReportConsumed(reader);
            if (next == LzhArchive::Next::End) return;
            if (next == LzhArchive::Next::Damaged) {
                out_.AddArchiveError(reader, {});
                return;
            }
            const std::string& name = entry.name;
            if (!entry.regularFile) continue;
            if (!IsPlainFileName(name)) {
                out_.Add(kUnsafeNameCode, "ファイル名として使えない名前のため展開しません（" + name + "）");
                continue;
            }
            const std::int64_t limit = EntryLimit(name);
            if (limit == 0) continue;  // not a file of a race day: left in the archive
            // The header's size refuses an entry early; the bytes read are held to the same caps.
            if (entry.size > static_cast<std::uint64_t>(limit)) {
                TooLarge(name, limit);
                continue;
            }
            if (out_.totalBytes + static_cast<std::int64_t>(entry.size) > kMaxImportBytes) {
                TotalTooLarge();
                return;
            }
            std::string data;
            if (!ReadData(reader, name, limit, data)) {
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
    bool ReadData(LzhArchive& reader, const std::string& name, std::int64_t limit, std::string& data) {
        char buffer[65536];
        for (;;) {
            const std::ptrdiff_t n = reader.Read(buffer, sizeof buffer);
            ReportConsumed(reader);
            if (n == 0) return true;
            if (n < 0) {
                // A data CRC mismatch spoils the entry; data cut off ends the archive too.
                fatal_ = n == LzhArchive::kArchiveDamaged;
                out_.AddArchiveError(reader, name);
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

    void ReportConsumed(const LzhArchive& reader) {
        if (archiveSize_ == 0) return;
        Report(static_cast<int>(std::min<std::uint64_t>(100, reader.consumed() * 100 / archiveSize_)));
    }

    void Report(int percent) {
        if (progress_) progress_(percent);
    }

    const fs::path& archive_;
    const fs::path& folder_;
    const ImportProgress& progress_;
    Extraction& out_;
    std::uint64_t archiveSize_ = 0;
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
    std::error_code ec;
    if (fs::is_directory(archive, ec)) return kFolderNotArchiveMessage + Printable(archive.string());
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
