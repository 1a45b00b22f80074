#include "core/staging/staging.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/error.h"
#include "core/fileio.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// The files of a day that reach the data folder.
constexpr std::string_view kDayFiles[] = {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"};

// A staging folder whose owner is gone: a program that ended in the middle of an import (a crash,
// a power cut) leaves it behind. Its lock went with the process; a folder just made and not yet
// locked is spared by its age.
void RemoveAbandonedStaging(const fs::path& dataFolder, std::string_view prefix) {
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

void CommitDay(const fs::path& staging, const fs::path& dataFolder) {
    struct Moved {
        fs::path target;
        fs::path backup;  // empty when there was no old file (or it could not be kept)
    };
    std::vector<Moved> moved;
    for (const std::string_view name : kDayFiles) {
        const fs::path staged = staging / name;
        if (!EntryExists(staged)) continue;
        const fs::path target = dataFolder / name;
        fs::path backup = staging / (std::string(name) + ".old");
        if (!EntryExists(target) || ::link(target.c_str(), backup.c_str()) != 0) backup.clear();
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            const int error = errno;
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                if (it->backup.empty()) {
                    RemoveQuietly(it->target);
                } else {
                    RenameQuietly(it->backup, it->target);
                }
            }
            throw IoError(IoErrorMessage(error, target));
        }
        moved.push_back({target, backup});
    }
}

}  // namespace lunavel
