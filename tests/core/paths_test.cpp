// The folder of the program's local socket and the user at the other end of it: another local user
// may neither plant the folder nor answer in the program's place.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/error.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrivateRuntimeFolder, OnlyAFolderOfThisUserClosedToOthers) {
    test::TempDir tmp;
    const ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    const fs::path fallback = tmp.path() / ("lunavel-" + std::to_string(::getuid()));
    test::TempDir runtime;

    // $XDG_RUNTIME_DIR when it is closed to others.
    ::chmod(runtime.path().c_str(), 0700);
    {
        const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
        EXPECT_EQ(PrivateRuntimeFolder(), runtime.path());
        EXPECT_FALSE(fs::exists(fallback));
    }
    // Open to others, not set, or relative (it would name another folder from another working
    // folder): a folder of our own in the temporary folder, made 0700.
    const fs::path relative = fs::relative(runtime.path());
    ASSERT_TRUE(relative.is_relative());
    ASSERT_TRUE(fs::equivalent(relative, runtime.path()));
    struct Case {
        const char* what;
        mode_t mode;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"open to others", 0755, runtime.path().string()},
        {"not set", 0755, std::nullopt},
        {"relative, though closed to others", 0700, relative.string()},
    };
    for (const Case& c : cases) {
        ::chmod(runtime.path().c_str(), c.mode);
        const ScopedEnv xdg("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ(PrivateRuntimeFolder(), fallback) << c.what;
        EXPECT_EQ(ModeOf(fallback), 0700u) << c.what;
    }

    const ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    // Ours but opened by hand: closed again.
    ::chmod(fallback.c_str(), 0777);
    EXPECT_EQ(PrivateRuntimeFolder(), fallback);
    EXPECT_EQ(ModeOf(fallback), 0700u);

    // A link (even to a folder of ours) or a file in its place is refused.
    fs::remove(fallback);
    fs::create_symlink(runtime.path(), fallback);
    EXPECT_THROW(PrivateRuntimeFolder(), IoError);
    fs::remove(fallback);
    test::WriteBytes(fallback, "");
    EXPECT_THROW(PrivateRuntimeFolder(), IoError);
    fs::remove(fallback);

    // Made first by another user: refused, with the folder named.
    if (::geteuid() != 0) GTEST_SKIP() << "another owner needs root to be made";
    fs::create_directory(fallback);
    ::chmod(fallback.c_str(), 0700);
    ASSERT_EQ(::chown(fallback.c_str(), kNobody, kNobody), 0);
    try {
        PrivateRuntimeFolder();
        ADD_FAILURE() << "another user's folder was taken";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ほかのユーザーのフォルダのため使えません。\r\n" + fallback.string());
    }
}

TEST(SocketPeerUid, NamesTheUserAtTheOtherEnd) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(SocketPeerUid(pair[0]), ::getuid());
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(SocketPeerUid(-1), std::nullopt);

    // A listener of another user: its uid is what a client sees.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's listener needs root to be made";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = (dir.path() / "socket").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls after fork.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool listening =
            ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && listener >= 0 &&
            ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0;
        const char answer = listening ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = '0';
    (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    std::optional<unsigned> uid;
    if (answer == '1') {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            uid = SocketPeerUid(client);
        ::close(client);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(answer, '1') << "the child could not listen as nobody";
    EXPECT_EQ(uid, kNobody);
}

}  // namespace
}  // namespace lunavel
