#include "core/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor when the scope ends, whatever way it ends.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Twelve letters and digits that no other writer can guess.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IoError("一時ファイルの名前を作れません。");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string suffix;
    for (const unsigned char b : bytes)
        suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
    return suffix;
}

}  // namespace

void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void RenameQuietly(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::rename(from, to, ignored);
}

namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer; CheckedSize refuses it like any other file
// that is not a regular one.
int OpenForReading(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw IoError(IoErrorMessage(errno, path));
    return fd;
}

// The checks every reader makes before reading anything; the file's size when it passes them.
std::uintmax_t CheckedSize(const Fd& fd, const fs::path& path, std::uintmax_t maxBytes) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw IoError(IoErrorMessage(errno, path));
    if (!S_ISREG(st.st_mode)) {
        throw IoError(S_ISDIR(st.st_mode) ? IoErrorMessage(EISDIR, path)
                                          : "通常のファイルではないため読み込めません。\r\n" + path.string());
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > maxBytes) {
        throw InputError("ファイルが大きすぎるため読み込めません（" + std::to_string(size) +
                         " バイト、上限 " + std::to_string(maxBytes) + " バイト）。\r\n" + path.string());
    }
    return size;
}

// One read of at most `count` bytes; 0 at the end of the file.
std::size_t ReadSome(const Fd& fd, char* into, std::size_t count, const fs::path& path) {
    for (;;) {
        const ssize_t n = ::read(fd.get(), into, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw IoError(IoErrorMessage(errno, path));
    }
}

// Finds the next CR and the next LF from `from` with memchr, each searched again only once the cut
// has passed it, so neither stretch is searched twice; the end of the bytes when there is none.
class LineEnds {
public:
    LineEnds(const char* from, const char* end) : end_(end), cr_(Next(from, '\r')), lf_(Next(from, '\n')) {}
    const char* Stop() const { return std::min(cr_, lf_); }
    bool IsCr(const char* stop) const { return stop == cr_; }
    void Passed(const char* start) {
        if (cr_ < start) cr_ = Next(start, '\r');
        if (lf_ < start) lf_ = Next(start, '\n');
    }

private:
    const char* Next(const char* from, char c) const {
        const void* hit = from < end_ ? std::memchr(from, c, static_cast<std::size_t>(end_ - from)) : nullptr;
        return hit != nullptr ? static_cast<const char*>(hit) : end_;
    }
    const char* end_;
    const char* cr_;
    const char* lf_;
};

// Cuts bytes fed in pieces of any size into lines as SplitLines describes. The record files run to
// megabytes: line ends are found with memchr, keeping the next CR and the next LF so neither
// stretch is searched twice.
class LineCutter {
public:
    explicit LineCutter(std::vector<std::string>& lines) : lines_(lines) {}

    void Feed(std::string_view piece) {
        const char* start = piece.data();
        const char* const end = start + piece.size();
        if (start == end) return;
        if (afterCr_ && *start == '\n') ++start;  // the LF of a CR LF cut between two pieces
        afterCr_ = false;
        LineEnds ends(start, end);
        while (start < end) {
            const char* stop = ends.Stop();
            if (stop == end) {
                pending_.append(start, end);
                return;
            }
            if (pending_.empty()) {
                lines_.emplace_back(start, stop);
            } else {
                pending_.append(start, stop);
                lines_.push_back(std::move(pending_));
                pending_.clear();
            }
            start = stop + 1;
            if (ends.IsCr(stop)) {
                if (start == end)
                    afterCr_ = true;
                else if (*start == '\n')
                    ++start;  // CR LF is one line end
            }
            ends.Passed(start);
        }
    }

    // A last line without a line end still counts.
    void Finish() {
        if (!pending_.empty()) lines_.push_back(std::move(pending_));
        pending_.clear();
    }

private:
    std::vector<std::string>& lines_;
    std::string pending_;   // the start of a line that goes on in the next piece
    bool afterCr_ = false;  // the last piece ended with CR
};

// Reads up to `size` bytes into `into`; returns how many there were.
std::size_t ReadAll(const Fd& fd, char* into, std::size_t size, const fs::path& path) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = ReadSome(fd, into + done, size - done, path);
        if (n == 0) break;  // the file shrank while it was read: what is there is the file
        done += n;
    }
    return done;
}

}  // namespace

std::string ReadFileBytes(const fs::path& path, std::uintmax_t maxBytes) {
    const Fd fd(OpenForReading(path));
    std::string bytes(static_cast<std::size_t>(CheckedSize(fd, path, maxBytes)), '\0');
    bytes.resize(ReadAll(fd, bytes.data(), bytes.size(), path));
    return bytes;
}

void ReadFilePieces(const fs::path& path, std::uintmax_t maxBytes,
                    const std::function<void(std::string_view)>& piece) {
    const Fd fd(OpenForReading(path));
    std::uintmax_t left = CheckedSize(fd, path, maxBytes);
    // A small buffer, not cleared first (read(2) fills it): a whole-file buffer of megabytes would be
    // allocated and copied again for nothing.
    const std::unique_ptr<char[]> buffer(new char[kReadPieceBytes]);
    while (left > 0) {
        const std::size_t n =
            ReadSome(fd, buffer.get(), std::min<std::uintmax_t>(kReadPieceBytes, left), path);
        if (n == 0) break;  // the file shrank while it was read: what is there is the file
        piece({buffer.get(), n});
        left -= n;
    }
}

std::vector<std::string> ReadFileLines(const fs::path& path, std::uintmax_t maxBytes) {
    // Read in pieces straight into the lines.
    std::vector<std::string> lines;
    LineCutter cutter(lines);
    ReadFilePieces(path, maxBytes, [&cutter](std::string_view piece) { cutter.Feed(piece); });
    cutter.Finish();
    return lines;
}

FileLineViews ReadFileLineViews(const fs::path& path, std::uintmax_t maxBytes) {
    const Fd fd(OpenForReading(path));
    const auto size = static_cast<std::size_t>(CheckedSize(fd, path, maxBytes));
    FileLineViews file;
    file.bytes.reset(new char[size]);
    const std::size_t done = ReadAll(fd, file.bytes.get(), size, path);
    const char* start = file.bytes.get();
    const char* const end = start + done;
    LineEnds ends(start, end);
    while (start < end) {
        const char* stop = ends.Stop();
        file.lines.emplace_back(start, static_cast<std::size_t>(stop - start));
        if (stop == end) break;  // a last line without a line end still counts
        start = stop + 1;
        if (ends.IsCr(stop) && start < end && *start == '\n') ++start;  // CR LF is one line end
        ends.Passed(start);
    }
    return file;
}

bool FileExists(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw IoError(IoErrorMessage(errno, path));
}

bool EntryExists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    LineCutter cutter(lines);
    cutter.Feed(bytes);
    cutter.Finish();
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

namespace {

enum class Flush { Now, Later };

fs::path WriteSibling(const fs::path& target, std::string_view bytes, Flush flush) {
    // The name starts with the target's (cut so that the whole stays a valid name) and ends with
    // random letters; O_EXCL | O_NOFOLLOW make a planted file or link a failed attempt, not a target.
    std::string base = "." + target.filename().string();
    if (base.size() > 200) base.resize(200);
    fs::path tmp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        tmp = target.parent_path() / (base + ".tmp" + RandomSuffix());
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) throw IoError(IoErrorMessage(errno, target), errno);
    }
    if (raw < 0) throw IoError(IoMessage("書き込めません", target));
    Fd fd(raw);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // On disk before the rename, so that a crash leaves either the old file or the whole new one. A
    // staged file only starts on its way here; SyncFiles waits for it before it is shown.
    if (error == 0 && flush == Flush::Now && ::fsync(fd.get()) != 0) error = errno;
    if (error == 0 && flush == Flush::Later) ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!fd.Close() && error == 0) error = errno;
    if (error != 0) {
        RemoveQuietly(tmp);
        throw IoError(IoErrorMessage(error, target), error);
    }
    return tmp;
}

void RenameSibling(const fs::path& tmp, const fs::path& path) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        RemoveQuietly(tmp);
        throw IoError(error == EISDIR ? IoMessage("置き換えられません", path) : IoErrorMessage(error, path),
                      error);
    }
}

}  // namespace

fs::path WriteTemporarySibling(const fs::path& target, std::string_view bytes) {
    return WriteSibling(target, bytes, Flush::Now);
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
    RenameSibling(WriteSibling(path, bytes, Flush::Now), path);
}

void WriteStagedFile(const fs::path& path, std::string_view bytes) {
    RenameSibling(WriteSibling(path, bytes, Flush::Later), path);
}

void SyncFiles(const std::vector<fs::path>& files) {
    for (const fs::path& path : files) {
        const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
            const int error = errno;
            throw IoError(IoErrorMessage(error, path), error);
        }
    }
}

std::string IoMessage(std::string_view what, const fs::path& path) {
    std::string message = "ファイルを";
    message += what;
    message += "。\r\n";
    message += path.string();
    return message;
}

std::string IoErrorMessage(int errorNumber, const fs::path& path) {
    std::string reason;
    switch (errorNumber) {
        case ENOENT:
        case ENOTDIR: {
            // A file in a folder that is not there: the folder is what was not found.
            const fs::path folder = path.parent_path();
            struct stat st {};
            if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
                return "フォルダが見つかりません。\r\n" + folder.string();
            reason = "ファイルが見つかりません。";
            break;
        }
        case EACCES:
        case EPERM:
            reason = "ファイルにアクセスする権限がありません。";
            break;
        case ELOOP: {
            // Files of ours are opened without following a link (O_NOFOLLOW), which says ELOOP for
            // any link standing in their place, not only for a loop.
            struct stat st {};
            const bool loops = ::stat(path.c_str(), &st) != 0 && errno == ELOOP;
            reason = !loops && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                         ? "シンボリックリンクのため、ファイルとして扱えません。"
                         : "シンボリックリンクが循環しているため、ファイルを開けません。";
            break;
        }
        case EISDIR:
            reason = "フォルダのため、ファイルとして扱えません。";
            break;
        case ENOSPC:
        case EDQUOT:
            reason = "ディスクの空き容量が足りません。";
            break;
        case EROFS:
            reason = "書き込みできない場所です。";
            break;
        case ENAMETOOLONG:
            reason = "ファイル名が長すぎます。";
            break;
        default:
            reason = "ファイルを読み書きできません（エラー番号 " + std::to_string(errorNumber) + "）。";
            break;
    }
    return reason + "\r\n" + path.string();
}

}  // namespace lunavel
