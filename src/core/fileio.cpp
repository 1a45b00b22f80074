#include "core/fileio.h"

#include <atomic>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "core/error.h"

namespace lunavel {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw IoError(IoMessage("読み込めません", path));
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw IoError(IoMessage("開けません", path));
    const std::streamoff size = in.tellg();
    if (size < 0) throw IoError(IoMessage("読み込めません", path));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    if (in.gcount() != size) throw IoError(IoMessage("読み込めません", path));
    return bytes;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            lines.emplace_back(bytes.substr(start, i - start));
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    out.reserve(size);
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

fs::path TemporarySibling(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    return tmp;
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
    const fs::path tmp = TemporarySibling(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw IoError(IoMessage("書き込めません", path));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw IoError(IoMessage("書き込めません", path));
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw IoError(IoMessage("置き換えられません", path));
    }
}

std::string IoMessage(std::string_view what, const fs::path& path) {
    std::string message = "ファイルを";
    message += what;
    message += "。\r\n";
    message += path.string();
    return message;
}

}  // namespace lunavel
