#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/download/http.h"
#include "test_support.h"

namespace httplib {
class SSLServer;
}

namespace lunavel::test {

// One request the loopback service saw.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::string user;     // from basic authentication; empty when none was sent
    std::string userAgent;
    std::string accept;
};

// An HTTPS server on 127.0.0.1 that plays the data service and both providers' authentication
// pages, with a CA and a server certificate made for it when it starts. Nothing else is reached.
//   /keibaguest/settei/settei.txt  the settings file (fails while SetSetteiFailures lasts)
//   /auth/b  BIGLOBE: user "member" → the frame page, "guest" → 403, others 401
//   /auth/n  @nifty:  user "member" → the frame page, "guest" → 200 page with "200", others 403
//   /data/...<name>  archives behind basic authentication (password "pw"); names starting with
//     "flaky" fail as often as SetFailures says, "broken" always fail, "cut" break off mid-body,
//     "moved" redirect to the same name without "moved", "hang", "stall", "endless", "trickle" and
//     "drip" misbehave as
//     the paths below do
//   /hang/...      accepts the request and answers nothing for ten seconds
//   /stall/...     sends the headers (a length of 1000 bytes) and then nothing
//   /endless/...   an answer without a length that never ends
//   /trickle/...   an answer without a length that sends a byte every 200 ms for ever
//   /drip/...      an answer of 60000 bytes that come a hundred a second: never silent, ever so slow
//   /elsewhere/... redirects to https://127.0.0.1:1/ where nothing listens
//   /tofile/...    redirects to file:///etc/hostname
//   /toplain/...   redirects to the same service over plain http
// The settings file can misbehave in the same ways (SetSetteiBehaviour).
class LoopbackService {
public:
    enum class Behaviour { Normal, Hang, Stall, Endless, Trickle, Drip };

    LoopbackService();
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:port"
    std::string host() const;
    // The CA that signed the server's certificate (PEM file).
    const std::filesystem::path& caFile() const { return caFile_; }
    // HTTP settings that trust the service's CA.
    HttpSettings http() const;

    // A settings file in which every site points at this service, with the given product sections
    // appended (CP932 text; "\n" becomes CR LF).
    std::string Settei(const std::string& products) const;
    void SetSettei(const std::string& utf8Text);
    void SetSetteiFailures(int failures);
    void SetSetteiBehaviour(Behaviour behaviour);
    // Contents served for an archive name.
    void AddArchive(const std::string& name, std::string bytes);
    void SetFailures(const std::string& name, int failures);

    std::vector<SeenRequest> Requests() const;
    void ClearRequests();

private:
    std::unique_ptr<TempDir> dir_;
    std::filesystem::path caFile_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::string settei_;
    int setteiFailures_ = 0;
    Behaviour setteiBehaviour_ = Behaviour::Normal;
    // Raised when the service stops, so that hanging answers end.
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::map<std::string, std::string> archives_;
    std::map<std::string, int> failures_;
    std::vector<SeenRequest> requests_;
};

// A private D-Bus session with an unlocked gnome-keyring on it, for the life of the object; this
// process's session bus address points at it. ok() is false (with why()) when it could not start.
class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    TempDir home_;
    int pid_ = -1;
    int toChild_ = -1;
    bool ok_ = false;
    std::string why_;
};

}  // namespace lunavel::test
