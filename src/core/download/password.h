#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/settings/settings.h"

// The sign-in password at rest: AES-256-ECB with PKCS #7 fill and standard Base64 under a key made
// from a pass phrase, or, where a desktop keyring answers, the keyring with only a marker in the
// settings. The plain password never reaches a log, a message or a command line.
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

// The desktop keyring over D-Bus (Secret Service); every call fails quietly when none runs.
class SecretServiceKeyring : public Keyring {
public:
    bool Store(std::string_view secret) override;
    std::optional<std::string> Lookup() override;
    void Clear() override;
};

// What the settings hold in place of the password when the keyring keeps it.
inline constexpr std::string_view kKeyringMarker = "*keyring*";

// The pass phrase of the stored password: the setting Data/SignInPassPhrase or its default.
std::string SignInPassPhrase(const SettingsStore& store);

// Stores the sign-in password: in the keyring when one takes it (the settings get the marker),
// otherwise encrypted in the settings. An empty password is stored as "" and clears the keyring.
void SaveSignInPassword(SettingsStore& store, Keyring* keyring, std::string_view plain);

// The stored sign-in password: from the keyring when the settings hold the marker ("" when the
// keyring does not answer), otherwise decrypted. Throws InputError when it cannot be decrypted.
std::string LoadSignInPassword(const SettingsStore& store, Keyring* keyring);

}  // namespace lunavel
