/*
 * Recorder is the handler object the engine calls back. Each callback goes through record, which
 * appends a Delivery under the mutex and wakes waitFor, so a test thread can block until enough
 * deliveries arrive and then take a copy. OnEvent also counts how many event handlers are running
 * at once and keeps the peak. It runs beforeEvent first, so a test can stall a handler.
 * Engine::open connects the fixture's client to the scripted server on loopback and returns the
 * share-object proxy.
 */
#include "EngineFixture.h"

namespace enginetest {

void Recorder::record(const char* kind, XClientShareObject* proxy, const char* name,
                      XVarArray& args, uintptr_t user) {
    std::lock_guard lock(mutex_);
    // The calling thread's id is stored so tests can tell which thread ran each handler.
    deliveries_.push_back({kind, proxy, name, args, std::this_thread::get_id(), user});
    cv_.notify_all();
}

void Recorder::OnEvent(XClientShareObject* proxy, const char* name, XVarArray& args,
                       uintptr_t user) {
    const int now = ++inside_;
    int seen = maxInside_;
    // Lock-free maximum: a failed compare_exchange reloads seen, and the loop stops once the peak
    // is at least now; two overlapping handlers make now 2 and raise the peak from 1 to 2.
    while (now > seen && !maxInside_.compare_exchange_weak(seen, now)) {
    }
    if (beforeEvent) beforeEvent(name);
    record("event", proxy, name, args, user);
    // Decremented only after record, so the counted window covers both beforeEvent and the
    // recording.
    --inside_;
}

void Recorder::OnResult(XClientShareObject* proxy, const char* name, XVarArray& args,
                        uintptr_t user) {
    record("result", proxy, name, args, user);
}

void Recorder::OnOtherEvent(XClientShareObject* proxy, const char* name, XVarArray& args,
                            uintptr_t user) {
    record("other", proxy, name, args, user);
}

void Recorder::OnDisconnect(XClientShareObject* proxy, const char* name, XVarArray& args,
                            uintptr_t user) {
    record("disconnect", proxy, name, args, user);
}

bool Recorder::waitFor(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and returns true at once if enough deliveries are
    // already in; false means timeoutMs passed first.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return deliveries_.size() >= count; });
}

std::vector<Delivery> Recorder::deliveries() {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

std::size_t Recorder::count() {
    std::lock_guard lock(mutex_);
    return deliveries_.size();
}

XClientShareObject* Engine::open() {
    // A failed connection gives nullptr; a later disconnect reaches the recorder with kind
    // "disconnect".
    if (!ctrl.GetOneAppNet("127.0.0.1", static_cast<unsigned>(server.port()), "game", &recorder,
                           &Recorder::OnDisconnect)) {
        return nullptr;
    }
    return ctrl.GetOneNetShareObject("game", "VUvovEV", false);
}

}  // namespace enginetest
