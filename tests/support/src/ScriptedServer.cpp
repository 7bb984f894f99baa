/*
 * A test server that answers a client over loopback as scripted. The constructor opens a listener
 * and a wake pipe, then starts a thread in run(), which accepts one client at a time and hands it
 * to serveClient. serveClient feeds the received bytes into a CBasePack and passes each complete
 * packet to handle, which decodes it, records it and answers it according to the current settings.
 * Every state change is made under mutex_ and then signalled on changed_, which the wait methods
 * block on. sendMutex_ is always taken before mutex_, and it keeps writes from the server thread
 * and the test thread apart from each other and from the closing of the socket.
 */
#include <testsupport/ScriptedServer.h>
#include <wireline/Socket.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "Loopback.h"

namespace testsupport {

namespace lb = loopback;

// Throws if the listener or the pipe fails; the thread starts only once both descriptors exist.
ScriptedServer::ScriptedServer() {
    listenFd_ = lb::listenOnFreePort(port_);
    if (listenFd_ < 0 || !lb::makeWakePipe(wakeRead_, wakeWrite_)) {
        throw std::runtime_error("ScriptedServer: cannot listen on loopback");
    }
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // The wake byte is never read, so the pipe stays readable and ends both poll loops. The
    // descriptors are closed only after the join, because the thread polls them until it exits.
    lb::wake(wakeWrite_);
    thread_.join();
    wireline::closeFd(listenFd_);
    wireline::closeFd(wakeRead_);
    wireline::closeFd(wakeWrite_);
}

void ScriptedServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // On EINTR the revents stay zero, so the loop falls through to the continue and polls
        // again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int on = 1;  // answers go out at once, as a real server's would
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Blocks until this client goes, so a second connection waits in the listen backlog of 8
        // until then.
        serveClient(fd);
    }
}

void ScriptedServer::serveClient(int fd) {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before the notify, so waitForClient's predicate sees the new client.
        clientFd_ = fd;
        everConnected_ = true;
    }
    changed_.notify_all();
    CBasePack pack;
    unsigned char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;  // stopping; run() sees the pipe too
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero is an orderly close by the client and a negative value is an error; both end the
        // session.
        if (n <= 0) break;
        {
            std::lock_guard lock(mutex_);
            bytesReceived_ += static_cast<std::size_t>(n);
        }
        changed_.notify_all();
        // A packet that is only partly received stays inside pack, and the next AddBuffer
        // completes it. The loop drains every packet that is already whole.
        pack.AddBuffer(buffer, static_cast<int>(n));
        _BASE_COM_HEAD head;
        std::vector<XVarArray> arrays;
        bool discarded = false;
        while (pack.UnPack(head, arrays, discarded)) {
            handle(head, arrays);
            // Cleared so that the next packet is decoded from an empty list.
            arrays.clear();
        }
    }
    {
        // Both locks are taken in the same order as in sendToClient and closeClient, so no send is
        // in progress on fd while it is closed. clientFd_ becomes -1 before the number can be
        // reused.
        std::lock_guard sendLock(sendMutex_);
        std::lock_guard lock(mutex_);
        clientFd_ = -1;
        wireline::closeFd(fd);
    }
    changed_.notify_all();
}

namespace {

// Reads the application name from the first array. From kGetOneShareObject onward it also reads
// the object, flag and name, in that order. If there are no arrays, only the head is set.
Request decode(const _BASE_COM_HEAD& head, std::vector<XVarArray>& arrays) {
    Request r;
    r.head = head;
    if (arrays.empty()) return r;
    XVarArray& first = arrays[0];
    first.ReadStr(r.application);
    if (head.command >= CBasePack::kGetOneShareObject) {
        first.ReadStr(r.object);
        first.ReadInt(r.flag);
        first.ReadStr(r.name);
    }
    if (arrays.size() > 1) r.arguments = arrays[1];
    return r;
}

}  // namespace

void ScriptedServer::handle(const _BASE_COM_HEAD& head, std::vector<XVarArray>& arrays) {
    // Every packet is recorded, including silent ones and responses. The settings are copied under
    // the lock, so a setter called meanwhile affects only later packets.
    Request r = decode(head, arrays);
    bool silent, acceptApp, acceptObject, answerSubscriptions;
    FunctionScript script;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(r);
        silent = silent_;
        acceptApp = acceptApplication_;
        acceptObject = acceptObject_;
        answerSubscriptions = answerSubscriptions_;
        script = functionScript_;
    }
    changed_.notify_all();
    // A packet with a nonzero response field is recorded but never answered.
    if (silent || head.response != 0) return;

    std::vector<unsigned char> out;
    switch (head.command) {
        case CBasePack::kGetOneApp:
            CBasePack::PackRetOneApp(out, head.frame, r.application, acceptApp);
            break;
        case CBasePack::kGetOneShareObject:
            CBasePack::PackRetOneShareObject(out, head.frame, r.application, r.object,
                                             acceptObject);
            break;
        case CBasePack::kRunFunc: {
            // Without a script, the arguments are echoed back: a call with [1, "x"] is answered
            // with [1, "x"]. A script that returns nullopt sends nothing.
            const std::optional<XVarArray> result = script ? script(r) : r.arguments;
            if (!result) return;
            CBasePack::PackRetRunFunc(out, head.frame, r.application, r.object, r.flag != 0, r.name,
                                      *result);
            break;
        }
        case CBasePack::kSetXEvent:
            if (!answerSubscriptions) return;
            CBasePack::PackRetSetXEvent(out, head.frame, r.application, r.object, r.flag != 0,
                                        r.name);
            break;
        // Any other command is recorded only.
        default:
            return;
    }
    // The result is ignored, so if the client has gone the reply is dropped.
    sendToClient(out);
}

bool ScriptedServer::sendToClient(const std::vector<unsigned char>& bytes) {
    // Held for the whole write, so packets from the server thread and the test thread never
    // interleave on the wire.
    std::lock_guard sendLock(sendMutex_);
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = clientFd_;
    }
    // Returns false when no client is connected.
    return fd >= 0 && wireline::sendAll(fd, bytes.data(), static_cast<int>(bytes.size()));
}

void ScriptedServer::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}
void ScriptedServer::setAcceptApplication(bool accept) {
    std::lock_guard lock(mutex_);
    acceptApplication_ = accept;
}
void ScriptedServer::setAcceptObject(bool accept) {
    std::lock_guard lock(mutex_);
    acceptObject_ = accept;
}
void ScriptedServer::setFunctionScript(FunctionScript script) {
    std::lock_guard lock(mutex_);
    functionScript_ = std::move(script);
}
void ScriptedServer::setAnswerSubscriptions(bool answer) {
    std::lock_guard lock(mutex_);
    answerSubscriptions_ = answer;
}

bool ScriptedServer::waitForClient(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Returns false if the time-out passes before the predicate holds. The predicate is checked
    // under mutex_.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return clientFd_ >= 0; });
}

bool ScriptedServer::waitForClientGone(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // everConnected_ stops this from returning true before any client has connected.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return everConnected_ && clientFd_ < 0; });
}

bool ScriptedServer::waitForRequests(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= count; });
}

bool ScriptedServer::waitForBytes(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return bytesReceived_ >= count; });
}

std::vector<Request> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedServer::bytesReceived() const {
    std::lock_guard lock(mutex_);
    return bytesReceived_;
}

bool ScriptedServer::sendEvent(std::string_view object, int32_t value, std::string_view event,
                               const XVarArray& arguments, std::string_view application) {
    CBasePack pack;
    std::vector<unsigned char> out;
    int frame = 0;
    // The event is framed with frame 0 by a fresh pack instance, unlike the static answer
    // builders.
    pack.PackSoarkEvent(out, frame, application, object, value, event, arguments);
    return sendToClient(out);
}

bool ScriptedServer::sendFunctionAnswer(int32_t frame, std::string_view object, bool objectFlag,
                                        std::string_view function, const XVarArray& result,
                                        std::string_view application) {
    std::vector<unsigned char> out;
    CBasePack::PackRetRunFunc(out, frame, application, object, objectFlag, function, result);
    return sendToClient(out);
}

bool ScriptedServer::sendObjectAnswer(int32_t frame, std::string_view object, bool ok,
                                      std::string_view application) {
    std::vector<unsigned char> out;
    CBasePack::PackRetOneShareObject(out, frame, application, object, ok);
    return sendToClient(out);
}

bool ScriptedServer::sendRaw(const std::vector<unsigned char>& bytes) {
    return sendToClient(bytes);
}

void ScriptedServer::closeClient() {
    std::lock_guard sendLock(sendMutex_);
    std::lock_guard lock(mutex_);
    // shutdown rather than close: the server thread's recv then returns 0, and that thread closes
    // fd and clears clientFd_ itself.
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
}

}  // namespace testsupport
