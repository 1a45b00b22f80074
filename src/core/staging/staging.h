#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// The lock file of a data folder. The desktop program's "lunavel.lock" says only that a window is
// open; this one is held by whichever program (the window or the command line) changes the folder.
inline constexpr const char* kDataFolderLockName = "lunavel-data.lock";

// A hold on the data folder: Exclusive for a change of the current day, the library or the manual
// ranks, Shared for reading them, so a reader never sees a change half made. Taken through flock(2)
// on kDataFolderLockName, so every program on the machine takes part. Within one program the hold
// is re-entrant (a holder may take it again, for one data folder at a time) and other threads wait.
// A busy folder is waited for as SetDataFolderWait says (by default a few seconds); a wait that
// runs out throws IoError naming the program that holds the folder, a cancelled one IoError saying
// that nothing was changed. A reader of a folder that does not exist or cannot take the lock file
// reads without a hold.
class DataFolderLock {
public:
    enum class Mode { Shared, Exclusive };
    explicit DataFolderLock(const std::filesystem::path& dataFolder, Mode mode = Mode::Exclusive);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    // True for the hold that took the lock (not one taken inside another): the one that may repair
    // what a killed writer left.
    bool Outermost() const { return outermost_; }

private:
    bool held_ = false;
    bool outermost_ = false;
};

// How a program waits for a data folder that another program (or another thread) holds.
struct DataFolderWait {
    // How long at most; nullopt: as long as the holder holds it. 0 fails at once.
    std::optional<std::chrono::milliseconds> limit = std::chrono::seconds(5);
    // Told once when a wait begins, with "waiting for <holder>" for the user.
    std::function<void(const std::string&)> started;
    // Asked while waiting; true gives the wait up.
    std::function<bool()> cancelled;
    // Told when a wait that began is over (taken, given up or run out).
    std::function<void()> ended;
};
// Sets how this program waits from now on.
void SetDataFolderWait(DataFolderWait wait);

// Where a repair of the folder that could not be done is told (a damaged commit journal set aside
// rather than obeyed); by default nowhere. It may be called on any thread that changes the folder.
void SetDataFolderRepairNotice(std::function<void(const std::string&)> notice);

// rename(2) as a step of a commit; 0 or the error number. For the tests only, the environment
// variable LUNAVEL_TEST_EXIT_AFTER_STEP=N ends the program (exit status 99) right after the Nth
// step of commits (this rename, or a removal of CommitRemove), as a kill there would.
int CommitRename(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file or an empty folder as a step of a commit (a failure is not reported), counted as
// CommitRename counts its renames.
void CommitRemove(const std::filesystem::path& path);

// The prefixes of the private folders an import and the opening of a stored day work in.
inline constexpr const char* kImportStagingPrefix = ".import-";
inline constexpr const char* kOpenStagingPrefix = ".open-";

// A private folder inside `folder` (same file system, so its files can be renamed into place),
// removed with what is left in it. Folders of the same prefix that an ended program left behind
// (unlocked and older than a minute) are removed first. Throws IoError when it cannot be made.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& folder, const char* prefix = kImportStagingPrefix);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;  // the folder, locked (flock) while in use
};

// For a name made of `prefix` and the six letters and digits that mkstemp(3) and mkdtemp(3) put in
// place of "XXXXXX": what follows them; nullopt for any other name.
std::optional<std::string_view> AfterTemporaryName(std::string_view name, std::string_view prefix);

// The prefix of the folder a library entry is prepared in, beside the library's entries.
inline constexpr const char* kPreparedEntryPrefix = ".new-";

// A key names a folder of the library and nothing else: digits and '-' only ("20090607-01-04").
bool IsEntryKey(std::string_view text);

// The name an entry of the library takes while it is replaced: ".<key>.old".
std::string EntryAsideName(const std::string& key);

// A library entry written beside the library's entries (`prepared`, a folder ".new-XXXXXX" in
// `library`) to be put in place as `library/key`.
struct EntryInstall {
    std::filesystem::path library;
    std::string prepared;
    std::string key;
};

// Renames the prepared entry into place, the old entry of its key set aside (EntryAsideName) until
// the new one is there and then removed. 0 or the error number of the rename that failed; the old
// entry is back in place then.
int InstallEntry(const EntryInstall& entry);

// Renames the day files present in `staging` ("mol_den1.md2" … "mol_ods.md2") into `dataFolder`,
// then puts `entry` (when given) into the library, as one step; the caller holds the folder's
// Exclusive lock. The day's files, the files named in `alongside` (those of the entry) and the
// commit's journal are fsynced together first (SyncFiles), so a file written as a staged file is
// whole on disk before it can be seen. The journal names the files (the old ones kept as links in
// `staging`) and the entry, and is in place before the first rename: a kill before the day's last
// rename is undone by RecoverDayCommit (the old day, the library as it was), a kill after it is
// finished (the new day, stored). When a day file cannot be put in place, those already moved are
// taken back and IoError is thrown, so the folder holds the old day again. Returns "" or, when the
// day was committed but the entry could not be put in place, the reason (the library is as it was).
std::string CommitDay(const std::filesystem::path& staging, const std::filesystem::path& dataFolder,
                      const std::vector<std::filesystem::path>& alongside = {},
                      const EntryInstall* entry = nullptr);

// True when a commit of the folder was left unfinished (its journal is there).
bool DayCommitPending(const std::filesystem::path& dataFolder);

// Completes or undoes a commit that a kill left unfinished (see CommitDay), then removes its journal
// and staging folder; nothing when there is none. A journal that is not a regular file of this
// program's form, or that names anything but this program's own staging folder, day files and
// library entry as they stand in `dataFolder` and `library`, is not obeyed: it is set aside under a
// name of its own, told through the repair notice, and nothing is moved or removed. The caller
// holds the folder's Exclusive lock.
void RecoverDayCommit(const std::filesystem::path& dataFolder, const std::filesystem::path& library);

}  // namespace lunavel
