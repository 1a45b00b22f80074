#include "download_loopback.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/download/password.h"
#include "core/text/cp932.h"

// The process environment, copied with some entries removed, becomes the keyring child's
// environment.
extern char** environ;

namespace lunavel::test {

namespace {

// Deleters so OpenSSL keys and certificates are freed by unique_ptr on every exit path, including
// the throws below.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key NewKey() {
    // An EC P-256 key from OpenSSL's one-call key generator; the pointer is null if generation
    // fails.
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    // The context gives the extension builder the issuer and subject certificates.
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) throw std::runtime_error("certificate extension");
    // X509_add_ext keeps its own copy, so the built extension is freed straight after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (self-signed when no issuer).
Cert NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
    Cert cert(X509_new());
    // Version value 2 means an X.509 v3 certificate, which is what allows the extensions below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago to a day ahead, so a small clock difference cannot make it
    // not-yet-valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate signs itself: issuer name is its own subject, and below,
    // its own key signs.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        // The CA may sign certificates and revocation lists, and is marked critical so verifiers
        // must honour it.
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    if (X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signature");
    return cert;
}

void WritePem(const std::filesystem::path& path, X509* cert) {
    // The CA is written as PEM because the client reads it through HttpSettings::CaFile.
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("CA file");
    PEM_write_X509(file, cert);
    std::fclose(file);
}

// "user" of a basic authentication header, when its password is "pw"; "" otherwise.
std::string BasicUser(const httplib::Request& req, std::string* any = nullptr) {
    // Returns the user only when the password is "pw", and otherwise "". When any is given it gets
    // the user whatever the password, which is how wrong-password requests are still logged with a
    // name. A missing header, invalid base64 or no colon gives "".
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Basic ", 0) != 0) return {};
    std::string decoded;
    try {
        // substr(6) skips "Basic "; a decoding failure is treated like no credentials.
        decoded = Base64Decode(header.substr(6));
    } catch (const std::exception&) {
        return {};
    }
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos) return {};
    if (any != nullptr) *any = decoded.substr(0, colon);
    return decoded.substr(colon + 1) == "pw" ? decoded.substr(0, colon) : std::string();
}

std::string FramePage() {
    // The page is served CP932-encoded, as the client must cope with, and the test decodes it to
    // find the phrase.
    return EncodeCp932(
        "<html><head><title>認証</title></head><body>このページにはフレームが使用されていますが、"
        "お使いのブラウザではサポートされていません。</body></html>");
}

// Answers the request in the misbehaving way; false for Normal.
bool Misbehave(LoopbackService::Behaviour behaviour, const std::shared_ptr<std::atomic<bool>>& stopping,
               httplib::Response& res) {
    using Behaviour = LoopbackService::Behaviour;
    // 20 ms steps keep each loop quick to notice stopping when the service shuts down.
    const auto idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    switch (behaviour) {
        case Behaviour::Normal:
            return false;
        // Hang sends nothing for up to 10 s or until stopping, then a 500 so the handler's thread
        // is released.
        case Behaviour::Hang: {
            // A handler cannot see its client leave: it gives its thread back after a while.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!*stopping && std::chrono::steady_clock::now() < until)
                idle();
        }
            res.status = 500;
            return true;
        case Behaviour::Stall:
            // Stall announces 1000 bytes but sends none; returning false when stopping or when the
            // client is gone aborts the response.
            res.set_content_provider(1000, "application/octet-stream",
                                     [stopping, idle](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         while (!*stopping && sink.is_writable())
                                             idle();
                                         return false;
                                     });
            return true;
        case Behaviour::Endless:
            // Endless sends 16 KiB chunks until the client stops reading or the service stops, so
            // only a size cap ends it.
            res.set_chunked_content_provider("text/html", [stopping](std::size_t, httplib::DataSink& sink) {
                const std::string piece(16384, 'x');
                return !*stopping && sink.write(piece.data(), piece.size());
            });
            return true;
        case Behaviour::Trickle:
            // Trickle sends one byte per 200 ms, chunked with no length, so neither silence nor
            // size ends it, only an overall time.
            res.set_chunked_content_provider("text/html", [stopping](std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return !*stopping && sink.write("x", 1);
            });
            return true;
        case Behaviour::Drip:
            // Drip announces 60000 bytes and sends one about every 10 ms, roughly 100 bytes a
            // second and about ten minutes in all.
            res.set_content_provider(60000, "application/octet-stream",
                                     [stopping](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         return !*stopping && sink.write("x", 1);
                                     });
            return true;
    }
    return false;
}

}  // namespace

// dir_ holds ca.pem for as long as the service lives.
LoopbackService::LoopbackService() : dir_(std::make_unique<TempDir>()) {
    const Key caKey = NewKey();
    const Cert caCert = NewCert(caKey.get(), "Loopback Test CA", nullptr, nullptr, 1, true);
    const Key serverKey = NewKey();
    const Cert serverCert = NewCert(serverKey.get(), "127.0.0.1", caCert.get(), caKey.get(), 2, false);
    caFile_ = dir_->path() / "ca.pem";
    WritePem(caFile_, caCert.get());
    server_ = std::make_unique<httplib::SSLServer>(serverCert.get(), serverKey.get());

    // record is called first by every handler, so Requests() includes requests that then hang or
    // fail; the user is taken from the header even when the password is wrong.
    const auto record = [this](const httplib::Request& req) {
        SeenRequest seen{req.method,
                         req.path,
                         req.version,
                         {},
                         req.get_header_value("User-Agent"),
                         req.get_header_value("Accept")};
        BasicUser(req, &seen.user);
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
    };
    // Served without a credential check. The behaviour is read under the lock, but Misbehave runs
    // outside it, so a hanging handler does not block the setters or other routes.
    server_->Get("/keibaguest/settei/settei.txt",
                 [this, record](const httplib::Request& req, httplib::Response& res) {
                     record(req);
                     Behaviour behaviour = Behaviour::Normal;
                     {
                         std::lock_guard lock(mutex_);
                         behaviour = setteiBehaviour_;
                     }
                     if (Misbehave(behaviour, stopping_, res)) return;
                     std::lock_guard lock(mutex_);
                     // setteiFailures_ counts down: each request answers 500 until it reaches
                     // zero, and after that the text is served.
                     if (setteiFailures_ > 0) {
                         --setteiFailures_;
                         res.status = 500;
                         return;
                     }
                     res.set_content(settei_, "text/plain");
                 });
    // member gets the frame page, guest 403, and everyone else 401, including guest with a wrong
    // password.
    server_->Get("/auth/b", [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        const std::string user = BasicUser(req);
        if (user == "member") {
            res.set_content(FramePage(), "text/html");
        } else if (user == "guest") {
            res.status = 403;
            res.set_content("Forbidden", "text/plain");
        } else {
            res.status = 401;
        }
    });
    // member gets the frame page and guest a 200 page; everyone else gets 403.
    server_->Get("/auth/n", [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        const std::string user = BasicUser(req);
        if (user == "member") {
            res.set_content(FramePage(), "text/html");
        } else if (user == "guest") {
            res.set_content("<html><body>HTTP 200 guest page</body></html>", "text/html");
        } else {
            res.status = 403;
        }
    });
    // Used for both GET and POST under /data/. Archives are looked up by the last path segment
    // only, so /data/bg, /data/bm and /data/ng share them.
    const auto archive = [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        const std::string user = BasicUser(req);
        // Only member or guest with password "pw" get through; everyone else is challenged with
        // 401.
        if (user != "member" && user != "guest") {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"data\"");
            return;
        }
        const std::string name = req.path.substr(req.path.rfind('/') + 1);
        // A name prefix picks a misbehaviour before the lock is taken; for example "stall.lzh"
        // stalls and "drip.lzh" drips.
        for (const auto& [prefix, behaviour] :
             {std::pair{"hang", Behaviour::Hang}, std::pair{"stall", Behaviour::Stall},
              std::pair{"endless", Behaviour::Endless}, std::pair{"trickle", Behaviour::Trickle},
              std::pair{"drip", Behaviour::Drip}})
            if (name.rfind(prefix, 0) == 0 && Misbehave(behaviour, stopping_, res)) return;
        std::lock_guard lock(mutex_);
        if (name.rfind("moved", 0) == 0) {
            // "movedhb0601.lzh" redirects with 302 to the same folder plus "hb0601.lzh", the name
            // after its five-letter prefix.
            res.set_redirect(req.path.substr(0, req.path.rfind('/') + 1) + name.substr(5), 302);
            return;
        }
        if (name.rfind("broken", 0) == 0) {
            res.status = 500;
            return;
        }
        // failures_ gives that many 503 answers for a name before the archive is served.
        if (auto it = failures_.find(name); it != failures_.end() && it->second > 0) {
            --it->second;
            res.status = 503;
            return;
        }
        const auto found = archives_.find(name);
        if (found == archives_.end()) {
            res.status = 404;
            return;
        }
        // Copied so the content provider below owns its bytes after the lock is released.
        const std::string bytes = found->second;
        if (name.rfind("cut", 0) == 0) {
            // Announces more than it sends, then drops the connection.
            res.set_content_provider(bytes.size() * 2, "application/octet-stream",
                                     [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(bytes.data(), bytes.size());
                                         return true;
                                     });
            return;
        }
        res.set_content(bytes, "application/octet-stream");
    };
    // Page routes apply one behaviour to any path under their prefix.
    server_->Get(R"(/hang/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        Misbehave(Behaviour::Hang, stopping_, res);
    });
    server_->Get(R"(/stall/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        Misbehave(Behaviour::Stall, stopping_, res);
    });
    server_->Get(R"(/endless/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        Misbehave(Behaviour::Endless, stopping_, res);
    });
    server_->Get(R"(/trickle/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        Misbehave(Behaviour::Trickle, stopping_, res);
    });
    server_->Get(R"(/drip/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        Misbehave(Behaviour::Drip, stopping_, res);
    });
    server_->Get(R"(/elsewhere/.*)", [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        // Redirects to port 1, where nothing listens, so the client fails on the second hop.
        res.set_redirect("https://127.0.0.1:1/moved", 302);
    });
    server_->Get(R"(/tofile/.*)", [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_redirect("file:///etc/hostname", 302);
    });
    server_->Get(R"(/toplain/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        // A redirect to plain HTTP on the same host.
        res.set_redirect("http://" + host() + "/auth/b", 302);
    });
    server_->Get(R"(/data/.*)", archive);
    server_->Post(R"(/data/.*)", archive);

    // The OS picks a free port, bound to loopback only.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback service cannot bind");
    // The constructor waits until the server runs so no test request can arrive before listening
    // starts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::yield();
}

LoopbackService::~LoopbackService() {
    *stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackService::host() const {
    // The IP and port together, which matches the certificate's only name.
    return "127.0.0.1:" + std::to_string(port_);
}

HttpSettings LoopbackService::http() const {
    HttpSettings settings;
    // Only CaFile is set; every other setting keeps its default.
    settings.CaFile = caFile_.string();
    return settings;
}

std::string LoopbackService::Settei(const std::string& products) const {
    const std::string h = host();
    std::string text = "[SITE_AUTH]\nURLB=" + h + "/auth/b\nURLN=" + h + "/auth/n\n" +
                       "[SITE_DATA_GUEST]\nURLB=" + h + "/data/bg\nURLN=" + h + "/data/ng\n" +
                       "[SITE_DATA_MEMBER]\nURLB=" + h + "/data/bm\nURLN=" + h + "/data/nm\n" + products;
    return text;
}

void LoopbackService::SetSettei(const std::string& utf8Text) {
    std::string crlf;
    // Each LF becomes CRLF before CP932 encoding, so "a\nb" is served as "a\r\nb".
    for (const char c : utf8Text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::lock_guard lock(mutex_);
    settei_ = EncodeCp932(crlf);
}

void LoopbackService::SetSetteiFailures(int failures) {
    std::lock_guard lock(mutex_);
    setteiFailures_ = failures;
}

void LoopbackService::SetSetteiBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    setteiBehaviour_ = behaviour;
}

void LoopbackService::AddArchive(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    // Adding a name again replaces its bytes.
    archives_[name] = std::move(bytes);
}

void LoopbackService::SetFailures(const std::string& name, int failures) {
    std::lock_guard lock(mutex_);
    // Setting a name again resets its remaining count rather than adding to it.
    failures_[name] = failures;
}

std::vector<SeenRequest> LoopbackService::Requests() const {
    std::lock_guard lock(mutex_);
    // A copy is returned under the lock, so a caller can read it while handlers keep recording.
    return requests_;
}

void LoopbackService::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// When a tool is missing or startup fails, why_ says why and ok_ stays false.
PrivateKeyring::PrivateKeyring() {
    for (const char* tool :
         {"/usr/bin/dbus-run-session", "/usr/bin/gnome-keyring-daemon", "/usr/bin/dbus-send"}) {
        if (::access(tool, X_OK) != 0) {
            why_ = std::string(tool) + " is not installed";
            return;
        }
    }
    const std::filesystem::path run = home_.path() / "run";
    std::filesystem::create_directories(run);
    // XDG_RUNTIME_DIR must be accessible to its owner only.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    // The keyring daemon forks itself away; the shell waits until it owns the Secret Service name,
    // prints the bus address and then lives until its standard input closes.
    const char* script =
        "printf lunavel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 3\n"
        "i=0\n"
        "until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do\n"
        "  i=$((i+1)); [ $i -gt 100 ] && exit 4; sleep 0.1\n"
        "done\n"
        "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
        "read _\n";
    std::vector<std::string> env;
    // HOME, XDG_* and DBUS_* are dropped so the child cannot reach the user's own session bus or
    // keyring, then are replaced with private ones.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("DBUS_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home_.path().string());
    env.push_back("XDG_RUNTIME_DIR=" + run.string());
    env.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home_.path() / "config").string());
    // envp points into env's strings, so env must stay alive until execve; the array ends with a
    // null pointer as execve requires.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Writable copies, because execve takes non-const char pointers.
    std::string prog = "/usr/bin/dbus-run-session";
    std::string dashes = "--";
    std::string sh = "/bin/sh";
    std::string dashC = "-c";
    std::string body = script;
    char* argv[] = {prog.data(), dashes.data(), sh.data(), dashC.data(), body.data(), nullptr};

    // in carries the parent's writes to the child's stdin, and out carries the child's stdout
    // back. O_CLOEXEC closes the originals at exec, while the dup2 copies on 0 and 1 do not carry
    // the flag and survive.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        why_ = "no pipes";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Kept open: closing it makes the script's final read return, which ends the session.
    toChild_ = in[1];
    std::string address;
    char c = 0;
    // Reads one line, the bus address printed once the secrets name has an owner; if the script
    // exits early, EOF leaves address empty.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(out[0]);
    if (pid_ < 0 || address.empty()) {
        why_ = "gnome-keyring could not start on a private D-Bus session";
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ok_ = true;
}

PrivateKeyring::~PrivateKeyring() {
    // Closing the child's stdin ends the script and with it the session; waitpid then reaps the
    // child.
    if (toChild_ >= 0) ::close(toChild_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

}  // namespace lunavel::test
