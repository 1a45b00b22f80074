#include "core/paths.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// A real folder (no link) of this user that no one else may enter.
bool IsPrivateFolder(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

[[noreturn]] void Refuse(const std::string& reason, const fs::path& folder) {
    throw IoError(reason + "\r\n" + folder.string());
}

}  // namespace

fs::path DefaultDataFolder() {
    if (const char* home = NonEmptyEnv("LUNAVEL_HOME")) return home;
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) return fs::path(xdg) / "Lunavel";
    const char* userHome = NonEmptyEnv("HOME");
    return fs::path(userHome != nullptr ? userHome : ".") / ".local/share/Lunavel";
}

fs::path PrivateRuntimeFolder() {
    // A relative one would name another folder from every working folder: it is not used.
    if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR");
        runtime != nullptr && fs::path(runtime).is_absolute() && IsPrivateFolder(runtime))
        return runtime;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const fs::path folder = base / ("lunavel-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Refuse("フォルダを作成できません（エラー番号 " + std::to_string(errno) + "）。", folder);
    // Opened without following a link, so the checks and the mode change hold for what is there.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Refuse("フォルダではないため使えません。", folder);
    struct stat st {};
    const bool looked = ::fstat(fd, &st) == 0;
    const bool ours = looked && st.st_uid == ::getuid();
    // Ours but open to others (made by hand): closed before a socket is put in it.
    const bool closed = ours && ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ours) Refuse("ほかのユーザーのフォルダのため使えません。", folder);
    if (!closed) Refuse("フォルダをほかのユーザーから閉ざせません。", folder);
    return folder;
}

std::optional<unsigned> SocketPeerUid(int socketFd) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

}  // namespace lunavel
