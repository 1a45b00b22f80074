#include "core/download/password.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <istream>
#include <iterator>
#include <memory>
#include <optional>

#include <string.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/dynamic_library.h"
#include "core/error.h"

namespace lunavel {

namespace {

constexpr std::size_t kBlock = 16;

// The functions of OpenSSL's libcrypto the stored passwords use, bound at their first use (see
// DynamicLibrary): linked, libcrypto would be loaded and relocated at every start of the program,
// most of which never read or store a password.
struct CryptoApi {
    decltype(&EVP_CIPHER_CTX_new) newContext = nullptr;
    decltype(&EVP_CIPHER_CTX_free) freeContext = nullptr;
    decltype(&EVP_CipherInit_ex) init = nullptr;
    decltype(&EVP_aes_256_ecb) aes256Ecb = nullptr;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&EVP_CipherUpdate) update = nullptr;
    decltype(&EVP_CipherFinal_ex) finish = nullptr;
    decltype(&EVP_EncodeBlock) encodeBlock = nullptr;
    decltype(&EVP_DecodeBlock) decodeBlock = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
};

// Null when libcrypto cannot be opened: every operation that needs it then fails with its message.
const CryptoApi* Crypto() {
    return OpenOnce<CryptoApi>("libcrypto.so.3", [](const DynamicLibrary& library, CryptoApi& a) {
        return library.Bind(a.newContext, "EVP_CIPHER_CTX_new") &&
               library.Bind(a.freeContext, "EVP_CIPHER_CTX_free") &&
               library.Bind(a.init, "EVP_CipherInit_ex") && library.Bind(a.aes256Ecb, "EVP_aes_256_ecb") &&
               library.Bind(a.setPadding, "EVP_CIPHER_CTX_set_padding") &&
               library.Bind(a.update, "EVP_CipherUpdate") && library.Bind(a.finish, "EVP_CipherFinal_ex") &&
               library.Bind(a.encodeBlock, "EVP_EncodeBlock") &&
               library.Bind(a.decodeBlock, "EVP_DecodeBlock") && library.Bind(a.randomBytes, "RAND_bytes");
    });
}

// Secret bytes wiped in a way the compiler may not leave out.
void Wipe(void* bytes, std::size_t size) {
    ::explicit_bzero(bytes, size);
}

// The key lives only while one operation runs and is wiped on every way out.
class CipherKey {
public:
    explicit CipherKey(std::string_view passPhrase) {
        bytes_.fill(0);
        for (std::size_t i = 0; i < passPhrase.size(); ++i)
            bytes_[i % bytes_.size()] ^= static_cast<unsigned char>(passPhrase[i]);
    }
    ~CipherKey() { Wipe(bytes_.data(), bytes_.size()); }
    CipherKey(const CipherKey&) = delete;
    CipherKey& operator=(const CipherKey&) = delete;
    const unsigned char* data() const { return bytes_.data(); }

private:
    std::array<unsigned char, 32> bytes_{};
};

// Plain text that is wiped when it goes.
struct WipedString {
    std::string text;
    ~WipedString() {
        if (!text.empty()) Wipe(text.data(), text.size());
    }
};

struct CtxFree {
    void (*release)(EVP_CIPHER_CTX*);
    void operator()(EVP_CIPHER_CTX* ctx) const { release(ctx); }
};

// Runs AES-256-ECB without padding over whole blocks.
std::string Crypt(std::string_view input, std::string_view passPhrase, bool encrypt) {
    const char* failed =
        encrypt ? "パスワードを暗号化できません。" : "保存されたパスワードを復号できません。";
    const CryptoApi* crypto = Crypto();
    if (crypto == nullptr) throw InputError(failed);
    const CipherKey key(passPhrase);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(crypto->newContext(), CtxFree{crypto->freeContext});
    if (!ctx ||
        crypto->init(ctx.get(), crypto->aes256Ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
        throw InputError(failed);
    crypto->setPadding(ctx.get(), 0);
    std::string output(input.size() + kBlock, '\0');
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (crypto->update(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
        crypto->finish(ctx.get(), out + written, &last) != 1) {
        Wipe(output.data(), output.size());
        throw InputError(failed);
    }
    output.resize(static_cast<std::size_t>(written + last));
    return output;
}

// The functions of libsecret the keyring uses, bound at its first use (see DynamicLibrary).
struct SecretApi {
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) free = nullptr;
    decltype(&g_error_free) error_free = nullptr;
};

// Null when libsecret cannot be opened: the keyring is then unavailable, as without a keyring service.
const SecretApi* Secret() {
    return OpenOnce<SecretApi>("libsecret-1.so.0", [](const DynamicLibrary& library, SecretApi& a) {
        return library.Bind(a.store, "secret_password_store_sync") &&
               library.Bind(a.lookup, "secret_password_lookup_sync") &&
               library.Bind(a.clear, "secret_password_clear_sync") &&
               library.Bind(a.free, "secret_password_free") && library.Bind(a.error_free, "g_error_free");
    });
}

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.lunavel.SignIn";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "purpose";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

constexpr std::size_t kKeyBytes = 32;

// The key file's bytes when it is a regular file of this user's, not a link, readable by no one else
// and of the key's size; nullopt otherwise.
std::optional<std::string> ReadKeyFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> key;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kKeyBytes)) {
        std::string bytes(kKeyBytes, '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done == bytes.size())
            key = std::move(bytes);
        else
            Wipe(bytes.data(), bytes.size());
    }
    ::close(fd);
    return key;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    const CryptoApi* crypto = Crypto();
    if (crypto == nullptr) throw InputError("パスワードを暗号化できません。");
    std::string text;
    // EVP_EncodeBlock counts in int: whole groups of three bytes at a time keep any length one text.
    constexpr std::size_t kPiece = 3 * 1024 * 1024;
    for (std::size_t i = 0; i < bytes.size(); i += kPiece) {
        const std::string_view piece = bytes.substr(i, kPiece);
        const std::size_t at = text.size();
        text.resize(at + (piece.size() + 2) / 3 * 4 + 1);  // and the NUL it writes
        const int written = crypto->encodeBlock(reinterpret_cast<unsigned char*>(text.data() + at),
                                                reinterpret_cast<const unsigned char*>(piece.data()),
                                                static_cast<int>(piece.size()));
        text.resize(at + static_cast<std::size_t>(written));
    }
    return text;
}

std::string Base64Decode(std::string_view text) {
    constexpr const char* kUnreadable = "保存されたパスワードを読み取れません。";
    std::string digits;
    std::remove_copy(text.begin(), text.end(), std::back_inserter(digits), '=');
    // One character alone carries six bits, less than a byte; EVP_DecodeBlock counts in int.
    if (digits.size() % 4 == 1 || digits.size() > static_cast<std::size_t>(INT_MAX) - 3)
        throw InputError(kUnreadable);
    if (digits.empty()) return {};
    const CryptoApi* crypto = Crypto();
    if (crypto == nullptr) throw InputError(kUnreadable);
    // EVP_DecodeBlock takes whole groups of four: "A" (zero bits) fills the last group, and the bytes
    // that only the fill made are cut off again.
    const std::size_t length = digits.size() * 3 / 4;
    digits.append((4 - digits.size() % 4) % 4, 'A');
    std::string bytes(digits.size() / 4 * 3, '\0');
    const int decoded = crypto->decodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                            reinterpret_cast<const unsigned char*>(digits.data()),
                                            static_cast<int>(digits.size()));
    // It refuses a character outside the alphabet (-1), but skips blanks and line ends at either end
    // first: those show as fewer bytes than the groups hold.
    if (decoded != static_cast<int>(bytes.size())) throw InputError(kUnreadable);
    bytes.resize(length);
    return bytes;
}

std::string EncryptPassword(std::string_view plain, std::string_view passPhrase) {
    if (plain.empty()) return {};
    WipedString filled{std::string(plain)};
    const std::size_t fill = kBlock - plain.size() % kBlock;
    filled.text.append(fill, static_cast<char>(fill));
    return Base64Encode(Crypt(filled.text, passPhrase, true));
}

std::string DecryptPassword(std::string_view stored, std::string_view passPhrase) {
    if (stored.empty()) return {};
    const std::string cipher = Base64Decode(stored);
    if (cipher.size() < kBlock) throw InputError("保存されたパスワードが短すぎます。");
    if (cipher.size() % kBlock != 0) throw InputError("保存されたパスワードを読み取れません。");
    WipedString plain{Crypt(cipher, passPhrase, false)};
    const auto fill = static_cast<unsigned char>(plain.text.back());
    if (fill < 1 || fill > kBlock) return {};
    return plain.text.substr(0, plain.text.size() - fill);
}

bool SecretServiceKeyring::Store(std::string_view secret) {
    const SecretApi* api = Secret();
    if (api == nullptr) return false;
    const std::string text(secret);
    GError* error = nullptr;
    const gboolean stored = api->store(Schema(), SECRET_COLLECTION_DEFAULT, ("Lunavel " + purpose_).c_str(),
                                       text.c_str(), nullptr, &error, "purpose", purpose_.c_str(), nullptr);
    if (error != nullptr) api->error_free(error);
    return stored != FALSE && error == nullptr;
}

std::optional<std::string> SecretServiceKeyring::Lookup() {
    const SecretApi* api = Secret();
    if (api == nullptr) return std::nullopt;
    GError* error = nullptr;
    gchar* secret = api->lookup(Schema(), nullptr, &error, "purpose", purpose_.c_str(), nullptr);
    if (error != nullptr) {
        api->error_free(error);
        return std::nullopt;
    }
    if (secret == nullptr) return std::nullopt;
    std::string text(secret);
    api->free(secret);
    return text;
}

void SecretServiceKeyring::Clear() {
    const SecretApi* api = Secret();
    if (api == nullptr) return;
    GError* error = nullptr;
    api->clear(Schema(), nullptr, &error, "purpose", purpose_.c_str(), nullptr);
    if (error != nullptr) api->error_free(error);
}

std::string SignInPassPhrase(const SettingsStore& store) {
    return ReadTextSetting(store, "Data", "SignInPassPhrase",
                           FindStoredSetting("Data", "SignInPassPhrase")->defaultValue);
}

std::string InstallationKey(const std::filesystem::path& dataFolder, bool create) {
    const std::filesystem::path path = dataFolder / kInstallationKeyFile;
    if (std::optional<std::string> key = ReadKeyFile(path)) return std::move(*key);
    if (!create) throw IoError("パスワードの鍵ファイルを読み取れません。\r\n" + path.string());
    // Unusable (short, a link, another's, readable by others): a new key replaces it. Only the
    // stored password depended on it, and that is stored anew right after.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::string key(kKeyBytes, '\0');
    const CryptoApi* crypto = Crypto();
    if (crypto == nullptr ||
        crypto->randomBytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1)
        throw IoError("パスワードの鍵を作成できません。");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        std::size_t done = 0;
        while (ok && done < key.size()) {
            const ssize_t n = ::write(fd, key.data() + done, key.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
    }
    if (!ok) {
        Wipe(key.data(), key.size());
        // Another copy of the program may have made it at the same moment.
        if (std::optional<std::string> theirs = ReadKeyFile(path)) return std::move(*theirs);
        throw IoError("パスワードの鍵ファイルを作成できません。\r\n" + path.string());
    }
    return key;
}

void SaveSecret(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                const SecretSetting& setting, std::string_view plain) {
    if (plain.empty()) {
        if (keyring != nullptr) keyring->Clear();
        WriteTextSetting(store, setting.section, setting.name, "");
        return;
    }
    if (keyring != nullptr && keyring->Store(plain)) {
        WriteTextSetting(store, setting.section, setting.name, kKeyringMarker);
        return;
    }
    WipedString key{InstallationKey(dataFolder, true)};
    WriteTextSetting(store, setting.section, setting.name,
                     std::string(kInstallationKeyPrefix) + EncryptPassword(plain, key.text));
}

std::string LoadSecret(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                       const SecretSetting& setting) {
    const std::string stored = ReadTextSetting(store, setting.section, setting.name, "");
    if (stored.empty()) return {};
    if (stored == kKeyringMarker) {
        if (keyring == nullptr) return {};
        return keyring->Lookup().value_or("");
    }
    if (!stored.starts_with(kInstallationKeyPrefix))
        throw InputError("保存されたパスワードを読み取れません。");
    std::optional<WipedString> key;
    try {
        key.emplace(WipedString{InstallationKey(dataFolder, false)});
    } catch (const IoError&) {
        throw InputError("保存されたパスワードを読み取れません。");
    }
    return DecryptPassword(std::string_view(stored).substr(kInstallationKeyPrefix.size()), key->text);
}

void SaveSignInPassword(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                        std::string_view plain) {
    SaveSecret(store, keyring, dataFolder, kSignInPasswordSetting, plain);
}

void KeepPasswordAfterSignIn(SettingsStore& store, Keyring* keyring, const std::filesystem::path& dataFolder,
                             bool signedIn, bool keep, std::string_view plain) {
    if (!signedIn) return;
    SaveSignInPassword(store, keyring, dataFolder, keep ? plain : std::string_view());
}

std::string LoadSignInPassword(SettingsStore& store, Keyring* keyring,
                               const std::filesystem::path& dataFolder) {
    const std::string stored = ReadTextSetting(store, "Data", "Password", "");
    if (stored.empty() || stored == kKeyringMarker || stored.starts_with(kInstallationKeyPrefix))
        return LoadSecret(store, keyring, dataFolder, kSignInPasswordSetting);
    // Stored under the pass phrase every copy shares: read this once, then kept the new way.
    WipedString plain{DecryptPassword(stored, SignInPassPhrase(store))};
    try {
        SaveSignInPassword(store, keyring, dataFolder, plain.text);
    } catch (const IoError&) {
        // No key can be made here: the old form stays until one can.
    }
    return plain.text;
}

std::string ReadPasswordLine(std::istream& in) {
    const auto tooLong = [] {
        return InputError("パスワードが長すぎます。標準入力から読めるパスワードは" +
                          std::to_string(kMaxPasswordLineBytes) + "バイトまでです。");
    };
    std::string line;
    for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
        // One byte more than the cap may be the CR of a CR LF end.
        if (line.size() > kMaxPasswordLineBytes) throw tooLong();
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxPasswordLineBytes) throw tooLong();
    return line;
}

}  // namespace lunavel
