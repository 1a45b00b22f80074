#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings/settings.h"

// The sign-in password at rest: where a desktop keyring answers, the keyring with only a marker in the
// settings; elsewhere AES-256-ECB with PKCS #7 fill and standard Base64 under a random key of the
// installation, kept in a file of its own that only its owner can read (a copy of the settings alone
// does not give the password away). The plain password never reaches a log, a message or a command line.
namespace lunavel {

// Base64 of the AES-256-ECB cipher text of the password filled to whole blocks (PKCS #7); the key
// is 32 zero bytes with byte i of the phrase XORed into byte i mod 32. "" → "".
std::string EncryptPassword(std::string_view plain, std::string_view passPhrase);

// Reverses EncryptPassword: "=" is ignored while decoding; a last plain byte of 1-16 is the fill to
// strip, any other last byte gives "". "" → "". Throws InputError for text that is not Base64, for
// fewer than 16 bytes and for bytes that are not whole blocks.
std::string DecryptPassword(std::string_view stored, std::string_view passPhrase);

// Standard Base64 with "=" fill. Base64Decode ignores "=" and throws InputError for other
// characters outside the alphabet or a dangling sixth bit group.
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

// A keyring that keeps one secret for the program: the Secret Service through libsecret, or a fake
// in tests.
class Keyring {
public:
    virtual ~Keyring() = default;
    // False when no keyring answered or it refused.
    virtual bool Store(std::string_view secret) = 0;
    // The secret; nullopt when none is stored or no keyring answered.
    virtual std::optional<std::string> Lookup() = 0;
    // Removes the stored secret, if any.
    virtual void Clear() = 0;
};

// The desktop keyring over D-Bus (Secret Service); every call fails quietly when none runs. Each
// secret of the program is one entry, told apart by its purpose ("sign-in", "proxy").
class SecretServiceKeyring : public Keyring {
public:
    explicit SecretServiceKeyring(std::string purpose = "sign-in") : purpose_(std::move(purpose)) {}
    bool Store(std::string_view secret) override;
    std::optional<std::string> Lookup() override;
    void Clear() override;

private:
    std::string purpose_;
};

// The setting that holds a secret at rest (the keyring's marker or the encrypted text).
struct SecretSetting {
    std::string_view section;
    std::string_view name;
};
inline constexpr SecretSetting kSignInPasswordSetting{"Data", "Password"};
inline constexpr SecretSetting kProxyPasswordSetting{"Proxy", "Password"};

// Stores a secret: in `keyring` when it takes it (the setting gets the marker), otherwise encrypted
// under the installation's key in `dataFolder`. An empty secret is stored as "" and clears the
// keyring. Throws IoError when the key cannot be made.
void SaveSecret(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                const SecretSetting& setting, std::string_view plain);

// A secret stored by SaveSecret: from the keyring when the setting holds the marker ("" when the
// keyring does not answer), otherwise decrypted with the installation's key. Throws InputError when
// it cannot be decrypted (or is in no form SaveSecret writes).
std::string LoadSecret(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                       const SecretSetting& setting);

// What the settings hold in place of the password when the keyring keeps it.
inline constexpr std::string_view kKeyringMarker = "*keyring*";
// The start of a password encrypted under the installation's key; the rest is its Base64.
inline constexpr std::string_view kInstallationKeyPrefix = "key:";
// The file of the installation's key in the data folder.
inline constexpr std::string_view kInstallationKeyFile = "signin.key";

// The pass phrase of passwords stored before the installation's key: the setting
// Data/SignInPassPhrase or its default. Only read to move such a password to the key.
std::string SignInPassPhrase(const SettingsStore& store);

// The installation's key: 32 random bytes in `dataFolder`/signin.key, readable by its owner only.
// With `create`, a missing or unusable file is replaced by a new one (created exclusively with mode
// 0600, never through a link). Throws IoError when there is no usable key (and, with `create`, none
// could be made).
std::string InstallationKey(const std::filesystem::path& dataFolder, bool create);

// Stores the sign-in password: in the keyring when one takes it (the settings get the marker),
// otherwise encrypted under the installation's key in `dataFolder`. An empty password is stored as
// "" and clears the keyring. Throws IoError when the key cannot be made.
void SaveSignInPassword(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                        std::string_view plain);

// After a sign-in: the password that signed in is stored when `keep` (the user's tick), a stored one
// is removed when not; a failed sign-in leaves the stored password as it was (a mistyped password
// never replaces the good one). Throws IoError as SaveSignInPassword.
void KeepPasswordAfterSignIn(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                             bool signedIn, bool keep, std::string_view plain);

// The stored sign-in password: from the keyring when the settings hold the marker ("" when the
// keyring does not answer), otherwise decrypted with the installation's key. A password stored
// under the pass phrase of earlier versions is read once and stored again the new way. Throws
// InputError when it cannot be decrypted.
std::string LoadSignInPassword(SettingsStore& store, Keyring* keyring,
                               const std::filesystem::path& dataFolder);

// The longest password a line of input may give, in bytes.
inline constexpr std::size_t kMaxPasswordLineBytes = 1024;

// One line of `in` as a password, without its line end (LF or CR LF); "" at the end of the input.
// Reads no more than the cap and its line end, however long the line or endless the input: throws
// InputError for a line of more than kMaxPasswordLineBytes bytes.
std::string ReadPasswordLine(std::istream& in);

}  // namespace lunavel
