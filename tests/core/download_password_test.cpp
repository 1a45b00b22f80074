#include <cstdlib>

#include <gtest/gtest.h>

#include "core/download/password.h"
#include "core/error.h"
#include "core/settings/settings.h"
#include "download_loopback.h"

namespace lunavel {
namespace {

constexpr std::string_view kPhrase = "Lv7mQ2xK";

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
    SaveSignInPassword(settings, &keyring, "hunter2");
    EXPECT_EQ(settings.Read("Data", "Password"), std::string(kKeyringMarker));
    EXPECT_EQ(keyring.secret, "hunter2");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring), "hunter2");
    // The keyring gone: the password is simply typed again.
    keyring.answers = false;
    EXPECT_EQ(LoadSignInPassword(settings, &keyring), "");

    // No keyring: the encrypted form under the phrase of the settings.
    SaveSignInPassword(settings, &keyring, "hunter2");
    const std::string stored = *settings.Read("Data", "Password");
    EXPECT_EQ(DecryptPassword(stored, SignInPassPhrase(settings)), "hunter2");
    EXPECT_EQ(LoadSignInPassword(settings, nullptr), "hunter2");

    // A phrase of the user's own changes the key.
    WriteTextSetting(settings, "Data", "SignInPassPhrase", "my own phrase");
    SaveSignInPassword(settings, nullptr, "hunter2");
    EXPECT_NE(*settings.Read("Data", "Password"), stored);
    EXPECT_EQ(LoadSignInPassword(settings, nullptr), "hunter2");

    // An empty password is stored empty and leaves nothing in the keyring.
    keyring.answers = true;
    SaveSignInPassword(settings, &keyring, "hunter2");
    SaveSignInPassword(settings, &keyring, "");
    EXPECT_EQ(settings.Read("Data", "Password"), "");
    EXPECT_EQ(keyring.secret, std::nullopt);
    EXPECT_EQ(LoadSignInPassword(settings, &keyring), "");
}

TEST(DownloadPassword, FallsBackWithoutADesktopKeyring) {
    // A session bus that does not exist: the Secret Service cannot answer.
    test::TempDir dir;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);
    SecretServiceKeyring keyring;
    MemorySettingsStore settings;
    SaveSignInPassword(settings, &keyring, "hunter2");
    const std::string stored = *settings.Read("Data", "Password");
    EXPECT_NE(stored, kKeyringMarker);
    EXPECT_EQ(DecryptPassword(stored, SignInPassPhrase(settings)), "hunter2");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring), "hunter2");
}

TEST(DownloadPassword, SecretServiceKeyringOnAPrivateSession) {
    test::PrivateKeyring session;
    if (!session.ok()) GTEST_SKIP() << "no keyring to test against: " << session.why();
    SecretServiceKeyring keyring;
    EXPECT_EQ(keyring.Lookup(), std::nullopt);
    MemorySettingsStore settings;
    SaveSignInPassword(settings, &keyring, "hunter2");
    EXPECT_EQ(settings.Read("Data", "Password"), std::string(kKeyringMarker));
    EXPECT_EQ(keyring.Lookup(), "hunter2");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring), "hunter2");
    SaveSignInPassword(settings, &keyring, "second");
    EXPECT_EQ(LoadSignInPassword(settings, &keyring), "second");
    SaveSignInPassword(settings, &keyring, "");
    EXPECT_EQ(keyring.Lookup(), std::nullopt);
    EXPECT_EQ(settings.Read("Data", "Password"), "");
}

}  // namespace
}  // namespace lunavel
