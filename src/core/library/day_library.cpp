#include "core/library/day_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/staging/staging.h"
#include "core/text/codes.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSummaryName = "day.txt";
constexpr std::string_view kDayFiles[] = {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"};

// What the summary records of one record file; the list compares size and time, opening the hash.
struct FileStamp {
    std::string name;
    std::uintmax_t size = 0;
    long long mtimeNs = 0;
    std::string hash;
};

struct Summary {
    StoredDay day;
    std::vector<FileStamp> files;
};

// FNV-1a, 64 bits: enough to see a file changed by hand, and fast over a day's few megabytes.
constexpr std::uint64_t kHashStart = 14695981039346656037ULL;
std::uint64_t HashMore(std::uint64_t h, std::string_view bytes) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}
std::string HashDigits(std::uint64_t h) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}
// A file's size and hash, read in pieces rather than copied whole. Throws as ReadFileBytes.
struct FileDigest {
    std::uintmax_t size = 0;
    std::string hash;
};
FileDigest DigestFile(const fs::path& path) {
    std::uint64_t h = kHashStart;
    std::uintmax_t size = 0;
    ReadFilePieces(path, kMaxReadBytes, [&](std::string_view piece) {
        h = HashMore(h, piece);
        size += piece.size();
    });
    return {size, HashDigits(h)};
}

// Size and modification time (nanoseconds), links not followed; false when there is no regular file.
bool Stat(const fs::path& path, std::uintmax_t& size, long long& mtimeNs) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uintmax_t>(st.st_size);
    mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// The odds lines of `ods` that belong to the races of `den1` (see OddsOfRaces), whether that is
// every line of it, and whether a line stands at a race's place with another race's key. Throws
// InputError (too large) and IoError.
struct DayOdds {
    std::vector<std::string> lines;
    bool whole = false;
    bool foreign = false;
};
constexpr std::size_t kMaxDayFileBytes = RaceDay::MaxRaces * RaceDay::MaxLineBytes;
DayOdds OddsOfDay(const std::vector<std::string>& den1Lines, const fs::path& ods) {
    const std::vector<std::string> odsLines = ReadFileLines(ods, kMaxDayFileBytes);
    DayOdds odds;
    odds.lines = OddsOfRaces(den1Lines, odsLines);
    odds.whole = odds.lines == odsLines;
    for (std::size_t r = 0; r < den1Lines.size() && r < odsLines.size(); ++r) {
        if (!odsLines[r].empty() && (r >= odds.lines.size() || odds.lines[r] != odsLines[r]))
            odds.foreign = true;
    }
    return odds;
}
DayOdds OddsOfDay(const fs::path& den1, const fs::path& ods) {
    return OddsOfDay(ReadFileLines(den1, kMaxDayFileBytes), ods);
}

std::string DamagedMessage(const StoredDay& day) {
    if (day.state == DayState::Unreadable)
        return "保存された開催日 " + day.date + " を読む権限がないため、開けません。\r\n" + day.problem +
               "\r\n" + kUnreadableDayAdvice;
    return "保存された開催日 " + day.date + " のファイルが壊れているか削除されているため、開けません。\r\n" +
           day.problem + "\r\n" + kDamagedDayAdvice;
}

std::string SummaryText(const Summary& summary) {
    const StoredDay& d = summary.day;
    std::vector<std::string> lines = {"date=" + d.date, "weekday=" + d.weekday, "courses=" + d.courses,
                                      "races=" + std::to_string(d.races), "main=" + d.mainRace};
    for (const FileStamp& f : summary.files) {
        lines.push_back("file=" + f.name + " " + std::to_string(f.size) + " " + std::to_string(f.mtimeNs) +
                        " " + f.hash);
    }
    return EncodeCp932(JoinCrLf(lines));
}

// Reads an entry's summary; false with `problem` set when it is missing or not one.
bool ReadSummary(const fs::path& folder, Summary& out, std::string& problem) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(folder / kSummaryName, 64 * 1024);
    } catch (const InputError&) {
        problem = std::string(kSummaryName) + " が大きすぎます";
        return false;
    } catch (const std::exception&) {
        problem = std::string(kSummaryName) + " がありません";
        return false;
    }
    bool haveDate = false;
    for (const std::string& line : SplitLines(DecodeCp932(bytes))) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (name == "date") {
            out.day.date = value;
            haveDate = value.size() == 8 && ParseDecimalInt(value).has_value();
        } else if (name == "weekday") {
            out.day.weekday = value;
        } else if (name == "courses") {
            out.day.courses = value;
        } else if (name == "races") {
            out.day.races = ParseDecimalInt(value).value_or(0);
        } else if (name == "main") {
            out.day.mainRace = value;
        } else if (name == "file") {
            FileStamp f;
            char fileName[32] = {};
            char hash[17] = {};
            unsigned long long size = 0;
            long long mtime = 0;
            if (std::sscanf(value.c_str(), "%31s %llu %lld %16s", fileName, &size, &mtime, hash) != 4 ||
                std::find(std::begin(kDayFiles), std::end(kDayFiles), std::string_view(fileName)) ==
                    std::end(kDayFiles)) {
                problem = std::string(kSummaryName) + " の内容が正しくありません";
                return false;
            }
            out.files.push_back({fileName, size, mtime, hash});
        }
    }
    if (!haveDate || out.files.size() < 3) {
        problem = std::string(kSummaryName) + " の内容が正しくありません";
        return false;
    }
    // The key names the entry: a summary of another date would open another day under its name.
    if (out.day.date != folder.filename().string().substr(0, 8)) {
        problem = std::string(kSummaryName) + " の日付がフォルダ名と合いません";
        return false;
    }
    return true;
}

// The summary of one entry with its state from a cheap look at the files.
StoredDay Inspect(const fs::path& folder) {
    Summary summary;
    std::string problem;
    const std::string key = folder.filename().string();
    if (ReadSummary(folder, summary, problem)) {
        for (const FileStamp& f : summary.files) {
            std::uintmax_t size = 0;
            long long mtime = 0;
            if (!Stat(folder / f.name, size, mtime)) {
                problem = f.name + " がありません";
                break;
            }
            if (size != f.size || mtime != f.mtimeNs) {
                problem = f.name + " が保存後に変更されています";
                break;
            }
        }
        // Every race's name, for the search, a damaged entry's too (it is found to be removed); a
        // header file that cannot be read is damage of its own.
        std::vector<std::string> den1Lines;
        try {
            den1Lines = ReadFileLines(folder / "mol_den1.md2", kMaxDayFileBytes);
            for (const std::string& line : den1Lines) {
                std::string name = FieldName(line, layout::Den1::RaceName);
                if (!name.empty()) summary.day.raceNames.push_back(std::move(name));
            }
        } catch (const std::exception&) {
            if (problem.empty()) problem = "mol_den1.md2 を読めません";
        }
        // An entry an earlier version stored beside another day's odds file must not pass as whole.
        if (problem.empty() && EntryExists(folder / "mol_ods.md2")) {
            try {
                if (OddsOfDay(den1Lines, folder / "mol_ods.md2").foreign)
                    problem = "mol_ods.md2 に別の開催日の予想オッズが入っています";
            } catch (const std::exception&) {
                problem = "mol_ods.md2 を読めません";
            }
        }
    }
    summary.day.key = key;
    summary.day.date = key.substr(0, 8);
    if (!problem.empty()) {
        summary.day.state = DayState::Damaged;
        summary.day.problem = problem;
        // Files this user may not read are not damage: an entry of another user's data folder that
        // an earlier version stored for its owner alone.
        const auto unreadable = [&](const fs::path& path) {
            return ::access(path.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM);
        };
        std::string denied;
        if (unreadable(folder))
            denied = "フォルダ";
        else if (unreadable(folder / kSummaryName))
            denied = kSummaryName;
        for (const std::string_view name : kDayFiles)
            if (denied.empty() && unreadable(folder / name)) denied = name;
        if (!denied.empty()) {
            summary.day.state = DayState::Unreadable;
            summary.day.problem = denied + " を読む権限がありません";
        }
    }
    return summary.day;
}

// Checks every file of the entry against its hash; throws InputError naming the damage.
Summary Verify(const fs::path& dataFolder, const StoredDay& day) {
    if (day.state != DayState::Ok) throw InputError(DamagedMessage(day));
    const fs::path folder = LibraryFolder(dataFolder) / day.key;
    Summary summary;
    StoredDay damaged = day;
    if (!ReadSummary(folder, summary, damaged.problem)) throw InputError(DamagedMessage(damaged));
    for (const FileStamp& f : summary.files) {
        FileDigest digest;
        try {
            digest = DigestFile(folder / f.name);
        } catch (const InputError&) {
            damaged.problem = f.name + " が大きすぎます";
            throw InputError(DamagedMessage(damaged));
        } catch (const std::exception&) {
            damaged.problem = f.name + " を読めません";
            throw InputError(DamagedMessage(damaged));
        }
        if (digest.size != f.size || digest.hash != f.hash) {
            damaged.problem = f.name + " が保存後に変更されています";
            throw InputError(DamagedMessage(damaged));
        }
    }
    return summary;
}

// The day's main race: the best grade, then a named race, then the highest race number; the first
// of equals.
int MainRace(const RaceDay& day) {
    int best = 0;
    int bestScore = -1;
    for (int r = 0; r < day.RaceCount; ++r) {
        const std::string& line = day.Den1Line[static_cast<std::size_t>(r)];
        const std::string grade(CutField(line, layout::Den1::GradeCode));
        int score = StrToIntDef0(CutField(line, layout::Den1::RaceNo));
        if (!FieldName(line, layout::Den1::RaceName).empty()) score += 100;
        if (grade.size() == 1 && grade[0] >= '0' && grade[0] <= '9') score += (10 - (grade[0] - '0')) * 1000;
        if (score > bestScore) {
            best = r;
            bestScore = score;
        }
    }
    return best;
}

// The summary of a loaded day (files not yet stamped) and its key.
StoredDay Describe(const RaceDay& day) {
    StoredDay d;
    const std::string& first = day.Den1Line[0];
    d.date = FieldText(first, layout::Den1::Year) + FieldText(first, layout::Den1::Month) +
             FieldText(first, layout::Den1::Day);
    std::string weekday = DayOfWeekText(FieldText(first, layout::Den1::DayOfWeekCode));
    ReplaceAll(weekday, "(", "");
    ReplaceAll(weekday, ")", "");
    d.weekday = weekday;
    d.races = day.RaceCount;
    std::vector<std::string> codes, names;
    for (int r = 0; r < day.RaceCount; ++r) {
        const std::string code =
            FieldText(day.Den1Line[static_cast<std::size_t>(r)], layout::Den1::CourseCode);
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
        codes.push_back(code);
        names.push_back(day.Races[static_cast<std::size_t>(r)].RaceCourse);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        d.courses += (i == 0 ? "" : "・") + names[i];
    std::sort(codes.begin(), codes.end());
    d.key = d.date;
    for (const std::string& code : codes) {
        // A code that is not two digits would make a key that is no folder name of ours.
        d.key += "-" + (code.size() == 2 && ParseDecimalInt(code) ? code : std::string("xx"));
    }
    if (!IsEntryKey(d.key) || d.date.size() != 8 || !ParseDecimalInt(d.date)) {
        throw InputError("開催日を保存できません: レースの日付が読めません");
    }
    const int main = MainRace(day);
    const std::string& mainLine = day.Den1Line[static_cast<std::size_t>(main)];
    d.mainRace = FieldName(mainLine, layout::Den1::RaceName);
    if (d.mainRace.empty()) {
        d.mainRace = day.Races[static_cast<std::size_t>(main)].RaceCourse +
                     std::to_string(StrToIntDef0(CutField(mainLine, layout::Den1::RaceNo))) + "R";
    }
    return d;
}

void LinkOrCopy(const fs::path& from, const fs::path& to) {
    // The program never writes a record file in place (always a new file and a rename), so a link
    // shares the bytes safely and costs no space while the day is current.
    if (::link(from.c_str(), to.c_str()) == 0) return;
    WriteFileAtomic(to, ReadFileBytes(from));
}

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) throw IoError(IoMessage("作成できません", folder));
}

// The names an entry takes while it is replaced or removed, beside the entries and never listed.
fs::path RemovedOf(const fs::path& library, const std::string& key) {
    return library / ("." + key + ".forget");
}

// Checks a stored day just loaded against its entry before it can replace anything: a day without
// races shows nothing, and races of another date than the key would show another day under its name.
void CheckStoredDay(const StoredDay& stored, const RaceDay& loaded) {
    if (loaded.RaceCount == 0)
        throw InputError("保存された開催日 " + stored.date + " にはレースがありません。");
    std::string key;
    try {
        key = Describe(loaded).key;
    } catch (const InputError&) {
    }
    if (key != stored.key) {
        StoredDay damaged = stored;
        damaged.problem = "レースの開催日がフォルダ名と合いません";
        throw InputError(DamagedMessage(damaged));
    }
}

// The key of ".<key>.old" (or ".<key>.old-<pid>", as an older version named it): an entry set
// aside by an install; empty for any other name.
std::string AsideKey(const std::string& name) {
    const std::size_t old = name.find(".old", 1);
    if (!name.starts_with(".") || old == std::string::npos) return {};
    const std::string key = name.substr(1, old - 1);
    const bool aside = name.size() == old + 4 || name.compare(old, 5, ".old-") == 0;
    return aside && IsEntryKey(key) ? key : std::string();
}

// A folder a killed install or removal leaves beside the entries: an entry set aside or being
// removed, or one prepared and never put in place.
bool Leftover(const std::string& name) {
    return !AsideKey(name).empty() || name.starts_with(kPreparedEntryPrefix) ||
           (name.ends_with(".forget") && IsEntryKey(name.substr(1, name.size() - 8)));
}

bool HasLeftovers(const fs::path& library) {
    std::error_code ec;
    for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
        if (Leftover(it->path().filename().string())) return true;
    }
    return false;
}

// What a killed install or removal left beside the entries, set right; the caller holds the
// Exclusive lock, so no other program is writing there, and this one has no entry prepared (a
// prepared entry is installed or dropped under the hold it was made in).
void RecoverLibrary(const fs::path& library) {
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
        if (Leftover(it->path().filename().string())) leftovers.push_back(it->path());
    }
    for (const fs::path& path : leftovers) {
        const std::string name = path.filename().string();
        // The old entry of an install killed before the new one was in place returns; once the new
        // one is there it is no longer needed.
        const std::string key = AsideKey(name);
        if (!key.empty() && !EntryExists(library / key)) {
            if (::rename(path.c_str(), (library / key).c_str()) == 0) continue;
        }
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

// Removes what a killed `results rebuild` or statistics-set build left: the database written aside
// (with SQLite's files beside it) and a set's folder not yet put in place. Both are written only
// under the folder's Exclusive hold, so under the outermost one nobody is writing them.
void RemoveKilledBuildLeftovers(const fs::path& dataFolder) {
    const auto remove = [](const fs::path& folder, const auto& leftover, bool folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::file_status status = it->symlink_status(ec);
            if (ec || (folders ? !fs::is_directory(status) : !fs::is_regular_file(status))) continue;
            if (!leftover(it->path().filename().string())) continue;
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    };
    remove(
        dataFolder,
        [](const std::string& name) {
            for (const std::string_view prefix : {kResultsRebuildPrefix, kResultsAsidePrefix}) {
                const std::optional<std::string_view> rest = AfterTemporaryName(name, prefix);
                if (rest && (rest->empty() || *rest == "-journal" || *rest == "-wal" || *rest == "-shm"))
                    return true;
            }
            return false;
        },
        false);
    // A real folder only: a link named Stats leads elsewhere, where nothing is ours to remove.
    const fs::path sets = dataFolder / kStatsSetsFolderName;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(sets, ec))) return;
    remove(
        sets,
        [](const std::string& name) {
            const std::size_t at = name.rfind(kStatsSetWritePart);
            if (name[0] != '.' || at == std::string::npos || at < 2) return false;
            const std::optional<std::string_view> rest =
                AfterTemporaryName(std::string_view(name).substr(at), kStatsSetWritePart);
            return rest && rest->empty();
        },
        true);
}

}  // namespace

void RecoverDataFolder(const fs::path& dataFolder) {
    RecoverDayCommit(dataFolder, LibraryFolder(dataFolder));
    RecoverLibrary(LibraryFolder(dataFolder));
    RemoveKilledBuildLeftovers(dataFolder);
}

ChangeHold::ChangeHold(const fs::path& dataFolder) : lock_(dataFolder, DataFolderLock::Mode::Exclusive) {
    if (lock_.Outermost()) RecoverDataFolder(dataFolder);
}

ReadHold::ReadHold(const fs::path& dataFolder) {
    if (DayCommitPending(dataFolder) || HasLeftovers(LibraryFolder(dataFolder)))
        ChangeHold repair(dataFolder);
    lock_.emplace(dataFolder, DataFolderLock::Mode::Shared);
}

std::string CurrentDayKey(const fs::path& dataFolder) {
    try {
        std::optional<ReadHold> hold;
        try {
            hold.emplace(dataFolder);
        } catch (const IoError&) {
        }
        RaceDay day;
        if (!day.LoadRaceDay(dataFolder) || day.RaceCount == 0) return {};
        return Describe(day).key;
    } catch (const std::exception&) {
        return {};
    }
}

fs::path LibraryFolder(const fs::path& dataFolder) {
    return dataFolder / "Days";
}

namespace {

// The entries whose key `wanted` takes, inspected, newest first. Only those are read: opening one
// day of a large library must not inspect every other.
template <typename Wanted>
std::vector<StoredDay> InspectEntries(const fs::path& dataFolder, const Wanted& wanted) {
    // A folder held beyond the wait (or not ours to repair) is listed as it stands: a list never
    // fails, and an entry half made shows as damaged at worst.
    std::optional<ReadHold> hold;
    try {
        hold.emplace(dataFolder);
    } catch (const IoError&) {
    }
    std::vector<StoredDay> days;
    std::error_code ec;
    fs::directory_iterator it(LibraryFolder(dataFolder), ec);
    if (ec) return days;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Folders being written or replaced start with '.'; they are not entries yet.
        if (!IsEntryKey(name) || !wanted(std::string_view(name)) || !entry.is_directory(ec)) continue;
        days.push_back(Inspect(entry.path()));
    }
    std::sort(days.begin(), days.end(), [](const StoredDay& a, const StoredDay& b) {
        return a.date != b.date ? a.date > b.date : a.key < b.key;
    });
    return days;
}

}  // namespace

std::vector<StoredDay> ListDays(const fs::path& dataFolder) {
    return InspectEntries(dataFolder, [](std::string_view) { return true; });
}

PreparedDay::PreparedDay(PreparedDay&& other) noexcept
    : library_(std::move(other.library_)),
      folder_(std::exchange(other.folder_, {})),
      key_(std::move(other.key_)),
      madeLibrary_(other.madeLibrary_) {}

PreparedDay& PreparedDay::operator=(PreparedDay&& other) noexcept {
    if (this != &other) {
        Drop();
        library_ = std::move(other.library_);
        folder_ = std::exchange(other.folder_, {});
        key_ = std::move(other.key_);
        madeLibrary_ = other.madeLibrary_;
    }
    return *this;
}

PreparedDay::~PreparedDay() {
    Drop();
}

void PreparedDay::Drop() noexcept {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    // A library made for this entry alone goes with it, so an import that failed leaves no trace;
    // rmdir(2) leaves a library that holds anything, and any link, where it is.
    if (madeLibrary_) ::rmdir(library_.c_str());
    folder_.clear();
}

std::vector<fs::path> PreparedDay::StagedFiles() const {
    if (folder_.empty()) return {};
    return {folder_ / kSummaryName};
}

void PreparedDay::Install() {
    if (folder_.empty()) return;
    const ChangeHold hold(library_.parent_path());
    // The summary is on disk before the entry can be listed (at no cost when CommitDay flushed it).
    SyncFiles(StagedFiles());
    if (const int error = InstallEntry(ForInstall()); error != 0)
        throw IoError(IoErrorMessage(error, library_ / key_));
    folder_.clear();
}

std::string PreparedDay::CommitWithDay(const fs::path& staging, const fs::path& dataFolder) {
    if (folder_.empty()) {
        CommitDay(staging, dataFolder);
        return {};
    }
    const EntryInstall entry = ForInstall();
    std::string problem = CommitDay(staging, dataFolder, StagedFiles(), &entry);
    if (problem.empty()) folder_.clear();
    return problem;
}

EntryInstall PreparedDay::ForInstall() const {
    return {library_, folder_.filename().string(), key_};
}

PreparedDay PrepareDay(const fs::path& dataFolder, const RaceDayFiles& files, const RaceDay& day) {
    Summary summary;
    summary.day = Describe(day);
    PreparedDay prepared;
    prepared.library_ = LibraryFolder(dataFolder);
    prepared.madeLibrary_ = !EntryExists(prepared.library_);
    MakeFolder(prepared.library_);
    std::string pattern = (prepared.library_ / (std::string(kPreparedEntryPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw IoError(IoErrorMessage(errno, prepared.library_));
    prepared.folder_ = pattern;
    // mkdtemp makes the folder for its owner alone; an entry is as readable as the library and its
    // own files, so whoever may read the data folder can read its days.
    struct stat library {};
    if (::stat(prepared.library_.c_str(), &library) == 0) ::chmod(pattern.c_str(), library.st_mode & 0777);
    prepared.key_ = summary.day.key;
    const fs::path* sources[] = {&files.den1, &files.den2, &files.uma, &files.ods};
    for (std::size_t i = 0; i < std::size(kDayFiles); ++i) {
        const fs::path& source = *sources[i];
        const fs::path target = prepared.folder_ / kDayFiles[i];
        if (i == 3) {
            // The odds file is the only one a day may lack; only the lines of its own races are kept.
            if (!FileExists(source)) continue;
            const DayOdds odds = OddsOfDay(files.den1, source);
            if (odds.lines.empty()) continue;
            if (odds.whole)
                LinkOrCopy(source, target);
            else
                WriteFileAtomic(target, JoinCrLf(odds.lines));
        } else {
            LinkOrCopy(source, target);
        }
        FileStamp stamp;
        stamp.name = std::string(kDayFiles[i]);
        stamp.hash = DigestFile(target).hash;
        if (!Stat(target, stamp.size, stamp.mtimeNs)) throw IoError(IoMessage("読み込めません", target));
        summary.files.push_back(stamp);
    }
    WriteStagedFile(prepared.folder_ / kSummaryName, SummaryText(summary));
    return prepared;
}

RaceDayFiles KeepOwnOdds(const RaceDayFiles& files, const fs::path& staging) {
    const fs::path own = staging / "mol_ods.md2";
    if (!FileExists(files.ods) || !FileExists(files.den1)) return files;
    const DayOdds odds = OddsOfDay(files.den1, files.ods);
    if (odds.whole && files.ods == own) return files;
    WriteFileAtomic(own, JoinCrLf(odds.lines));
    RaceDayFiles kept = files;
    kept.ods = own;
    return kept;
}

StoredPeriod PeriodOfDays(const std::vector<StoredDay>& days) {
    StoredPeriod period;
    for (const StoredDay& day : days) {
        if (day.state != DayState::Ok) continue;
        ++period.days;
        if (period.first.empty() || day.date < period.first) period.first = day.date;
        if (period.last.empty() || day.date > period.last) period.last = day.date;
    }
    return period;
}

StoredDay FindDay(const fs::path& dataFolder, const std::string& wanted) {
    // An entry's date is the start of its key.
    const std::vector<StoredDay> matches = InspectEntries(
        dataFolder, [&wanted](std::string_view key) { return key == wanted || key.substr(0, 8) == wanted; });
    if (matches.empty()) throw InputError("保存された開催日 " + wanted + " はありません。");
    if (matches.size() > 1) {
        std::string keys;
        for (std::size_t i = 0; i < matches.size() && i < kMaxListedKeys; ++i)
            keys += "\r\n" + matches[i].key;
        if (matches.size() > kMaxListedKeys)
            keys += "\r\nほか " + std::to_string(matches.size() - kMaxListedKeys) + " 件";
        throw InputError("開催日 " + wanted +
                         " は複数保存されています。次のいずれかを指定してください:" + keys);
    }
    return matches.front();
}

void LoadStoredDay(const fs::path& dataFolder, const std::string& wanted, RaceDay& day) {
    const ReadHold hold(dataFolder);
    LoadStoredDay(dataFolder, FindDay(dataFolder, wanted), day);
}

void LoadStoredDay(const fs::path& dataFolder, const StoredDay& stored, RaceDay& day) {
    const ReadHold hold(dataFolder);
    Verify(dataFolder, stored);
    RaceDay loaded = day;
    if (!loaded.LoadRaceDay(LibraryFolder(dataFolder) / stored.key)) {
        StoredDay damaged = stored;
        damaged.problem = "レースのファイルがそろっていません";
        throw InputError(DamagedMessage(damaged));
    }
    CheckStoredDay(stored, loaded);
    day = std::move(loaded);
}

void OpenDay(const fs::path& dataFolder, const std::string& wanted, RaceDay& day) {
    // A folder that is not there has no day to lock: it is only not found.
    if (!EntryExists(dataFolder)) FindDay(dataFolder, wanted);
    const ChangeHold hold(dataFolder);
    const StoredDay stored = FindDay(dataFolder, wanted);
    const Summary summary = Verify(dataFolder, stored);
    const fs::path entry = LibraryFolder(dataFolder) / stored.key;
    const StagingFolder staging(dataFolder, ".open-");
    // Links, as the import makes them: the checked bytes become the current day without a copy.
    for (const FileStamp& f : summary.files)
        LinkOrCopy(entry / f.name, staging.path() / f.name);
    RaceDay loaded = day;
    RaceDayFiles files = RaceDayFiles::In(staging.path());
    // A stored day without odds keeps the current odds file as far as it is this day's, as an import
    // of its archive would.
    if (!EntryExists(files.ods))
        files = KeepOwnOdds({files.den1, files.den2, files.uma, dataFolder / "mol_ods.md2"}, staging.path());
    if (!loaded.LoadRaceDay(files)) {
        StoredDay damaged = stored;
        damaged.problem = "レースのファイルがそろっていません";
        throw InputError(DamagedMessage(damaged));
    }
    CheckStoredDay(stored, loaded);
    CommitDay(staging.path(), dataFolder);
    day = std::move(loaded);
}

void ForgetDay(const fs::path& dataFolder, const std::string& wanted) {
    // A folder that is not there has no day to lock: it is only not found.
    if (!EntryExists(dataFolder)) FindDay(dataFolder, wanted);
    const ChangeHold hold(dataFolder);
    const StoredDay stored = FindDay(dataFolder, wanted);
    // Out of the list in one rename; a kill while its files go leaves a folder RecoverDataFolder
    // removes, never half an entry under its key.
    const fs::path library = LibraryFolder(dataFolder);
    const fs::path removed = RemovedOf(library, stored.key);
    std::error_code ec;
    fs::remove_all(removed, ec);
    if (const int error = CommitRename(library / stored.key, removed); error != 0)
        throw IoError(IoErrorMessage(error, library / stored.key));
    fs::remove_all(removed, ec);
    if (ec) throw IoError(IoErrorMessage(ec.value(), removed));
}

}  // namespace lunavel
