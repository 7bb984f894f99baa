/*
 * Simulates many clients against a server on a loopback port, all driven by one asio io_context on
 * the calling thread. Each Client connects, sends its setup and login packets through a queue that
 * keeps one write outstanding, and cuts replies into packets that handle turns into login,
 * keep-alive and message events. The constructor pairs clients, and each message carries its send
 * time, so the receiver records delivery latency into the shared stats_. The public methods each
 * run io_ for a bounded time. start is called only from loginAll, so the measuring methods rely on
 * loginAll having run first.
 */
#include "LoadGenerator.h"

#include <varpack/CBasePack.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace zevibench {

namespace {
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr const char* kApp = "game";
constexpr const char* kObject = "VUvovEV";
}  // namespace

struct LoadGenerator::Client {
    Client(asio::io_context& io, LoadGenerator& owner, std::string n)
        : socket(io), gen(owner), number(std::move(n)) {}

    asio::ip::tcp::socket socket;
    LoadGenerator& gen;
    std::string number;
    // Set by the constructor's pairing. It stays null for the last client of an odd count, and
    // that client then never sends messages.
    Client* peer = nullptr;
    CBasePack pack;  // builds requests
    CBasePack rx;    // cuts received packets
    std::array<unsigned char, 32768> readBuffer{};
    // pending collects queued packets while inflight is being written. async_write needs inflight
    // unchanged until it completes, so at most one write is outstanding.
    std::vector<unsigned char> pending, inflight;
    bool writing = false;
    bool loggedIn = false;
    bool alive = true;
    bool cut = false;        // the connection ended after it was up
    int64_t lastCallNs = 0;  // when the last request was queued, or the login completed
    int64_t endedNs = 0;     // when the connection ended
    // Frame of the counted keep-alive still awaiting its answer, or zero when none is outstanding.
    int keepAliveFrame = 0;
    int keepAliveMissed = 0;
    std::vector<unsigned char> scratch;

    void queue(const std::vector<unsigned char>& packet) {
        lastCallNs = nowNs();
        pending.insert(pending.end(), packet.begin(), packet.end());
        if (!writing) flush();
    }
    // Swaps the queued bytes into inflight and writes them. The completion handler calls flush
    // again, so packets queued in the meantime go out next, and writing drops to false once
    // pending is empty.
    void flush() {
        if (pending.empty() || !alive) {
            writing = false;
            return;
        }
        writing = true;
        inflight.swap(pending);
        pending.clear();
        asio::async_write(socket, asio::buffer(inflight), [this](std::error_code ec, size_t) {
            if (ec) {
                ended();
                return;
            }
            flush();
        });
    }
    void call(const char* function, const XVarArray& args) {
        int frame = 0;
        pack.PackRunFunc(scratch, frame, kApp, kObject, true, function, args);
        queue(scratch);
    }
    // The payload is the peer's number, a zero, and the 8-byte send time in this machine's byte
    // order, which handle copies back out.
    void sendMessage() {
        if (!peer) return;
        XVarArray a;
        a.WriteStr(peer->number);
        a.WriteInt(0);
        int64_t t = nowNs();
        a.WriteBytes(&t, sizeof t);
        call("KUMsg", a);
    }
    void ended() {
        if (!alive) return;
        alive = false;
        cut = true;
        endedNs = nowNs();
    }
    // `counted`: part of the measured round (its answers are checked).
    void keepAlive(bool counted = true) {
        XVarArray a;
        a.WriteInt(0);
        int frame = 0;
        pack.PackRunFunc(scratch, frame, kApp, kObject, true, "H", a);
        if (counted) {
            // The previous counted keep-alive counts as missed if it is still unanswered: three
            // rounds with no answers leave missed at 2 and the third frame pending.
            if (keepAliveFrame != 0) ++keepAliveMissed;  // the previous one was never answered
            keepAliveFrame = frame;
        }
        queue(scratch);
    }
    // After connecting, queues the application, the object, two event subscriptions and the login,
    // which go out in that order. Reading starts only after that.
    void start(uint16_t port, const std::string& password) {
        socket.async_connect({asio::ip::make_address("127.0.0.1"), port},
                             [this, password](std::error_code ec) {
                                 if (ec) {
                                     alive = false;
                                     return;
                                 }
                                 socket.set_option(asio::ip::tcp::no_delay(true));
                                 int frame = 0;
                                 pack.PackGetOneApp(scratch, frame, kApp);
                                 queue(scratch);
                                 pack.PackGetOneShareObject(scratch, frame, kApp, kObject, true);
                                 queue(scratch);
                                 for (const char* e : {"OnKUUp", "OnKUMsg"}) {
                                     pack.PackSetXEvent(scratch, frame, kApp, kObject, true, e);
                                     queue(scratch);
                                 }
                                 XVarArray login;
                                 login.WriteStr(number);
                                 login.WriteStr(password);
                                 login.WriteStr("PC");
                                 unsigned char kind = 2;
                                 login.WriteBytes(&kind, 1);
                                 call("LoginKU", login);
                                 read();
                             });
    }
    void read() {
        socket.async_read_some(asio::buffer(readBuffer), [this](std::error_code ec, size_t n) {
            if (ec) {
                ended();
                return;
            }
            // Received bytes accumulate in rx. The loop handles every complete packet, and a
            // partial one waits for the next read.
            rx.AddBuffer(readBuffer.data(), static_cast<int>(n));
            _BASE_COM_HEAD head;
            std::vector<XVarArray> arrays;
            bool discarded = false;
            while (rx.UnPack(head, arrays, discarded)) {
                handle(head, arrays);
                arrays.clear();
            }
            read();
        });
    }
    void handle(const _BASE_COM_HEAD& head, std::vector<XVarArray>& arrays) {
        // A command-3 packet carrying the pending keep-alive's frame and two arrays clears the
        // frame only if its result integer is 1.
        if (head.command == 3 && head.frame == keepAliveFrame && arrays.size() == 2) {
            int32_t ok = 0;
            arrays[1].SetRealPosBegin();
            if (arrays[1].ReadInt(ok) && ok == 1) keepAliveFrame = 0;
            return;
        }
        if (head.command != 5 || arrays.size() < 2) return;
        std::string event;
        arrays[0].SetOrderElementPos(3);
        arrays[0].ReadStr(event);
        if (event == "OnKUUp") {
            std::string who;
            arrays[1].SetRealPosBegin();
            if (arrays[1].ReadStr(who) && who == number) {
                loggedIn = true;
                lastCallNs = nowNs();
            }
        } else if (event == "OnKUMsg") {
            std::vector<unsigned char> body;
            if (!arrays[1].SetOrderElementPos(6) || !arrays[1].ReadBytes(body) || body.size() != 8)
                return;
            int64_t sent;
            std::memcpy(&sent, body.data(), sizeof sent);
            LoadStats& s = gen.stats_;
            ++s.delivered;
            // Only every eighth delivery is sampled: deliveries 8, 16, 24 and so on each add a
            // latency.
            if ((s.delivered & 7) == 0) s.latenciesNs.push_back(nowNs() - sent);
            // With echo on, each delivery sends a new message back to the paired sender, so the
            // number of messages in flight stays constant.
            if (gen.echo_) sendMessage();
        }
    }
};

// Pairs neighbours: clients 0 and 1, then 2 and 3. With five numbers, client 4 stays without a
// peer.
LoadGenerator::LoadGenerator(uint16_t port, std::vector<std::string> numbers, std::string password)
    : port_(port), password_(std::move(password)) {
    for (auto& n : numbers) clients_.push_back(std::make_unique<Client>(io_, *this, std::move(n)));
    for (size_t k = 0; k + 1 < clients_.size(); k += 2) {
        clients_[k]->peer = clients_[k + 1].get();
        clients_[k + 1]->peer = clients_[k].get();
    }
}

// Closing aborts outstanding operations. restart and poll then run their handlers now, while the
// Client objects they capture still exist.
LoadGenerator::~LoadGenerator() {
    for (auto& c : clients_) {
        std::error_code ec;
        c->socket.close(ec);
    }
    io_.restart();
    io_.poll();
}

void LoadGenerator::runFor(std::chrono::milliseconds duration) {
    io_.restart();
    io_.run_for(duration);
}

// Starts up to 200 clients per 20 ms round, so 10,000 clients take 50 rounds, about a second.
// Returns true once all are logged in. Returns false early once every client has started and each
// is either logged in or dead, and false at the time limit.
bool LoadGenerator::loginAll(std::chrono::seconds limit, std::chrono::milliseconds keepAliveEvery) {
    // Connect in batches so the listen queue is not flooded.
    size_t started = 0;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto end = now() + limit;
    auto nextKeepAlive = now() + keepAliveEvery;
    while (now() < end) {
        for (size_t k = 0; k < 200 && started < clients_.size(); ++k)
            clients_[started++]->start(port_, password_);
        runFor(std::chrono::milliseconds(20));
        size_t in = 0, lost = 0;
        for (auto& c : clients_) {
            in += c->loggedIn ? 1 : 0;
            lost += !c->loggedIn && !c->alive ? 1 : 0;  // its connection ended first
        }
        if (in == clients_.size()) return true;
        if (started == clients_.size() && in + lost == clients_.size()) return false;
        // Logged-in clients get uncounted keep-alives while the rest are still logging in.
        if (keepAliveEvery.count() > 0 && now() >= nextKeepAlive) {
            for (auto& c : clients_)
                if (c->loggedIn && c->alive) c->keepAlive(false);
            nextKeepAlive = now() + keepAliveEvery;
        }
    }
    return false;
}

LoadStats LoadGenerator::pingPong(int window, std::chrono::milliseconds duration) {
    stats_ = {};
    echo_ = true;
    for (auto& c : clients_)
        for (int k = 0; k < window; ++k) c->sendMessage();
    runFor(duration);
    echo_ = false;
    LoadStats out = std::move(stats_);
    // Late messages arrive with echo off and land in stats_, which is then reset, so they are not
    // counted.
    runFor(std::chrono::milliseconds(200));  // let the messages in flight arrive
    stats_ = {};
    return out;
}

// Sends by catch-up: due is elapsed seconds times perSecond. At 10.25 ms with 2000 per second, due
// is 20, and sends go round-robin over the clients until sent reaches it.
LoadStats LoadGenerator::paced(int perSecond, std::chrono::milliseconds duration) {
    stats_ = {};
    echo_ = false;
    // A timer every 500 us sends what is due by then; the thread sleeps in
    // between, leaving the processor to the server.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    uint64_t sent = 0;
    size_t next = 0;
    asio::steady_timer timer(io_);
    std::function<void()> tick = [&] {
        auto now = std::chrono::steady_clock::now();
        auto due =
            static_cast<uint64_t>(std::chrono::duration<double>(now - start).count() * perSecond);
        for (; sent < due; ++sent) {
            clients_[next]->sendMessage();
            next = (next + 1) % clients_.size();
        }
        if (now >= end) return;
        timer.expires_after(std::chrono::microseconds(500));
        timer.async_wait([&](std::error_code ec) {
            if (!ec) tick();
        });
    };
    io_.restart();
    tick();
    io_.run_for(duration + std::chrono::milliseconds(300));
    return std::move(stats_);
}

// Each round queues one counted keep-alive per live client and then runs io_ for interval. An
// answer therefore has one interval to arrive before the next round counts it as missed.
SessionCount LoadGenerator::keepAlive(std::chrono::milliseconds interval,
                                      std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        for (auto& c : clients_)
            if (c->alive) c->keepAlive();
        runFor(interval);
    }
    SessionCount count;
    std::vector<double> silences;
    for (auto& c : clients_) {
        // A dead client counts as cut. Its silence, from its last queued request or login to the
        // end, is recorded only if it had connected, so failed connects add no silence.
        if (!c->alive) {
            ++count.cut;
            if (c->cut) silences.push_back(static_cast<double>(c->endedNs - c->lastCallNs) / 1e9);
        } else if (c->keepAliveFrame != 0 || c->keepAliveMissed != 0) {
            ++count.late;
        } else {
            ++count.held;
        }
    }
    if (!silences.empty()) {
        auto middle = silences.begin() + static_cast<long>(silences.size() / 2);
        std::nth_element(silences.begin(), middle, silences.end());
        count.medianSilenceBeforeCutS = *middle;
    }
    return count;
}

}  // namespace zevibench
