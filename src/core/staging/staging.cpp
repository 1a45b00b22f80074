#include "core/staging/staging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// How often a waiting program looks at the folder again.
constexpr auto kLockPoll = std::chrono::milliseconds(50);

constexpr const char* kBusyInThisProgram =
    "データフォルダはこのプログラムの別の処理が使用中です。終わってからもう一度お試しください。\r\n";
constexpr const char* kWaitGivenUp = "データフォルダを待つのをやめました。何も変更していません。\r\n";

// The program's one hold of a data folder: the flock is taken once and counted, so a holder that
// takes the lock again (an import keeping its day in the library) does not wait for itself.
struct ProcessHold {
    std::recursive_timed_mutex mutex;  // one thread of the program at a time
    int fd = -1;
    int depth = 0;
    bool exclusive = false;
    DataFolderWait wait;
    std::function<void(const std::string&)> repairNotice;
};

ProcessHold& Hold() {
    static ProcessHold hold;
    return hold;
}

// The wait's policy has a lock of its own: it is read before the hold's mutex is taken.
std::mutex& WaitPolicyMutex() {
    static std::mutex mutex;
    return mutex;
}

DataFolderWait WaitPolicy() {
    const std::lock_guard guard(WaitPolicyMutex());
    return Hold().wait;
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

// One wait for the folder, as DataFolderWait says: begun at most once, ended when it began.
class Waiting {
public:
    explicit Waiting(const DataFolderWait& wait)
        : wait_(wait),
          deadline_(wait.limit ? std::chrono::steady_clock::now() + *wait.limit
                               : std::chrono::steady_clock::time_point::max()) {}
    ~Waiting() {
        if (begun_ && wait_.ended) wait_.ended();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    // Called while `holder` holds the folder: throws IoError(runOut) when the time is up, IoError
    // when the wait is given up; else tells the wait's start once and pauses.
    void Pause(const std::string& holder, const std::string& runOut, const fs::path& dataFolder) {
        if (std::chrono::steady_clock::now() >= deadline_) throw IoError(runOut + dataFolder.string());
        if (!begun_) {
            begun_ = true;
            if (wait_.started)
                wait_.started("データフォルダを使用中の" + holder + "が終わるのを待っています…");
        }
        if (wait_.cancelled && wait_.cancelled())
            throw IoError(std::string(kWaitGivenUp) + dataFolder.string());
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kLockPoll, std::max<std::chrono::steady_clock::duration>(
                           deadline_ - std::chrono::steady_clock::now(), std::chrono::milliseconds(1))));
    }

private:
    const DataFolderWait& wait_;
    std::chrono::steady_clock::time_point deadline_;
    bool begun_ = false;
};

// flock(2) with the wait described at DataFolderLock.
void TakeFlock(int fd, int operation, const fs::path& dataFolder, Waiting& waiting) {
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throw IoError(IoErrorMessage(errno, dataFolder / kDataFolderLockName));
        const std::string holder = BusyText(HolderText(fd));
        waiting.Pause(holder,
                      "データフォルダは" + holder + "が使用中です。終わってからもう一度お試しください。\r\n",
                      dataFolder);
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
    const bool exclusive = mode == Mode::Exclusive;
    // The policy as it stands when the wait begins; it is set while nothing waits.
    const DataFolderWait policy = WaitPolicy();
    Waiting waiting(policy);
    while (!hold.mutex.try_lock_for(kLockPoll))
        waiting.Pause("このプログラムの別の処理", kBusyInThisProgram, dataFolder);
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
                TakeFlock(fd, exclusive ? LOCK_EX : LOCK_SH, dataFolder, waiting);
            } catch (...) {
                ::close(fd);
                throw;
            }
            if (exclusive) RecordHolder(fd);
            hold.fd = fd;
            hold.exclusive = exclusive;
            outermost_ = true;
        } else if (exclusive && !hold.exclusive) {
            TakeFlock(hold.fd, LOCK_EX, dataFolder, waiting);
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

void SetDataFolderWait(DataFolderWait wait) {
    const std::lock_guard guard(WaitPolicyMutex());
    Hold().wait = std::move(wait);
}

void SetDataFolderRepairNotice(std::function<void(const std::string&)> notice) {
    const std::lock_guard guard(Hold().mutex);
    Hold().repairNotice = std::move(notice);
}

namespace {

// Counts a step of a commit and, for the tests, ends the program where a kill would.
void CommitStepDone() {
    static std::atomic<long> steps{0};
    const long n = ++steps;
    if (const char* exitAt = std::getenv("LUNAVEL_TEST_EXIT_AFTER_STEP")) {
        if (std::strtol(exitAt, nullptr, 10) == n) ::_exit(99);
    }
}

}  // namespace

int CommitRename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    CommitStepDone();
    return 0;
}

void CommitRemove(const fs::path& path) {
    RemoveQuietly(path);
    CommitStepDone();
}

std::optional<std::string_view> AfterTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size() + 6 || !name.starts_with(prefix)) return std::nullopt;
    const std::string_view random = name.substr(prefix.size(), 6);
    const bool made = std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!made) return std::nullopt;
    return name.substr(prefix.size() + 6);
}

bool IsEntryKey(std::string_view text) {
    return text.size() >= 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

std::string EntryAsideName(const std::string& key) {
    return "." + key + ".old";
}

int InstallEntry(const EntryInstall& entry) {
    const fs::path target = entry.library / entry.key;
    const fs::path aside = entry.library / EntryAsideName(entry.key);
    // The old entry steps aside first, so a failed rename (or, after a kill, the recovery) can put
    // it back; the name that holds it says which entry it is.
    const bool replacing = EntryExists(target);
    if (replacing) {
        std::error_code ignored;
        fs::remove_all(aside, ignored);
        if (const int error = CommitRename(target, aside); error != 0) return error;
    }
    if (const int error = CommitRename(entry.library / entry.prepared, target); error != 0) {
        if (replacing) RenameQuietly(aside, target);
        return error;
    }
    if (replacing) {
        std::error_code ignored;
        fs::remove_all(aside, ignored);
    }
    return 0;
}

namespace {

// One file of a commit: its name and whether an old file was kept (as "<name>.old" in staging).
struct CommitStep {
    std::string name;
    bool hadOld = false;
};

// What a commit's journal says: its staging folder, its files and the library entry put in place
// with them (empty when none), each a name inside the data folder or the library.
struct Journal {
    std::string staging;
    std::vector<CommitStep> steps;
    std::string entry;
    std::string key;
};

// The largest journal this program writes is a few hundred bytes.
constexpr std::size_t kMaxJournalBytes = 4096;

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

std::string JournalText(const Journal& journal) {
    std::string text = "staging=" + journal.staging + "\r\n";
    for (const CommitStep& step : journal.steps)
        text += (step.hadOld ? "old=" : "new=") + step.name + "\r\n";
    if (!journal.entry.empty()) text += "entry=" + journal.entry + "\r\nkey=" + journal.key + "\r\n";
    return text;
}

// A name only this program makes, with no separator and never "." or "..".
bool MadeName(std::string_view name, std::string_view prefix) {
    const std::optional<std::string_view> rest = AfterTemporaryName(name, prefix);
    return rest && rest->empty();
}

bool IsRealFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFileOrMissing(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// The bytes of the journal, read only when it is a regular file of a journal's size (a FIFO or a
// device would block or never end); "" with `problem` set otherwise.
std::string ReadJournalBytes(const fs::path& journal, std::string& problem) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        problem = "通常のファイルではありません";
        return {};
    }
    std::string bytes(kMaxJournalBytes + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > kMaxJournalBytes) problem = "大きすぎます";
    bytes.resize(got);
    return bytes;
}

// The journal as this program writes it; false with `problem` set for anything else.
bool ParseJournal(const std::string& text, Journal& journal, std::string& problem) {
    for (const std::string& line : SplitLines(text)) {
        const std::size_t eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        bool good = eq != std::string::npos;
        if (!good) {
        } else if (name == "staging") {
            good = journal.staging.empty() &&
                   (MadeName(value, kImportStagingPrefix) || MadeName(value, kOpenStagingPrefix));
            journal.staging = value;
        } else if (name == "old" || name == "new") {
            const auto same = [&](const CommitStep& s) { return s.name == value; };
            good = std::find(std::begin(kDayFiles), std::end(kDayFiles), value) != std::end(kDayFiles) &&
                   std::none_of(journal.steps.begin(), journal.steps.end(), same);
            if (good) journal.steps.push_back({value, name == "old"});
        } else if (name == "entry") {
            good = journal.entry.empty() && MadeName(value, kPreparedEntryPrefix);
            journal.entry = value;
        } else if (name == "key") {
            good = journal.key.empty() && IsEntryKey(value);
            journal.key = value;
        } else {
            good = false;
        }
        if (!good) {
            problem = "このプログラムが書いた形ではありません";
            return false;
        }
    }
    if (journal.staging.empty() || journal.entry.empty() != journal.key.empty()) {
        problem = "このプログラムが書いた形ではありません";
        return false;
    }
    return true;
}

// Whether what the journal names stands as this program left it: its staging folder a real folder
// of the data folder holding only regular files under the day's names, and the library a real
// folder. Never follows a link: nothing outside the data folder is ever reached through one.
bool CheckJournalTargets(const Journal& journal, const fs::path& dataFolder, const fs::path& library,
                         std::string& problem) {
    const fs::path staging = dataFolder / journal.staging;
    if (!IsRealFolder(staging)) {
        problem = "作業フォルダ " + journal.staging + " がないか、フォルダではありません";
        return false;
    }
    for (const CommitStep& step : journal.steps) {
        if (!IsRegularFileOrMissing(staging / step.name) ||
            !IsRegularFileOrMissing(staging / (step.name + ".old")) ||
            !IsRegularFileOrMissing(dataFolder / step.name)) {
            problem = step.name + " が通常のファイルではありません";
            return false;
        }
    }
    if (!journal.entry.empty() && !IsRealFolder(library)) {
        problem = "開催日の保存フォルダがありません";
        return false;
    }
    return true;
}

// Moves a journal that is not obeyed out of the way under a name of its own, so that it blocks no
// later commit and can still be looked at, and tells the user; nothing else is touched.
void SetJournalAside(const fs::path& journal, const std::string& problem) {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside;
    bool moved = false;
    for (int n = 1; n <= 100 && !moved; ++n) {
        aside = journal.filename().string() + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        moved = ::renameat2(AT_FDCWD, journal.c_str(), AT_FDCWD, (journal.parent_path() / aside).c_str(),
                            RENAME_NOREPLACE) == 0;
        if (!moved && errno != EEXIST) break;
    }
    std::string notice = "データフォルダの作業記録 " + journal.filename().string() +
                         " は壊れているため、従いませんでした（" + problem + "）。";
    notice += moved ? "「" + aside + "」として残してあります。" : "移動もできませんでした。";
    notice += "\r\nデータフォルダのファイルは何も変更していません。\r\n" + journal.parent_path().string();
    const std::lock_guard guard(Hold().mutex);
    if (Hold().repairNotice) Hold().repairNotice(notice);
}

// True when every new file of the commit has left staging: the day is committed.
bool DayFilesMoved(const fs::path& staging, const std::vector<CommitStep>& steps) {
    return std::none_of(steps.begin(), steps.end(),
                        [&](const CommitStep& step) { return EntryExists(staging / step.name); });
}

}  // namespace

bool DayCommitPending(const fs::path& dataFolder) {
    return EntryExists(dataFolder / kCommitJournalName);
}

void RecoverDayCommit(const fs::path& dataFolder, const fs::path& library) {
    const fs::path journalPath = dataFolder / kCommitJournalName;
    if (!EntryExists(journalPath)) return;
    Journal journal;
    std::string problem;
    const std::string text = ReadJournalBytes(journalPath, problem);
    if (!problem.empty() || !ParseJournal(text, journal, problem) ||
        !CheckJournalTargets(journal, dataFolder, library, problem)) {
        SetJournalAside(journalPath, problem);
        return;
    }
    const fs::path staging = dataFolder / journal.staging;
    if (!DayFilesMoved(staging, journal.steps)) {
        // Killed before the day's last rename: the old day returns; the prepared entry, never put
        // in place, is removed with the library's other leftovers.
        UndoCommit(staging, dataFolder, journal.steps);
    } else if (!journal.entry.empty() && IsRealFolder(library / journal.entry)) {
        // Killed after it: the new day is current, so its entry goes in place as the commit would
        // have put it. Should that fail, the library's recovery puts the old entry back.
        InstallEntry({library, journal.entry, journal.key});
    }
    // The journal goes first: a staging folder left alone is removed later as abandoned, while a
    // journal without its staging folder would be taken for a damaged one.
    CommitRemove(journalPath);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

std::string CommitDay(const fs::path& staging, const fs::path& dataFolder,
                      const std::vector<fs::path>& alongside, const EntryInstall* entry) {
    Journal journal;
    journal.staging = staging.filename().string();
    std::vector<fs::path> flushed;
    for (const std::string_view name : kDayFiles) {
        if (!EntryExists(staging / name)) continue;
        flushed.push_back(staging / name);
        journal.steps.push_back({std::string(name), EntryExists(dataFolder / name)});
    }
    const auto install = [&]() -> std::string {
        if (entry == nullptr) return {};
        const int error = InstallEntry(*entry);
        return error == 0 ? std::string() : IoErrorMessage(error, entry->library / entry->key);
    };
    if (journal.steps.empty()) {
        SyncFiles(alongside);
        return install();
    }
    if (entry != nullptr) {
        journal.entry = entry->prepared;
        journal.key = entry->key;
    }
    flushed.insert(flushed.end(), alongside.begin(), alongside.end());
    // The new files and the journal reach the disk before anything can show them: written
    // together, their fsyncs share one commit of the file system's journal.
    // The journal is written in the staging folder, so that a kill before it is in place leaves
    // nothing in the data folder: the abandoned staging folder is removed later.
    const fs::path journalPath = dataFolder / kCommitJournalName;
    const fs::path journalText = staging / kCommitJournalName;
    WriteStagedFile(journalText, JournalText(journal));
    flushed.push_back(journalText);
    try {
        SyncFiles(flushed);
        for (const CommitStep& step : journal.steps) {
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
    // In place before the first rename: a kill from here on is undone, or finished, at the next start.
    if (const int error = CommitRename(journalText, journalPath); error != 0) {
        RemoveQuietly(journalText);
        throw IoError(IoErrorMessage(error, journalPath), error);
    }
    for (const CommitStep& step : journal.steps) {
        const fs::path target = dataFolder / step.name;
        if (const int error = CommitRename(staging / step.name, target); error != 0) {
            UndoCommit(staging, dataFolder, journal.steps);
            CommitRemove(journalPath);
            throw IoError(IoErrorMessage(error, target));
        }
    }
    const std::string notInstalled = install();
    CommitRemove(journalPath);
    return notInstalled;
}

}  // namespace lunavel
