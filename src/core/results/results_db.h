#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The results database of a data folder: every stored day's races, runners, the program's analysis
// of each runner on that day and the past-race blocks its horses carry, and the results those
// blocks reveal about earlier days. One SQLite file beside the library, kept in step with it and
// rebuildable from it.
namespace lunavel {

// The database's file name inside the data folder.
inline constexpr const char* kResultsFileName = "results.sqlite";

// dataFolder/kResultsFileName.
std::filesystem::path ResultsDatabasePath(const std::filesystem::path& dataFolder);

// Progress of a long update (days done of days to do) and the question whether to stop; a stop
// rolls the whole update back.
struct ResultsProgress {
    std::function<void(int done, int total)> step;
    std::function<bool()> cancelled;

    void operator()(int done, int total) const {
        if (step) step(done, total);
    }
    bool Cancelled() const { return cancelled && cancelled(); }
};

// A stored day the update could not read; it is left out and the rest goes on.
struct SkippedDay {
    std::string key;
    std::string problem;  // Japanese, for the user
};

// What an update did.
struct ResultsUpdate {
    int added = 0;    // days taken in that the database did not hold
    int changed = 0;  // days taken in again because their library entry changed
    int removed = 0;  // days dropped: gone from the library, or now damaged
    std::vector<SkippedDay> skipped;
    bool cancelled = false;  // stopped by the progress: nothing changed
    std::string notice;      // for the user (Japanese): the file was damaged and built again; empty otherwise
};

// Brings the database of the data folder up to date with its library: days added, changed (their
// summary differs) or removed are taken in or dropped and the results they touch derived again, in
// one transaction under the folder's ChangeHold. Creates the database when there is none; a file of
// ours that SQLite reports as damaged is built again from the library (RebuildResults) and `notice`
// says so. Throws InputError when the file is not a results database or is of a newer version (the
// file is left as it is), IoError when it cannot be written.
ResultsUpdate UpdateResults(const std::filesystem::path& dataFolder, const ResultsProgress& progress = {});

// Builds the database again from the library alone, written beside the old file and put in its
// place with its mode; no journal or log of the old file is left beside the new one. Without
// `force` a file that is not a results database, or of a newer version, is refused (InputError) and
// left; with it, that file is replaced. A damaged file of ours is replaced, and `notice` says it
// was damaged. Throws IoError.
ResultsUpdate RebuildResults(const std::filesystem::path& dataFolder, bool force,
                             const ResultsProgress& progress = {});

// Called by the import under its ChangeHold once the day `key` is in the library (and by
// ForgetDayAndResults once it is gone): when the database exists, that day is taken in (or
// dropped) and the results it touches derived again; other days are left to UpdateResults. A
// damaged file of ours is built again. Returns an empty text, or a message for the user when the
// database could not be updated (the library is not touched) or was built again.
std::string UpdateResultsAfterStore(const std::filesystem::path& dataFolder, const std::string& key);

// ForgetDay, and the day's rows dropped from an existing database in the same ChangeHold. Throws
// as ForgetDay; returns an empty text, or a message for the user when the day was forgotten but the
// database could not follow (it is brought up to date when next used, or refused as before).
std::string ForgetDayAndResults(const std::filesystem::path& dataFolder, const std::string& wanted);

// What is known of a runner's result.
enum class ResultState {
    Unknown,  // no later stored day says how it ran
    WinOnly,  // only that it did not win: the winner is known from another runner (a scratch no
              // later record tells of looks the same)
    Finish,   // its finish is known (a position, or 31-33; 34/35 when it did not run)
};

// One runner of a stored race with its mark and result.
struct RunnerResult {
    int horse = 0;       // horse number
    std::string name;    // horse name
    int markOrder = 99;  // 1 ◎, 2 ○, 3-6 △, 99 unmarked
    std::string type;    // SS, S, M, D or empty
    int popularity = 0;  // 0 = none
    int oddsTenths = 0;  // listed win odds × 10; 0 = none
    ResultState state = ResultState::Unknown;
    int finish = 0;    // with Finish: 1-18, or 31-35; 0 otherwise
    bool won = false;  // with Finish or WinOnly: it won
};

// A stored race with its runners, from the database.
struct RaceResults {
    std::string dayKey;      // the library entry
    std::string date;        // yyyymmdd
    std::string courseCode;  // "05"
    std::string courseName;  // 東京
    int raceNumber = 0;
    std::vector<RunnerResult> runners;  // in horse-number order
    std::vector<std::string> problems;  // disagreements between later blocks about its runs
};

// The race of `date` at `courseCode` numbered `raceNumber` from the database, read as it stands
// (call UpdateResults first); nullopt when the database holds no such race. Throws InputError when
// the file is not a results database (or newer), IoError when it cannot be read.
std::optional<RaceResults> FindRaceResults(const std::filesystem::path& dataFolder, const std::string& date,
                                           const std::string& courseCode, int raceNumber);

// How many stored days the database holds, read as it stands: 0 for one that an update stopped
// before it took anything in. Throws as FindRaceResults.
int ResultsDayCount(const std::filesystem::path& dataFolder);

// A runner's result for the user: its finish ("1" …, "落馬", "失格", "中止", "取消", "除外"),
// "1着以外" when only that is known, "?" when nothing is.
std::string FinishText(const RunnerResult& runner);

}  // namespace lunavel
