/*
 * Builds, runs and tears down the whole server inside one object. `start`, under the mutex,
 * creates in order the store, the login queue, the messenger, the io context, the optional plain
 * and TLS listeners, the control socket and the web side. Only after all of these does it start
 * the io threads. If any step fails, `shutdown` runs and removes whatever already exists, so a
 * failed start leaves nothing open. `shutdown` stops the HTTP side, logs connections out, joins
 * the threads and then destroys the parts in an order that keeps sockets from outliving their io
 * context. The administration calls open the store on demand and tell the messenger only while it
 * exists.
 */
#include "zeviserver/EmbeddedServer.h"

#include <asio.hpp>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ControlSocket.h"
#include "DirectoryService.h"
#include "FileService.h"
#include "LoginQueue.h"
#include "Messenger.h"
#include "MetricsPage.h"
#include "OperatorRequests.h"
#include "SoapEndpoint.h"
#include "TcpServer.h"
#include "TlsCredentials.h"
#include "WebServer.h"
#include "zeviserver/Store.h"

namespace zeviserver {

// Answers the media relay from whatever messenger is running.
class AuthorityAdapter : public mediarelay::CallAuthority {
public:
    explicit AuthorityAdapter(EmbeddedServer::Impl& d) : d_(d) {}
    // Both calls take the server's mutex and answer false or nothing while no messenger is
    // running.
    bool callAccepted(const std::string& a, const std::string& b) const override;
    std::optional<uint32_t> sessionAddress(const std::string& account) const override;

private:
    EmbeddedServer::Impl& d_;
};

struct EmbeddedServer::Impl {
    ServerOptions options;
    AuthorityAdapter authority{*this};
    std::unique_ptr<Store> store;
    std::unique_ptr<LoginQueue> logins;
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<TcpServer> tcp;
    // The TLS credentials are shared by the TLS listener and the HTTPS server.
    std::unique_ptr<TlsCredentials> tls;  // while a TLS port is open
    std::unique_ptr<TcpServer> tlsTcp;
    std::unique_ptr<WebServer> webTls;
    std::unique_ptr<ControlSocket> control;
    std::unique_ptr<DirectoryService> directory;
    std::unique_ptr<FileService> files;
    std::unique_ptr<SoapEndpoint> soap;
    std::unique_ptr<WebServer> web;
    std::vector<std::thread> threads;
    mutable std::mutex mutex;  // start/stop and the pointers above
    bool running = false;

    bool ensureStore(std::string* error);
    // Starts the HTTP side with the handlers of the server's services.
    bool startWeb(std::string* error);
    void addHandlers(WebServer& server);
    bool startTls(std::string* error);
    std::vector<TcpServer*> listeners() const {
        std::vector<TcpServer*> out;
        for (TcpServer* t : {tcp.get(), tlsTcp.get()})
            if (t) out.push_back(t);
        return out;
    }
    // Runs on an io thread, without the mutex: the messenger outlives the io threads.
    std::string controlRequest(const std::string& line);
    void shutdown();
    // The HTTP side's /metrics and /healthz. The messenger, store and
    // connections outlive the HTTP side, so these run without the lock.
    WebResponse metricsPage();
    WebResponse healthPage();
};

EmbeddedServer::EmbeddedServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

EmbeddedServer::~EmbeddedServer() {
    stop();
}

bool EmbeddedServer::start(std::string* error) {
    std::lock_guard lock(impl_->mutex);
    Impl& d = *impl_;
    // A second start while running does nothing and reports success.
    if (d.running) return true;
    if (!d.ensureStore(error)) return false;
    // Runs before any listener opens.
    d.store->clearAllLogins();
    raiseFileLimit();
    // The queue limit is raised to at least 1 and the number of quiet lanes to at least 0.
    d.logins = std::make_unique<LoginQueue>(
        d.options.loginThreads, static_cast<size_t>(std::max(1, d.options.loginQueueLimit)),
        std::max(0, d.options.loginQuietLanes));
    d.messenger = std::make_unique<Messenger>(*d.store, d.options.offlineMessageLimit,
                                              d.logins.get(), d.options.offlinePerSenderLimit);
    d.io = std::make_unique<asio::io_context>(std::max(1, d.options.ioThreads));
    TcpLimits limits;
    limits.silentTimeoutSeconds = d.options.sessionTimeoutSeconds;
    limits.loginWaitSeconds = d.options.loginWaitSeconds;
    limits.perAddress = d.options.connectionsPerAddress;
    limits.maxConnections = d.options.maxConnections;
    limits.sendQueueBudgetBytes = d.options.sendQueueBudgetBytes;
    // The plain listener is optional. When it is off, `port()` returns 0.
    if (d.options.plainListener) {
        d.tcp = std::make_unique<TcpServer>(*d.io, *d.messenger, limits);
        if (!d.tcp->listen(d.options.address, d.options.port, error)) {
            d.shutdown();
            return false;
        }
    }
    // Must come before the TLS listener, which is handed `d.tls.get()`. It returns true without
    // doing anything when neither TLS port is set.
    if (!d.startTls(error)) {
        d.shutdown();
        return false;
    }
    if (d.options.tlsPort) {
        d.tlsTcp = std::make_unique<TcpServer>(*d.io, *d.messenger, limits, d.tls.get());
        if (!d.tlsTcp->listen(d.options.address, *d.options.tlsPort, error)) {
            d.shutdown();
            return false;
        }
    }
    if (!d.options.controlSocketPath.empty()) {
        d.control = std::make_unique<ControlSocket>(
            *d.io, [&d](const std::string& line) { return d.controlRequest(line); });
        if (!d.control->open(d.options.controlSocketPath, error)) {
            d.shutdown();
            return false;
        }
    }
    if ((d.options.httpPort || d.options.httpsPort) && !d.startWeb(error)) {
        d.shutdown();
        return false;
    }
    // The threads start only once every listener is set up, so a failed start never has io threads
    // to join.
    for (int k = 0; k < std::max(1, d.options.ioThreads); ++k)
        d.threads.emplace_back([io = d.io.get()] { io->run(); });
    d.running = true;
    return true;
}

void EmbeddedServer::stop() {
    std::lock_guard lock(impl_->mutex);
    // Each step in shutdown checks its own pointer, so this also works after a partial or failed
    // start, or when nothing was started.
    impl_->shutdown();
}

bool EmbeddedServer::Impl::startWeb(std::string* error) {
    // The web service learns from the messenger where an account is logged
    // in. The messenger is made before and destroyed after the HTTP side, so
    // the handlers use it without the start/stop lock (stop() holds that
    // lock while it waits for the handlers to finish).
    auto sessions = [m = messenger.get()](const std::string& account) {
        return m->sessionAddress(account);
    };
    directory = std::make_unique<DirectoryService>(
        *store, sessions,
        DirectoryOptions{options.serviceAccount, options.servicePassword,
                         options.registrationsPerMinute});
    files = std::make_unique<FileService>(FileServiceOptions{options.fileStoreRoot}, sessions);
    // The HTTP and HTTPS servers share this one endpoint and its services.
    soap = std::make_unique<SoapEndpoint>(*directory, *files);
    soap->setMetrics(&messenger->metrics());
    if (options.httpPort) {
        web = std::make_unique<WebServer>(options.webRoot);
        addHandlers(*web);
        // On failure the caller runs `shutdown`, which also stops and removes a server that did
        // start.
        if (!web->start(options.address, *options.httpPort, error)) return false;
    }
    if (options.httpsPort) {
        webTls = std::make_unique<WebServer>(options.webRoot, tls.get());
        addHandlers(*webTls);
        if (!webTls->start(options.address, *options.httpsPort, error)) return false;
    }
    return true;
}

bool EmbeddedServer::Impl::startTls(std::string* error) {
    // TLS credentials are loaded only when a TLS port or an HTTPS port is set.
    if (!options.tlsPort && !options.httpsPort) return true;
    if (options.tlsCertificateFile.empty() || options.tlsKeyFile.empty()) {
        if (error) *error = "TLS needs a certificate and a key";
        return false;
    }
    // The HTTPS side's TLS writes to a client that has gone would raise
    // SIGPIPE (the messaging side's never do): a server ignores it.
    std::signal(SIGPIPE, SIG_IGN);
    // The credentials are read from the files now. A later `reloadtls` or `reloadCertificate`
    // reads the same files again.
    tls = std::make_unique<TlsCredentials>(options.tlsCertificateFile, options.tlsKeyFile);
    return tls->load(error);
}

void EmbeddedServer::Impl::addHandlers(WebServer& server) {
    server.handleGet("/metrics", [this](const WebRequest&) { return metricsPage(); });
    server.handleGet("/healthz", [this](const WebRequest&) { return healthPage(); });
    server.handlePost(SoapEndpoint::kPath,
                      [s = soap.get()](const WebRequest& r) { return s->handle(r); });
    // The client asks for the update list with a POST; the list is a file of
    // the web root that the operator edits.
    server.handlePost("/update/UpdateList.aspx", [this, root = options.webRoot](const WebRequest&) {
        const auto started = std::chrono::steady_clock::now();
        // The destructor records the call's duration on both return paths, the 404 and the file
        // answer alike.
        struct Count {  // counted however the handler returns
            ServerMetrics& metrics;
            std::chrono::steady_clock::time_point started;
            ~Count() { metrics.webCall("UpdateList", std::chrono::steady_clock::now() - started); }
        } count{messenger->metrics(), started};
        WebResponse out;
        std::ifstream in(std::filesystem::path(root) / "update" / "UpdateList.xml",
                         std::ios::binary);
        // An empty web root or a missing file gives 404 with no body.
        if (root.empty() || !in) {
            out.status = 404;
            return out;
        }
        out.contentType = "text/xml; charset=utf-8";
        out.body.assign(std::istreambuf_iterator<char>(in), {});
        return out;
    });
}

WebResponse EmbeddedServer::Impl::metricsPage() {
    MetricsState state;
    // Sessions are counted into three buckets: Online, LoggingIn, and every other state as
    // connected.
    for (const SessionInfo& s : messenger->sessions())
        ++(s.state == SessionInfo::State::Online      ? state.online
           : s.state == SessionInfo::State::LoggingIn ? state.loggingIn
                                                      : state.connected);
    state.offlineStored = store->offlineMessageCount();
    // The send budget figures come from the plain listener.
    state.sendBudgetUsed = tcp->sendBudgetUsed();
    state.sendBudgetLimit = tcp->sendBudgetLimit();
    WebResponse out;
    out.contentType = kMetricsContentType;
    out.body = renderMetrics(messenger->metrics(), state);
    return out;
}

// For load balancers: 200 while the database answers.
WebResponse EmbeddedServer::Impl::healthPage() {
    WebResponse out;
    try {
        // The count itself is not used; the call only shows whether the database answers. Any
        // exception turns into 503.
        store->offlineMessageCount();
        out.body = "ok\n";
    } catch (const std::exception&) {
        out.status = 503;
        out.body = "database unavailable\n";
    }
    return out;
}

void EmbeddedServer::Impl::shutdown() {
    // The HTTP side stops first, so no handler is still using the messenger, store or services
    // that are destroyed below.
    if (web) web->stop();
    if (webTls) webTls->stop();
    if (running) {
        for (TcpServer* t : listeners()) t->closeAll();
        // Let the io threads log everybody out before they stop.
        auto open = [this] {
            size_t n = 0;
            for (TcpServer* t : listeners()) n += t->connectionCount();
            return n;
        };
        // Waits at most 200 × 10 ms, about two seconds, for the listeners' connections to close,
        // then goes on anyway.
        for (int k = 0; k < 200 && open() > 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (control) control->close();
    // The io context is stopped before the join, so `run()` returns on every thread even when work
    // is left.
    if (io) io->stop();
    for (auto& t : threads) t.join();
    threads.clear();
    // The login queue is stopped after the io threads are joined.
    if (logins) logins->stop();
    // Sessions hold sockets of the io context: the messenger goes first.
    messenger.reset();
    control.reset();
    web.reset();
    webTls.reset();
    soap.reset();
    files.reset();
    directory.reset();
    tcp.reset();
    tlsTcp.reset();
    tls.reset();
    io.reset();
    logins.reset();
    // Cleared last, so a later `start` builds everything again.
    running = false;
}

std::string EmbeddedServer::Impl::controlRequest(const std::string& line) {
    // The certificate is this object's; every other request is the operator's.
    if (line == "reloadtls") {
        std::string error;
        // Answered here, not by OperatorRequests, because the TLS credentials belong to this
        // object.
        if (!tls) return "error TLS is off";
        if (!tls->load(&error)) return "error " + error;
        return "ok " + tls->fingerprint();
    }
    // A fresh OperatorRequests is built for each request line.
    return OperatorRequests(*messenger, *store).handle(line);
}

uint16_t EmbeddedServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tcp ? impl_->tcp->port() : 0;
}

bool EmbeddedServer::healthy() const {
    std::lock_guard lock(impl_->mutex);
    // Holds the mutex while it queries the store, and reports false whenever the server is not
    // running.
    return impl_->running && impl_->healthPage().status == 200;
}

uint16_t EmbeddedServer::httpPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->web ? impl_->web->port() : 0;
}

uint16_t EmbeddedServer::tlsPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tlsTcp ? impl_->tlsTcp->port() : 0;
}

uint16_t EmbeddedServer::httpsPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->webTls ? impl_->webTls->port() : 0;
}

bool EmbeddedServer::reloadCertificate(std::string* error) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->tls) {
        if (error) *error = "TLS is off";
        return false;
    }
    // Loads the certificate again from the same files, under the mutex.
    return impl_->tls->load(error);
}

std::string EmbeddedServer::certificateFingerprint() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tls ? impl_->tls->fingerprint() : std::string();
}

// The store opens with the first start or the first administration call.
bool EmbeddedServer::Impl::ensureStore(std::string* error) {
    // A failed open leaves `store` null, so the next call tries again.
    if (store) return true;
    try {
        store = std::make_unique<Store>(options.databasePath, options.fastPasswordHashing,
                                        options.adminPassword);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool AuthorityAdapter::callAccepted(const std::string& a, const std::string& b) const {
    std::lock_guard lock(d_.mutex);
    return d_.messenger && d_.messenger->callAccepted(a, b);
}

std::optional<uint32_t> AuthorityAdapter::sessionAddress(const std::string& account) const {
    std::lock_guard lock(d_.mutex);
    return d_.messenger ? d_.messenger->sessionAddress(account) : std::nullopt;
}

const mediarelay::CallAuthority& EmbeddedServer::callAuthority() const {
    return impl_->authority;
}

bool EmbeddedServer::createAccount(const std::string& number, const std::string& password,
                                   const std::string& nicknameUtf8) {
    std::lock_guard lock(impl_->mutex);
    // Administration calls open the store on demand, so they work even before `start`.
    return impl_->ensureStore(nullptr) &&
           impl_->store->createAccount(number, password, nicknameUtf8);
}

std::string EmbeddedServer::createAccountNextFree(const std::string& password,
                                                  const std::string& nicknameUtf8) {
    std::lock_guard lock(impl_->mutex);
    return impl_->ensureStore(nullptr) ? impl_->store->createAccountNextFree(password, nicknameUtf8)
                                       : std::string();
}

bool EmbeddedServer::setPoints(const std::string& number, int points) {
    std::lock_guard lock(impl_->mutex);
    // The messenger is told only after the store change succeeds, and only while the server is
    // running, so connected clients learn of it.
    if (!impl_->ensureStore(nullptr) || !impl_->store->setPoints(number, points)) return false;
    if (impl_->messenger) impl_->messenger->pointsChanged(number, points);
    return true;
}

bool EmbeddedServer::addFriend(const std::string& owner, const std::string& friendNumber,
                               const std::string& groupUtf8) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ensureStore(nullptr) || !impl_->store->addFriend(owner, friendNumber, groupUtf8))
        return false;
    if (impl_->messenger) impl_->messenger->friendAdded(owner, friendNumber, groupUtf8);
    return true;
}

void EmbeddedServer::publicMessage(const std::string& textUtf8) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->messenger) impl_->messenger->publicMessage(textUtf8);
}

void EmbeddedServer::newVersionNotice(const std::string& versionUtf8,
                                      const std::string& downloadUrl) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->messenger) impl_->messenger->newVersion(versionUtf8, downloadUrl);
}

void EmbeddedServer::dropConnection(const std::string& number) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->messenger) impl_->messenger->dropConnection(number);
}

bool EmbeddedServer::isOnline(const std::string& number) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->messenger && impl_->messenger->isOnline(number);
}

std::vector<AccountInfo> EmbeddedServer::listAccounts() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<AccountInfo> out;
    if (!impl_->ensureStore(nullptr)) return out;
    for (const UserRecord& u : impl_->store->listAccounts())
        out.push_back(AccountInfo{u.number, u.nicknameUtf8, u.points, u.loginTime != "NULL"});
    return out;
}

bool EmbeddedServer::setPassword(const std::string& number, const std::string& password) {
    std::lock_guard lock(impl_->mutex);
    return impl_->ensureStore(nullptr) && impl_->store->setPassword(number, password);
}

}  // namespace zeviserver
