/*
 * Packet holds one decoded frame: its header, its two argument arrays and, for commands 3 and up,
 * the name taken from the fourth element of the first array. WireClient owns one blocking socket.
 * Outgoing calls are encoded by pack_ and written by sendRaw. waitFor, events and closedByServer
 * call pump, which feeds received bytes to rx_, decodes every complete packet and appends it to
 * queue_. Callers pick packets out of queue_ by predicate in arrival order; each one taken is
 * removed, and packets nobody asks for stay queued. Once a read fails or the peer closes, closed_
 * stays set and reading stops.
 */
#pragma once
// A plain blocking client of the share-object protocol for tests: it writes
// the packets a client writes and collects what the server sends, so tests
// can also write bytes no real client would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <varpack/CBasePack.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Args.h"
#include "WireArgs.h"

namespace zeviserver::test {

struct Packet {
    _BASE_COM_HEAD head;
    std::string name;  // function or event name (commands 3 to 5)
    Args args;         // second array (result or event arguments)
    Args first;        // first array
};

class WireClient {
public:
    // `from`: the loopback address to connect from (127.0.0.1 when 0);
    // `receiveBuffer`: the socket's receive buffer when not 0.
    explicit WireClient(uint16_t port, uint32_t from = 0, int receiveBuffer = 0) {
        // The receive buffer is set before connect so that it applies to the connection from the
        // start.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only recorded here; callers check connected().
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // TCP_NODELAY sends each small packet at once instead of holding it back to combine it
        // with later ones.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~WireClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool connected() const { return connected_; }
    // Ends the connection with a reset, dropping whatever was not read.
    void reset() {
        // A linger time of zero makes close send a reset instead of an orderly shutdown. fd_ is
        // set to -1 so the destructor does not close the socket again, and closed_ stops any
        // further pumping.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
        closed_ = true;
    }

    void sendRaw(const std::vector<unsigned char>& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising
            // SIGPIPE. Partial writes are resumed, and on error the rest is silently dropped.
            ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }

    // Subscribes to one event (without waiting for the answer).
    void subscribe(const char* event) {
        std::vector<unsigned char> out;
        int frame = 0;
        // The packer writes the frame number into frame; that number is what a reply is matched
        // by.
        pack_.PackSetXEvent(out, frame, "game", "VUvovEV", true, event);
        sendRaw(out);
    }

    // Opens "game" and "VUvovEV" and subscribes to every event (to none when
    // `subscribe` is false).
    bool open(bool subscribe = true) {
        std::vector<unsigned char> out;
        int frame = 0;
        pack_.PackGetOneApp(out, frame, "game");
        sendRaw(out);
        auto app =
            waitFor([&](const Packet& p) { return p.head.command == 1 && p.head.frame == frame; });
        pack_.PackGetOneShareObject(out, frame, "game", "VUvovEV", true);
        sendRaw(out);
        auto obj =
            waitFor([&](const Packet& p) { return p.head.command == 2 && p.head.frame == frame; });
        // The object counts as opened when element 2 of its first array is 1.
        if (!subscribe) return app && obj && obj->first[2].integer == 1;
        for (const char* e :
             {"OnKUMsg",     "OnKUUp",      "OnKUDown",     "OnLoginFalse", "OnRequest",
              "OnReRequest", "OnDelFriend", "OnKillFriend", "OnOutLineKU",  "OnMedia",
              "OnReMedia",   "OnKillMedia", "OnKUMsgEx",    "OnKUMF",       "OnHaveNewFile",
              "OnFileReady", "OnFileData",  "OnFileOver",   "OnNewVer",     "OnPublicMsg"}) {
            pack_.PackSetXEvent(out, frame, "game", "VUvovEV", true, e);
            sendRaw(out);
        }
        // Only the last subscription's answer is awaited. The earlier command 4 answers stay in
        // queue_, where events() ignores them.
        auto last =
            waitFor([&](const Packet& p) { return p.head.command == 4 && p.head.frame == frame; });
        // The app also has to answer with exactly two elements, the second being 1.
        return app && obj && last && app->first.size() == 2 && app->first[1].integer == 1 &&
               obj->first[2].integer == 1;
    }

    int send(const std::string& function, const Args& args) {
        std::vector<unsigned char> out;
        int frame = 0;
        pack_.PackRunFunc(out, frame, "game", "VUvovEV", true, function, toVarArray(args));
        sendRaw(out);
        // The frame is returned so that a caller can match the answer itself.
        return frame;
    }
    // Calls and waits for the result's first integer (nothing on time-out).
    std::optional<int64_t> call(const std::string& function, const Args& args) {
        int frame = send(function, args);
        auto p =
            waitFor([&](const Packet& q) { return q.head.command == 3 && q.head.frame == frame; });
        // Returns nothing on time-out, on closure, or when the result has no arguments.
        if (!p || p->args.empty()) return std::nullopt;
        return p->args[0].integer;
    }
    std::optional<Packet> event(const std::string& name, int timeoutMs = 5000) {
        // Takes the earliest queued or arriving command 5 packet with this name. Two waits for one
        // name therefore need two arrivals.
        return waitFor([&](const Packet& p) { return p.head.command == 5 && p.name == name; },
                       timeoutMs);
    }
    bool login(const std::string& number, const std::string& password) {
        auto r =
            call("LoginKU", {Value::s(number), Value::s(password), Value::s("PC"), Value::b("\2")});
        // Login succeeds only when the result's first integer is exactly 1.
        return r && *r == 1;
    }
    // Events received so far and not yet taken.
    std::vector<Packet> events(int settleMs = 100) {
        // Reads for settleMs, then takes every queued event (command 5). Results and other packets
        // stay in the queue.
        pump(settleMs);
        std::vector<Packet> out;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->head.command == 5) {
                out.push_back(*it);
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    // True once the server has closed the connection.
    bool closedByServer(int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!closed_ && std::chrono::steady_clock::now() < end) pump(50);
        return closed_;
    }

    template <typename Pred>
    std::optional<Packet> waitFor(Pred pred, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Packets already received are checked before any read, so a match that arrived
            // earlier is returned at once.
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                if (pred(*it)) {
                    Packet p = *it;
                    queue_.erase(it);
                    return p;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || closed_) return std::nullopt;
            // Reads only the first chunk so that each new packet is checked against the predicate
            // as soon as it is decoded.
            pump(static_cast<int>(left.count()), true);
        }
    }

private:
    // Reads what arrives within timeoutMs (returning after the first chunk when asked).
    void pump(int timeoutMs, bool firstChunkOnly = false) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() < 0) return;
            pollfd p{fd_, POLLIN, 0};
            // A poll time-out or poll error returns without marking the connection closed.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
            unsigned char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // A recv of 0 (the peer closed) or an error marks the connection closed for good.
            if (n <= 0) {
                closed_ = true;
                return;
            }
            // rx_ keeps the bytes of an incomplete packet between reads, and the loop decodes
            // every packet completed so far.
            rx_.AddBuffer(buf, static_cast<int>(n));
            _BASE_COM_HEAD head;
            std::vector<XVarArray> arrays;
            bool discarded = false;
            while (rx_.UnPack(head, arrays, discarded)) {
                Packet pk{head, {}, {}, {}};
                if (!arrays.empty()) toArgs(arrays[0], pk.first);
                if (arrays.size() > 1) toArgs(arrays[1], pk.args);
                if (head.command >= 3 && pk.first.size() >= 4) pk.name = pk.first[3].text;
                queue_.push_back(std::move(pk));
                // Cleared so that each decode starts from an empty vector.
                arrays.clear();
            }
            if (firstChunkOnly) return;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    // Separate objects are used for encoding what is sent and for buffering what is received.
    CBasePack pack_;
    CBasePack rx_;
    std::deque<Packet> queue_;
};

}  // namespace zeviserver::test
