#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <streambuf>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/download/password.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/settings/settings.h"
#include "download_loopback.h"

namespace lunavel {
namespace {

constexpr std::string_view kPhrase = "Lv7mQ2xK";

// An input that never ends and never breaks its line, counting what is taken from it.
class EndlessInput : public std::streambuf {
public:
    std::size_t taken = 0;

protected:
    // No buffer: every byte taken comes through uflow.
    int_type underflow() override { return traits_type::to_int_type('x'); }
    int_type uflow() override {
        ++taken;
        return traits_type::to_int_type('x');
    }
};

TEST(DownloadPassword, PasswordLineIsCapped) {
    const std::string longest(kMaxPasswordLineBytes, 'p');
    struct Case {
        std::string input;
        std::optional<std::string> password;  // nullopt: refused as too long
        std::string rest;                     // what the next read finds
    };
    const Case cases[] = {
        {"pw\nnext", "pw", "next"},
        {"pw\r\nnext", "pw", "next"},
        {"pw", "pw", ""},
        {"", "", ""},
        {"\n", "", ""},
        {longest + "\n", longest, ""},
        {longest + "\r\n", longest, ""},
        {longest + "q\n", std::nullopt, ""},
        {longest + "\rq\n", std::nullopt, ""},
        {std::string(10 * 1024 * 1024, 'y'), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        const std::string what = c.input.substr(0, 20) + "… (" + std::to_string(c.input.size()) + " bytes)";
        if (!c.password) {
            try {
                ReadPasswordLine(in);
                ADD_FAILURE() << what << " was taken";
            } catch (const InputError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "パスワードが長すぎます。標準入力から読めるパスワードは1024バイトまでです。");
            }
            // No more than the cap and a line end was read.
            EXPECT_LE(static_cast<std::size_t>(in.tellg()), kMaxPasswordLineBytes + 2) << what;
            continue;
        }
        EXPECT_EQ(ReadPasswordLine(in), *c.password) << what;
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, c.rest) << what;
    }
    // An input that never ends ends the read all the same.
    EndlessInput endless;
    std::istream in(&endless);
    EXPECT_THROW(ReadPasswordLine(in), InputError);
    EXPECT_LE(endless.taken, kMaxPasswordLineBytes + 2);
}

TEST(DownloadPassword, RoundTripsAndSizes) {
    struct Case {
        std::string plain;
        std::size_t base64Length;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 24},
        {std::string(15, 'p'), 24},  // one block
        {std::string(16, 'p'), 44},  // a whole block of fill follows
        {"pässwörd-日本語", 44},     // bytes, not characters
        {std::string(33, 'z'), 64},
    };
    for (const Case& c : cases) {
        const std::string stored = EncryptPassword(c.plain, kPhrase);
        EXPECT_EQ(stored.size(), c.base64Length) << c.plain;
        EXPECT_EQ(
            stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
        EXPECT_EQ(DecryptPassword(stored, kPhrase), c.plain) << c.plain;
    }
}

TEST(DownloadPassword, KnownCipherText) {
    // The key is the phrase's bytes then 24 zero bytes; one block of "secret" + ten bytes of 10.
    // Cross-checked with: printf 'secret' | openssl enc -aes-256-ecb -K <key hex> | base64
    EXPECT_EQ(EncryptPassword("secret", kPhrase), "hM5y/7JuNB/ATh5us/BsQQ==");
}

TEST(DownloadPassword, DecryptionRules) {
    const std::string stored = EncryptPassword("hunter2", kPhrase);
    // "=" characters anywhere are ignored.
    std::string noFill = stored;
    std::erase(noFill, '=');
    EXPECT_EQ(DecryptPassword(noFill, kPhrase), "hunter2");
    EXPECT_EQ(DecryptPassword("==" + stored, kPhrase), "hunter2");

    // Fewer than 16 bytes, a stray character, and bytes that are not whole blocks are refused.
    EXPECT_THROW(DecryptPassword("QUJDRA==", kPhrase), InputError);
    EXPECT_THROW(DecryptPassword(stored.substr(0, 10) + "!" + stored.substr(11), kPhrase), InputError);
    EXPECT_THROW(DecryptPassword(Base64Encode(std::string(20, 'x')), kPhrase), InputError);

    // A wrong key or a changed cipher text never gives the password back.
    EXPECT_NE(DecryptPassword(stored, "another!"), "hunter2");
    std::string tampered = stored;
    tampered[3] = tampered[3] == 'A' ? 'B' : 'A';
    EXPECT_NE(DecryptPassword(tampered, kPhrase), "hunter2");

    // A last byte outside 1-16 gives an empty password: the first block of a 16-character
    // password alone decrypts to sixteen 'A' (0x41) with no fill.
    const std::string cipher = EncryptPassword(std::string(16, 'A'), kPhrase);
    const std::string firstBlockOnly = Base64Encode(Base64Decode(cipher).substr(0, 16));
    EXPECT_EQ(DecryptPassword(firstBlockOnly, kPhrase), "");
}

TEST(DownloadPassword, Base64Rules) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case encoded[] = {
        {"", ""},
        {"A", "QQ=="},
        {"AB", "QUI="},
        {"ABC", "QUJD"},
        {"\xff\xfe\x00"s, "//4A"},
        {"\x00\x10\x83\x10\x51\x87\x20\x92\x8b"s, "ABCDEFGHIJKL"},
    };
    for (const Case& c : encoded) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text);
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    for (std::size_t n = 0; n <= every.size(); n += 37)
        EXPECT_EQ(Base64Decode(Base64Encode(every.substr(0, n))), every.substr(0, n)) << n;

    // "=" is skipped wherever it stands; bits left over after the last whole byte are dropped.
    const Case decoded[] = {
        {"A", "QQ"},       {"AB", "QUJ"}, {"A", "QR"}, {"AB", "QUL"},       {"A", "Q=Q"},
        {"ABC", "=QUJD="}, {"", "===="},  {"", "="},   {"ABCA", "QUJD=QQ"},
    };
    for (const Case& c : decoded)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;

    // Any other character outside the alphabet, blanks and line ends at either end included, and a
    // lone sixth bit group are refused.
    const std::string refused[] = {
        "Q",
        "QUJDR",
        " QUJD",
        "    QUJD",
        "\tQUJD",
        "QUJD ",
        "QUJD    ",
        "QUJD\n",
        "QUJD\r\n",
        "QU JD",
        "QUJD-",
        "-QUJD",
        "QUJ_",
        "QU\0D"s,
        "QUJ\xc3\x81",
        "\xc3\x81QUJD",
        "QUJDQUJ.",
        "A\x80"
        "BC",
        "QUJD\x1a",
        "QUJ\xff\xff\xff",
    };
    for (const std::string& text : refused)
        EXPECT_THROW(Base64Decode(text), InputError) << text;
}

// A keyring in memory that can refuse.
class FakeKeyring : public Keyring {
public:
    bool answers = true;
    std::optional<std::string> secret;
    bool Store(std::string_view s) override {
        if (!answers) return false;
        secret = std::string(s);
        return true;
    }
    std::optional<std::string> Lookup() override { return answers ? secret : std::nullopt; }
    void Clear() override {
        if (answers) secret.reset();
    }
};

TEST(DownloadPassword, StoreUsesTheKeyringWhenItAnswers) {
    MemorySettingsStore settings;
    FakeKeyring keyring;
    test::TempDir data;
    SaveSignInPassword(settings, &keyring, data.path(), "hunter2");
    EXPECT_EQ(settings.Read("Data", "Password"), std::string(kKeyringMarker));
    EXPECT_EQ(keyring.secret, "hunter2");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), "hunter2");
    // No key file is made while the keyring keeps the password.
    EXPECT_FALSE(std::filesystem::exists(data.path() / kInstallationKeyFile));
    // The keyring gone: the password is simply typed again.
    keyring.answers = false;
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), "");

    // No keyring: encrypted under the installation's key.
    SaveSignInPassword(settings, &keyring, data.path(), "hunter2");
    EXPECT_TRUE(settings.Read("Data", "Password")->starts_with(kInstallationKeyPrefix));
    EXPECT_EQ(LoadSignInPassword(settings, nullptr, data.path()), "hunter2");

    // An empty password is stored empty and leaves nothing in the keyring.
    keyring.answers = true;
    SaveSignInPassword(settings, &keyring, data.path(), "hunter2");
    SaveSignInPassword(settings, &keyring, data.path(), "");
    EXPECT_EQ(settings.Read("Data", "Password"), "");
    EXPECT_EQ(keyring.secret, std::nullopt);
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), "");
}

TEST(DownloadPassword, InstallationKeyInItsOwnFile) {
    MemorySettingsStore settings;
    test::TempDir data;
    SaveSignInPassword(settings, nullptr, data.path(), "hunter2");
    const std::filesystem::path keyFile = data.path() / kInstallationKeyFile;
    struct stat info {};
    ASSERT_EQ(::lstat(keyFile.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    const std::string stored = *settings.Read("Data", "Password");
    const std::string cipher = stored.substr(kInstallationKeyPrefix.size());
    // Random per installation: neither the built-in phrase nor another folder's key opens it.
    EXPECT_NE(DecryptPassword(cipher, SignInPassPhrase(settings)), "hunter2");
    test::TempDir other;
    MemorySettingsStore otherSettings;
    SaveSignInPassword(otherSettings, nullptr, other.path(), "hunter2");
    EXPECT_NE(*otherSettings.Read("Data", "Password"), stored);
    EXPECT_EQ(DecryptPassword(cipher, InstallationKey(data.path(), false)), "hunter2");
    // A copy of the settings without the key file gives nothing away.
    EXPECT_THROW(LoadSignInPassword(settings, nullptr, other.path() / "missing"), InputError);
    // The same key serves the next store.
    SaveSignInPassword(settings, nullptr, data.path(), "second");
    EXPECT_EQ(InstallationKey(data.path(), false), InstallationKey(data.path(), true));
    EXPECT_EQ(LoadSignInPassword(settings, nullptr, data.path()), "second");
}

TEST(DownloadPassword, OldStoredPasswordMovesToTheKey) {
    MemorySettingsStore settings;
    test::TempDir data;
    WriteTextSetting(settings, "Data", "Password", EncryptPassword("hunter2", SignInPassPhrase(settings)));
    EXPECT_EQ(LoadSignInPassword(settings, nullptr, data.path()), "hunter2");
    const std::string moved = *settings.Read("Data", "Password");
    EXPECT_TRUE(moved.starts_with(kInstallationKeyPrefix)) << moved;
    EXPECT_TRUE(std::filesystem::exists(data.path() / kInstallationKeyFile));
    EXPECT_EQ(LoadSignInPassword(settings, nullptr, data.path()), "hunter2");
    EXPECT_EQ(*settings.Read("Data", "Password"), moved);
    // A keyring that answers takes it instead.
    FakeKeyring keyring;
    WriteTextSetting(settings, "Data", "Password", EncryptPassword("hunter2", SignInPassPhrase(settings)));
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), "hunter2");
    EXPECT_EQ(settings.Read("Data", "Password"), std::string(kKeyringMarker));
    EXPECT_EQ(keyring.secret, "hunter2");
}

TEST(DownloadPassword, KeyFileThatIsNotOursIsNeverUsed) {
    test::TempDir outside;
    const std::string victim(32, 'v');
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path&)> plant;
    };
    const Case cases[] = {
        {"a link to another file",
         [&](const std::filesystem::path& key) {
             test::WriteBytes(outside.path() / "victim", victim);
             std::filesystem::permissions(outside.path() / "victim", std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_write);
             std::filesystem::create_symlink(outside.path() / "victim", key);
         }},
        {"a dangling link",
         [&](const std::filesystem::path& key) {
             std::filesystem::create_symlink(outside.path() / "planted", key);
         }},
        {"readable by others",
         [](const std::filesystem::path& key) {
             test::WriteBytes(key, std::string(32, 'k'));
             std::filesystem::permissions(key, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::others_read);
         }},
        {"too short",
         [](const std::filesystem::path& key) {
             test::WriteBytes(key, "short");
             std::filesystem::permissions(key, std::filesystem::perms::owner_read);
         }},
    };
    for (const Case& c : cases) {
        test::TempDir data;
        const std::filesystem::path key = data.path() / kInstallationKeyFile;
        c.plant(key);
        EXPECT_THROW(InstallationKey(data.path(), false), IoError) << c.what;
        MemorySettingsStore settings;
        SaveSignInPassword(settings, nullptr, data.path(), "hunter2");
        // A new key of our own stands there now, and nothing was written through a link.
        struct stat info {};
        ASSERT_EQ(::lstat(key.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.what;
        EXPECT_EQ(LoadSignInPassword(settings, nullptr, data.path()), "hunter2") << c.what;
        EXPECT_FALSE(std::filesystem::exists(outside.path() / "planted")) << c.what;
    }
    EXPECT_EQ(ReadFileBytes(outside.path() / "victim"), victim);
}

TEST(DownloadPassword, OnlyASuccessfulSignInStoresThePassword) {
    struct Case {
        bool signedIn, keep;
        std::string expected;  // the stored password afterwards
    };
    const Case cases[] = {
        {false, true, "good"},  // a mistyped password keeps the stored one
        {false, false, "good"},
        {true, true, "typed"},
        {true, false, ""},  // not to be kept: the stored one goes too
    };
    for (const Case& c : cases) {
        MemorySettingsStore settings;
        FakeKeyring keyring;
        test::TempDir data;
        SaveSignInPassword(settings, &keyring, data.path(), "good");
        KeepPasswordAfterSignIn(settings, &keyring, data.path(), c.signedIn, c.keep, "typed");
        EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), c.expected)
            << c.signedIn << " " << c.keep;
    }
}

TEST(DownloadPassword, FallsBackWithoutADesktopKeyring) {
    // A session bus that does not exist: the Secret Service cannot answer.
    test::TempDir dir;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);
    SecretServiceKeyring keyring;
    MemorySettingsStore settings;
    SaveSignInPassword(settings, &keyring, dir.path(), "hunter2");
    const std::string stored = *settings.Read("Data", "Password");
    EXPECT_TRUE(stored.starts_with(kInstallationKeyPrefix)) << stored;
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, dir.path()), "hunter2");
}

// The proxy password is kept as the sign-in password is, in its own setting and keyring entry: one
// never replaces or reveals the other, and neither is stored in the clear.
TEST(DownloadPassword, ProxyPasswordKeptBesideTheSignInPassword) {
    for (const bool answers : {true, false}) {
        MemorySettingsStore settings;
        FakeKeyring signInKeyring;
        FakeKeyring proxyKeyring;
        signInKeyring.answers = proxyKeyring.answers = answers;
        test::TempDir data;
        SaveSignInPassword(settings, &signInKeyring, data.path(), "signin-secret");
        SaveSecret(settings, &proxyKeyring, data.path(), kProxyPasswordSetting, "proxy-secret");
        const std::string stored = *settings.Read("Proxy", "Password");
        EXPECT_EQ(stored.find("proxy-secret"), std::string::npos) << stored;
        EXPECT_TRUE(answers ? stored == kKeyringMarker : stored.starts_with(kInstallationKeyPrefix))
            << stored;
        EXPECT_EQ(LoadSecret(settings, &proxyKeyring, data.path(), kProxyPasswordSetting), "proxy-secret");
        EXPECT_EQ(LoadSignInPassword(settings, &signInKeyring, data.path()), "signin-secret");
        // Cleared, the proxy password goes; the sign-in password stays.
        SaveSecret(settings, &proxyKeyring, data.path(), kProxyPasswordSetting, "");
        EXPECT_EQ(settings.Read("Proxy", "Password"), "");
        EXPECT_EQ(LoadSecret(settings, &proxyKeyring, data.path(), kProxyPasswordSetting), "");
        EXPECT_EQ(LoadSignInPassword(settings, &signInKeyring, data.path()), "signin-secret");
    }
    // A value in no form SaveSecret writes (typed into the file by hand) is refused, never used as is.
    MemorySettingsStore settings;
    test::TempDir data;
    settings.Write("Proxy", "Password", "plain");
    EXPECT_THROW(LoadSecret(settings, nullptr, data.path(), kProxyPasswordSetting), InputError);
}

TEST(DownloadPassword, SecretServiceKeyringOnAPrivateSession) {
    test::PrivateKeyring session;
    if (!session.ok()) GTEST_SKIP() << "no keyring to test against: " << session.why();
    SecretServiceKeyring keyring;
    EXPECT_EQ(keyring.Lookup(), std::nullopt);
    MemorySettingsStore settings;
    test::TempDir data;
    SaveSignInPassword(settings, &keyring, data.path(), "hunter2");
    EXPECT_EQ(settings.Read("Data", "Password"), std::string(kKeyringMarker));
    EXPECT_EQ(keyring.Lookup(), "hunter2");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), "hunter2");
    SaveSignInPassword(settings, &keyring, data.path(), "second");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring, data.path()), "second");
    // The proxy's entry is another: storing and clearing it leaves the sign-in entry alone.
    SecretServiceKeyring proxy("proxy");
    EXPECT_TRUE(proxy.Store("proxy-secret"));
    EXPECT_EQ(keyring.Lookup(), "second");
    EXPECT_EQ(proxy.Lookup(), "proxy-secret");
    proxy.Clear();
    EXPECT_EQ(keyring.Lookup(), "second");
    SaveSignInPassword(settings, &keyring, data.path(), "");
    EXPECT_EQ(keyring.Lookup(), std::nullopt);
    EXPECT_EQ(settings.Read("Data", "Password"), "");
}

}  // namespace
}  // namespace lunavel
