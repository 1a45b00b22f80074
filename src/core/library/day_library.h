#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/data/race_day.h"
#include "core/staging/staging.h"

namespace lunavel {

// The library of race days: every day an import loaded is kept under "Days/" in the data folder,
// one folder per race date and set of courses ("20090607-01-04"), holding the day's record files
// and "day.txt", a summary that lets the list be built without reading the records.

// The names a `results rebuild` writes its new database under and sets the old one aside as, and
// the part of the name a statistics set is written under before it is put in place
// ("Stats/.NAME.new-XXXXXX"); each followed by six letters and digits (mkstemp, mkdtemp).
inline constexpr const char* kResultsRebuildPrefix = ".results.sqlite.new-";
inline constexpr const char* kResultsAsidePrefix = ".results.sqlite.old-";
inline constexpr const char* kStatsSetsFolderName = "Stats";
inline constexpr const char* kStatsSetWritePart = ".new-";

// Completes or undoes what a killed writer left in the data folder: a commit of the day's files
// with its library entry (see RecoverDayCommit), a library entry half replaced (the old one
// returns) or half removed, the library's folders of entries that were never put in place, and
// what a killed results rebuild or statistics-set build left. The caller holds the Exclusive lock
// of the folder.
void RecoverDataFolder(const std::filesystem::path& dataFolder);

// The Exclusive hold of a data folder for a change (DataFolderLock); the outermost one first
// repairs what a killed writer left (RecoverDataFolder). Throws IoError.
class ChangeHold {
public:
    explicit ChangeHold(const std::filesystem::path& dataFolder);

private:
    DataFolderLock lock_;
};

// The Shared hold of a data folder for reading it whole; when a killed writer left something to
// repair, that is done first under the Exclusive hold. Throws IoError.
class ReadHold {
public:
    explicit ReadHold(const std::filesystem::path& dataFolder);

private:
    std::optional<DataFolderLock> lock_;
};

// Unreadable: this user may not read the entry's files (another user's data folder); not damage.
enum class DayState { Ok, Damaged, Unreadable };

struct StoredDay {
    std::string key;       // the entry's folder name: date, then the course codes ("20090607-01-04")
    std::string date;      // yyyymmdd
    std::string weekday;   // 日
    std::string courses;   // 東京・阪神
    int races = 0;         // number of races
    std::string mainRace;  // the name of the day's main race
    std::vector<std::string> raceNames;  // the names of its races that have one, in race order
    DayState state = DayState::Ok;
    std::string problem;  // why the entry is damaged or unreadable (Japanese); empty when it is not
};

// What the user can do about an unreadable entry.
inline constexpr const char* kUnreadableDayAdvice =
    "データフォルダを作ったユーザーで開くか、そのユーザーに読む権限を付けてもらってください。";

// What the user can do about a damaged entry.
inline constexpr const char* kDamagedDayAdvice =
    "この開催日の書庫ファイルをもう一度読み込むと、開けるようになります。";

// The key of the day the data folder's files hold now (the day the window shows), as its library
// entry is named; empty when they hold no day with races.
std::string CurrentDayKey(const std::filesystem::path& dataFolder);

// The library folder of a data folder: dataFolder/"Days".
std::filesystem::path LibraryFolder(const std::filesystem::path& dataFolder);

// Every stored day, newest date first (then by key). An entry whose folder or files this user may
// not read is listed as Unreadable with the reason. A damaged entry (summary or a record file
// missing or too large, a summary whose date is not its key's, a file whose size or time changed
// since it was stored, or an odds file with another race's line where one of its races stands) is listed as
// Damaged with the reason; it never stops the list. Read under a ReadHold, or as it stands when the folder
// stays busy. No library folder gives an empty list.
std::vector<StoredDay> ListDays(const std::filesystem::path& dataFolder);

// The stored days that can be opened (DayState::Ok) and the first and last of their dates
// (yyyymmdd; empty without such a day): the period a window offers.
struct StoredPeriod {
    int days = 0;
    std::string first;
    std::string last;
};
StoredPeriod PeriodOfDays(const std::vector<StoredDay>& days);

// A library entry written beside the library and not yet in place: Install puts it there,
// replacing an entry of the same key; dropping it unused leaves the library as it was.
class PreparedDay {
public:
    PreparedDay() = default;
    PreparedDay(PreparedDay&& other) noexcept;
    PreparedDay& operator=(PreparedDay&& other) noexcept;
    PreparedDay(const PreparedDay&) = delete;
    PreparedDay& operator=(const PreparedDay&) = delete;
    ~PreparedDay();

    const std::string& Key() const { return key_; }
    // The files of the entry written as staged files (its summary), for CommitDay to flush together
    // with the day's; Install flushes them in any case. Empty when there is no entry.
    std::vector<std::filesystem::path> StagedFiles() const;
    // Renames the entry into the library, replacing the old one of its key (set aside as
    // ".<key>.old" until the new one is in place, so RecoverDataFolder can finish a killed install).
    // Throws IoError (the old entry is kept).
    void Install();
    // Commits the day's files of `staging` into `dataFolder` with this entry as one step (CommitDay);
    // without an entry, the day alone. Returns "" or why the entry could not be put in place (the
    // day is committed, the library as it was). Throws IoError as CommitDay.
    std::string CommitWithDay(const std::filesystem::path& staging, const std::filesystem::path& dataFolder);

private:
    EntryInstall ForInstall() const;
    // Removes the entry's folder, if it still holds one.
    void Drop() noexcept;

    friend PreparedDay PrepareDay(const std::filesystem::path&, const RaceDayFiles&, const RaceDay&);
    std::filesystem::path library_;
    std::filesystem::path folder_;
    std::string key_;
    bool madeLibrary_ = false;  // the library folder was made for this entry
};

// Writes the library entry of a day that `day` has just loaded from `files` (hard links where the
// file system allows, copies otherwise; of the odds file only the lines of the day's races, and
// none when no line is) into a private folder of the library, the summary as a staged file (see
// StagedFiles). The caller holds a ChangeHold of the data folder until the entry is installed or
// dropped. Throws IoError.
PreparedDay PrepareDay(const std::filesystem::path& dataFolder, const RaceDayFiles& files,
                       const RaceDay& day);

// Puts into `staging` the odds file that the day of `files` keeps: the lines of files.ods that
// belong to its races (see OddsOfRaces), so another day's odds never stay beside it. Nothing is
// written when files.ods is staging's own and wholly the day's, or when there is no odds or header
// file; otherwise the file written (empty when no line belongs) replaces the data folder's at the
// commit. Returns `files` with ods naming the file to load. Throws InputError, IoError.
RaceDayFiles KeepOwnOdds(const RaceDayFiles& files, const std::filesystem::path& staging);

// The entry that `wanted` names: a key, or a date (yyyymmdd) that exactly one entry has. Throws
// InputError with a message for the user when none or several match (the first kMaxListedKeys keys
// listed, then how many more).
inline constexpr std::size_t kMaxListedKeys = 20;
StoredDay FindDay(const std::filesystem::path& dataFolder, const std::string& wanted);

// Loads the stored day `wanted` (see FindDay) into `day` after checking its files against the
// summary; the current day's files are not touched. Throws InputError for a damaged or unknown
// entry, one without races or whose races are of another day than its key, and what
// RaceDay::LoadRaceDay throws; `day` then stays as it was.
void LoadStoredDay(const std::filesystem::path& dataFolder, const std::string& wanted, RaceDay& day);
// The same for an entry ListDays gave, without looking it up again (a walk over the whole library).
void LoadStoredDay(const std::filesystem::path& dataFolder, const StoredDay& stored, RaceDay& day);

// Makes the stored day `wanted` the current day, as an import of its archive would: its files are
// checked, copied under temporary names, loaded, and only then renamed into the data folder and
// `day` replaced. Throws as LoadStoredDay and IoError; on any failure the folder and `day` stay
// (a refused entry is refused before anything is touched).
void OpenDay(const std::filesystem::path& dataFolder, const std::string& wanted, RaceDay& day);

// Removes the stored day `wanted` (see FindDay), damaged or not. Throws InputError, IoError.
void ForgetDay(const std::filesystem::path& dataFolder, const std::string& wanted);

}  // namespace lunavel
