#include "core/download/billing_log.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/download/products.h"
#include "core/text/cp932.h"

namespace lunavel {

std::string BillingLogLine(const std::tm& when, std::string_view fileName, std::string_view priceText,
                           std::string_view userID, std::string_view provider) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string line = stamp;
    line += "    ";
    line += fileName;
    line += "    ";
    line += priceText;
    line += "    ";
    line += userID;
    line += provider == kBiglobe ? "@BIGLOBE" : "@nifty";
    return line;
}

bool AppendBillingLog(const std::filesystem::path& folder, std::string_view line) {
    const std::filesystem::path path = folder / "kakin.log";
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created >= 0) ::close(created);
    // A log marked read-only (no write bit at all) is the user's way of saying "no log".
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string bytes = EncodeCp932(line) + "\r\n";
    // One write on an O_APPEND file keeps the line whole even if another copy appends at once.
    ssize_t written = -1;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    const bool ok = written == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace lunavel
