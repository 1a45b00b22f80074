#pragma once

#include <filesystem>

namespace lunavel {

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

// Renames the day files present in `staging` ("mol_den1.md2" … "mol_ods.md2") into `dataFolder`.
// When one cannot be put in place, those already moved are taken back and IoError is thrown, so
// the folder holds the old day again.
void CommitDay(const std::filesystem::path& staging, const std::filesystem::path& dataFolder);

}  // namespace lunavel
