#include "core/staging/staging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "core/fileio.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// The files of a day that reach the data folder.
constexpr std::string_view kDayFiles[] = {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"};

// The journal of a commit of the day's files, in the data folder while the renames run.
constexpr const char* kCommitJournalName = ".commit-journal";

// How long a program waits for a folder another one holds, and how often it looks again.
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockPoll = std::chrono::milliseconds(50);

constexpr const char* kBusyInThisProgram =
    "データフォルダはこのプログラムの別の処理が使用中です。終わってからもう一度お試しください。\r\n";

// The program's one hold of a data folder: the flock is taken once and counted, so a holder that
// takes the lock again (an import keeping its day in the library) does not wait for itself.
struct ProcessHold {
    std::recursive_timed_mutex mutex;  // one thread of the program at a time
    int fd = -1;
    int depth = 0;
    bool exclusive = false;
    std::function<void(const std::string&)> notice;
};

ProcessHold& Hold() {
    static ProcessHold hold;
    return hold;
}

// "lunavel-cli、プロセス番号 123" for the holder recorded in the lock file, when it still runs.
std::string HolderText(int fd) {
    char text[256] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    const std::string record(text, static_cast<std::size_t>(n));
    const std::size_t space = record.find(' ');
    if (space == std::string::npos) return {};
    const long pid = std::strtol(record.c_str(), nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return {};
    std::string name = record.substr(space + 1);
    if (const std::size_t end = name.find('\n'); end != std::string::npos) name.resize(end);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name + "、プロセス番号 " + std::to_string(pid);
}

std::string BusyText(const std::string& holder) {
    return holder.empty() ? "別のプログラム" : "別のプログラム（" + holder + "）";
}

// Records this program as the holder, for the message another one shows while it waits. Written
// over the old record and cut only when that was longer: emptying the file first would free its
// block and take another on every change of the folder.
void RecordHolder(int fd) {
    const std::string record = std::to_string(::getpid()) + " " + program_invocation_short_name + "\n";
    struct stat st {};
    if (::pwrite(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()) ||
        ::fstat(fd, &st) != 0 || st.st_size <= static_cast<off_t>(record.size())) {
        return;  // only a message would lack the name; the lock itself is held
    }
    if (::ftruncate(fd, static_cast<off_t>(record.size())) != 0) {
        // As above: what follows the record's line end is never read.
    }
}

// flock(2) with the wait described at DataFolderLock; throws IoError when the time is up.
void TakeFlock(int fd, int operation, const fs::path& dataFolder,
               const std::chrono::steady_clock::time_point deadline) {
    bool told = false;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throw IoError(IoErrorMessage(errno, dataFolder / kDataFolderLockName));
        const std::string holder = HolderText(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            throw IoError("データフォルダは" + BusyText(holder) +
                          "が使用中です。終わってからもう一度お試しください。\r\n" + dataFolder.string());
        }
        if (!told && Hold().notice) {
            Hold().notice("データフォルダを使用中の" + BusyText(holder) + "が終わるのを待っています…");
            told = true;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

// A staging folder whose owner is gone: a program that ended in the middle of an import (a crash,
// a power cut) leaves it behind. Its lock went with the process; a folder just made and not yet
// locked is spared by its age.
void RemoveAbandonedStaging(const fs::path& dataFolder, std::string_view prefix) {
    // The old files of an unfinished commit wait in its staging folder until it is recovered.
    if (DayCommitPending(dataFolder)) return;
    std::error_code ec;
    for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !fs::is_directory(it->symlink_status())) continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(it->path(), timeError);
        if (timeError || fs::file_time_type::clock::now() - written < std::chrono::minutes(1)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
        ::close(fd);
    }
}

}  // namespace

StagingFolder::StagingFolder(const fs::path& dataFolder, const char* prefix) {
    RemoveAbandonedStaging(dataFolder, prefix);
    std::string pattern = (dataFolder / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw IoError(IoErrorMessage(errno, dataFolder));
    path_ = pattern;
    // Held while the folder is in use, so that another import can tell it from an abandoned one.
    lock_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
}

StagingFolder::~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (lock_ >= 0) ::close(lock_);
}

DataFolderLock::DataFolderLock(const fs::path& dataFolder, Mode mode) {
    ProcessHold& hold = Hold();
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    const bool exclusive = mode == Mode::Exclusive;
    if (!hold.mutex.try_lock_for(kLockWait)) {
        throw IoError(std::string(kBusyInThisProgram) + dataFolder.string());
    }
    try {
        if (hold.depth == 0) {
            const fs::path file = dataFolder / kDataFolderLockName;
            int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
            if (fd < 0 && !exclusive) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                // A reader of a folder that is not there, or not ours to write, reads without a hold.
                if (!exclusive) {
                    hold.mutex.unlock();
                    return;
                }
                throw IoError(IoErrorMessage(errno, file));
            }
            try {
                TakeFlock(fd, exclusive ? LOCK_EX : LOCK_SH, dataFolder, deadline);
            } catch (...) {
                ::close(fd);
                throw;
            }
            if (exclusive) RecordHolder(fd);
            hold.fd = fd;
            hold.exclusive = exclusive;
            outermost_ = true;
        } else if (exclusive && !hold.exclusive) {
            TakeFlock(hold.fd, LOCK_EX, dataFolder, deadline);
            RecordHolder(hold.fd);
            hold.exclusive = true;
        }
    } catch (...) {
        hold.mutex.unlock();
        throw;
    }
    ++hold.depth;
    held_ = true;
}

DataFolderLock::~DataFolderLock() {
    if (!held_) return;
    ProcessHold& hold = Hold();
    if (--hold.depth == 0) {
        ::close(hold.fd);  // the flock goes with the last descriptor
        hold.fd = -1;
        hold.exclusive = false;
    }
    hold.mutex.unlock();
}

void SetDataFolderWaitNotice(std::function<void(const std::string&)> notice) {
    const std::lock_guard guard(Hold().mutex);
    Hold().notice = std::move(notice);
}

int CommitRename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    static std::atomic<long> renamed{0};
    const long n = ++renamed;
    if (const char* exitAt = std::getenv("LUNAVEL_TEST_EXIT_AFTER_RENAME")) {
        if (std::strtol(exitAt, nullptr, 10) == n) ::_exit(99);
    }
    return 0;
}

namespace {

// One file of a commit: its name and whether an old file was kept (as "<name>.old" in staging).
struct CommitStep {
    std::string name;
    bool hadOld = false;
};

// Takes back the renames of a commit, newest first: an old file returns from its link in staging, a
// file that had none is removed once it left staging. Repeating it changes nothing more, so a kill
// during a recovery is recovered in turn.
void UndoCommit(const fs::path& staging, const fs::path& dataFolder, const std::vector<CommitStep>& steps) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const fs::path target = dataFolder / it->name;
        if (it->hadOld) {
            const fs::path backup = staging / (it->name + ".old");
            if (EntryExists(backup)) RenameQuietly(backup, target);
        } else if (!EntryExists(staging / it->name)) {
            RemoveQuietly(target);
        }
    }
}

std::string JournalText(const fs::path& staging, const std::vector<CommitStep>& steps) {
    std::string text = "staging=" + staging.filename().string() + "\r\n";
    for (const CommitStep& step : steps)
        text += (step.hadOld ? "old=" : "new=") + step.name + "\r\n";
    return text;
}

// The files and staging folder of a journal; false when it names anything that is not ours.
bool ReadJournal(const fs::path& journal, fs::path& staging, std::vector<CommitStep>& steps) {
    std::string text;
    try {
        text = ReadFileBytes(journal, 4096);
    } catch (const std::exception&) {
        return false;
    }
    for (const std::string& line : SplitLines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (name == "staging") {
            if (value.size() < 2 || value[0] != '.' || value.find('/') != std::string::npos) return false;
            staging = journal.parent_path() / value;
        } else if (name == "old" || name == "new") {
            if (std::find(std::begin(kDayFiles), std::end(kDayFiles), value) == std::end(kDayFiles))
                return false;
            steps.push_back({value, name == "old"});
        } else {
            return false;
        }
    }
    return !staging.empty();
}

}  // namespace

bool DayCommitPending(const fs::path& dataFolder) {
    return EntryExists(dataFolder / kCommitJournalName);
}

void RecoverDayCommit(const fs::path& dataFolder) {
    const fs::path journal = dataFolder / kCommitJournalName;
    if (!EntryExists(journal)) return;
    fs::path staging;
    std::vector<CommitStep> steps;
    if (ReadJournal(journal, staging, steps)) {
        UndoCommit(staging, dataFolder, steps);
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    }
    RemoveQuietly(journal);
}

void CommitDay(const fs::path& staging, const fs::path& dataFolder, const std::vector<fs::path>& alongside) {
    std::vector<fs::path> flushed;
    std::vector<CommitStep> steps;
    for (const std::string_view name : kDayFiles) {
        if (!EntryExists(staging / name)) continue;
        flushed.push_back(staging / name);
        steps.push_back({std::string(name), EntryExists(dataFolder / name)});
    }
    if (steps.empty()) {
        SyncFiles(alongside);
        return;
    }
    flushed.insert(flushed.end(), alongside.begin(), alongside.end());
    // The new files and the journal reach the disk before anything can show them: written
    // together, their fsyncs share one commit of the file system's journal.
    // The journal is written in the staging folder, so that a kill before it is in place leaves
    // nothing in the data folder: the abandoned staging folder is removed later.
    const fs::path journal = dataFolder / kCommitJournalName;
    const fs::path journalText = staging / kCommitJournalName;
    WriteStagedFile(journalText, JournalText(staging, steps));
    flushed.push_back(journalText);
    try {
        SyncFiles(flushed);
        for (const CommitStep& step : steps) {
            if (!step.hadOld) continue;
            // The old file stays reachable until the commit is over; a file system without links
            // keeps a copy instead.
            const fs::path target = dataFolder / step.name;
            const fs::path backup = staging / (step.name + ".old");
            if (::link(target.c_str(), backup.c_str()) != 0) WriteFileAtomic(backup, ReadFileBytes(target));
        }
    } catch (...) {
        RemoveQuietly(journalText);
        throw;
    }
    // In place before the first rename: a kill from here on is undone at the next start.
    if (::rename(journalText.c_str(), journal.c_str()) != 0) {
        const int error = errno;
        RemoveQuietly(journalText);
        throw IoError(IoErrorMessage(error, journal), error);
    }
    for (const CommitStep& step : steps) {
        const fs::path target = dataFolder / step.name;
        if (const int error = CommitRename(staging / step.name, target); error != 0) {
            UndoCommit(staging, dataFolder, steps);
            RemoveQuietly(journal);
            throw IoError(IoErrorMessage(error, target));
        }
    }
    RemoveQuietly(journal);
}

}  // namespace lunavel
