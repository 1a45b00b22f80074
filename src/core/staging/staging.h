#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lunavel {

// The lock file of a data folder. The desktop program's "lunavel.lock" says only that a window is
// open; this one is held by whichever program (the window or the command line) changes the folder.
inline constexpr const char* kDataFolderLockName = "lunavel-data.lock";

// A hold on the data folder: Exclusive for a change of the current day, the library or the manual
// ranks, Shared for reading them, so a reader never sees a change half made. Taken through flock(2)
// on kDataFolderLockName, so every program on the machine takes part. Within one program the hold
// is re-entrant (a holder may take it again, for one data folder at a time) and other threads wait.
// A busy folder is waited for a few seconds (the notice of SetDataFolderWaitNotice is told once),
// then IoError names the program that holds it. A reader of a folder that does not exist or
// cannot take the lock file reads without a hold.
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

// Where "waiting for the folder" is told (the command line prints it); by default nowhere.
void SetDataFolderWaitNotice(std::function<void(const std::string&)> notice);

// rename(2) as a step of a commit; 0 or the error number. For the tests only, the environment
// variable LUNAVEL_TEST_EXIT_AFTER_RENAME=N ends the program (exit status 99) right after the Nth
// such rename, as a kill there would.
int CommitRename(const std::filesystem::path& from, const std::filesystem::path& to);

// A private folder inside `folder` (same file system, so its files can be renamed into place),
// removed with what is left in it. Folders of the same prefix that an ended program left behind
// (unlocked and older than a minute) are removed first. Throws IoError when it cannot be made.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& folder, const char* prefix = ".import-");
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;  // the folder, locked (flock) while in use
};

// Renames the day files present in `staging` ("mol_den1.md2" … "mol_ods.md2") into `dataFolder`;
// the caller holds the folder's Exclusive lock. Those files, the files named in `alongside` (those
// of a library entry about to be installed) and the commit's journal are fsynced together first
// (SyncFiles), so a file written as a staged file is whole on disk before it can be seen. The
// journal names the files (the old ones kept as links in `staging`) and is in place before the
// first rename, so a kill half way is undone by RecoverDayCommit. When one cannot be put in place,
// those already moved are taken back and IoError is thrown, so the folder holds the old day again.
void CommitDay(const std::filesystem::path& staging, const std::filesystem::path& dataFolder,
               const std::vector<std::filesystem::path>& alongside = {});

// True when a commit of the folder was left unfinished (its journal is there).
bool DayCommitPending(const std::filesystem::path& dataFolder);

// Puts back the old day of a commit that a kill left unfinished, then removes its staging folder
// and journal; nothing when there is none. The caller holds the folder's Exclusive lock.
void RecoverDayCommit(const std::filesystem::path& dataFolder);

}  // namespace lunavel
