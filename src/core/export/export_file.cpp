#include "core/export/export_file.h"

#include <system_error>

#include <sys/stat.h>

#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"

namespace lunavel {

namespace fs = std::filesystem;

void RefuseExisting(const fs::path& path, bool replace) {
    std::error_code ec;
    if (!replace && fs::exists(fs::symlink_status(path, ec))) {
        throw InputError(std::string(kFileExistsMessage) + "\r\n" + path.string());
    }
}

void RefuseOutputTarget(const fs::path& path, bool replace) {
    RefuseExisting(path, replace);
    struct stat st {};
    // lstat: a link is replaced by the rename, never followed.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw InputError(std::string(kNotAFileMessage) + "\r\n" + path.string());
}

void SaveOutputBytes(const fs::path& path, std::string_view bytes, bool replace) {
    RefuseOutputTarget(path, replace);
    WriteFileAtomic(path, bytes);
}

void SaveExportLines(const fs::path& path, const std::vector<std::string>& lines, bool replace) {
    SaveExportText(path, JoinCrLf(lines), replace);
}

void SaveExportText(const fs::path& path, std::string_view text, bool replace) {
    RefuseExisting(path, replace);
    WriteFileAtomic(path, ExportTextBytes(text));
}

std::string ExportTextBytes(std::string_view text) {
    // Line by line: most lines of an export are ASCII, which the codec passes through untouched,
    // and converting a whole page in one go costs more than the walk that made it.
    std::string bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        bytes += EncodeCp932(text.substr(0, length));
        text.remove_prefix(length);
    }
    return bytes;
}

std::string ExportDateText(std::string_view raceDate) {
    // Characters, not bytes: the date is UTF-8 and only its first ten characters matter.
    const std::vector<std::string_view> chars = Utf8Characters(raceDate);
    const std::size_t count = chars.size();
    std::string text;
    for (const std::size_t position : {3u, 4u, 6u, 7u, 9u, 10u}) {
        if (position > count) continue;
        const std::string_view c = chars[position - 1];
        const bool plain = c.size() == 1 && ((c[0] >= '0' && c[0] <= '9') || (c[0] >= 'A' && c[0] <= 'Z') ||
                                             (c[0] >= 'a' && c[0] <= 'z'));
        text += plain ? c : std::string_view("_");
    }
    return text;
}

}  // namespace lunavel
