#pragma once
// The messaging logic of the share object: sessions, login and presence,
// messages (kept for offline accounts), friendships, file and call relay.
// Transport-independent: connections reach it as ClientLink objects, calls as
// decoded argument lists. Thread-safe; one lock guards the session state and
// is never held while waiting for a peer.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <protocol/Calls.h>
#include <protocol/Events.h>

#include "Args.h"
#include "ClientLink.h"
#include "ServerMetrics.h"
#include "mediarelay/CallAuthority.h"

namespace zeviserver {

class LoginQueue;
class Store;
struct StoredMessage;

// One connection as the operator sees it (MessengerOperator.cpp).
struct SessionInfo {
    std::string number;  // empty until logged in
    enum class State { Connected, LoggingIn, Online } state = State::Connected;
    uint32_t address = 0;  // IPv4 in host order; 0 when not IPv4
    int64_t onlineSeconds = 0;
};

class Messenger : public mediarelay::CallAuthority {
public:
    using Reply = std::function<void(const Args& result)>;

    // Password checks run on `logins` (without one: at once, on the caller's
    // thread). `offlinePerSenderLimit` 0: the same as `offlineMessageLimit`.
    Messenger(Store& store, int offlineMessageLimit, LoginQueue* logins = nullptr,
              int offlinePerSenderLimit = 0);
    ~Messenger() override;

    void connected(const std::shared_ptr<ClientLink>& link);
    void disconnected(ClientLink* link);
    // One call of the share object; `reply` receives the result array once,
    // at once or (for "LoginKU") later from another thread.
    void call(ClientLink* link, const std::string& function, const Args& args, const Reply& reply);

    // Operator actions. Texts in UTF-8.
    void publicMessage(const std::string& textUtf8);
    void newVersion(const std::string& versionUtf8, const std::string& downloadUrl);
    void dropConnection(const std::string& number);
    // Every connection, logged in or not, ordered by account number.
    std::vector<SessionInfo> sessions() const;
    // Ends the account's session (its unconfirmed messages go back to the
    // offline store); false when it is not online.
    bool endSession(const std::string& number);
    bool isOnline(const std::string& number) const;
    // True while an account is logged in on this connection.
    bool loggedIn(ClientLink* link) const;
    // True while the connection's login waits for its password check.
    bool loggingIn(ClientLink* link) const;
    // Keeps the cached view of a logged-in owner in step with the store.
    void friendAdded(const std::string& owner, const std::string& friendNumber,
                     const std::string& groupUtf8);
    void pointsChanged(const std::string& number, int points);

    // What /metrics reports of the messenger's work.
    ServerMetrics& metrics() { return metrics_; }

    // mediarelay::CallAuthority
    bool callAccepted(const std::string& a, const std::string& b) const override;
    std::optional<uint32_t> sessionAddress(const std::string& account) const override;

private:
    // A message written to a client and not yet known to have reached it.
    struct Unconfirmed {
        uint64_t mark = 0;            // the link's queued bytes once the message was queued
        int64_t storedId = 0;         // its place in the offline store; 0 for one sent online
        const char* event = nullptr;  // for one sent online
        uint64_t keptAt = 0;          // for one sent online: where its copy starts in `kept`
    };
    struct Session {
        std::shared_ptr<ClientLink> link;
        std::string number;  // empty until logged in
        bool loggingIn = false;
        std::string nicknameGbk;
        std::string loginType;
        int points = 0;
        std::chrono::steady_clock::time_point loginAt;
        std::map<std::string, std::string> friends;  // number -> group (GBK)
        std::set<std::string> blocked;               // accounts this one blocked
        // Messages sent to this session in order, kept until the client's
        // later traffic shows its connection took them (see confirmDelivered).
        std::deque<Unconfirmed> unconfirmed;
        // Copies of the messages sent online in `unconfirmed`, one after the
        // other in one buffer (no allocation per message); `keptBase` is the
        // position of its first byte counted from the session's start.
        std::string kept;
        uint64_t keptBase = 0;
        std::chrono::steady_clock::time_point confirmedAt{};
    };
    // A busy client's calls ask its system what it acknowledged at most this
    // often, or once this many messages wait (the keep-alive always asks).
    static constexpr std::chrono::milliseconds kConfirmEvery{1000};
    static constexpr size_t kConfirmAtLength = 32;
    struct CallState {
        std::string caller, callee, kind;
        bool accepted = false;
        int unanswered = 0;  // offers of the caller the callee has not answered yet
    };
    using Handler = void (Messenger::*)(Session&, const Args&, Args&);
    // The messenger's lock. Events are queued on their links while it is held
    // and sent once it is released, so no thread waits for the lock while
    // another one is inside a system call.
    class Lock {
    public:
        explicit Lock(std::mutex& m) : lock_(m) {}
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::unique_lock<std::mutex> lock_;
    };
    static bool emit(const std::shared_ptr<ClientLink>& link, const char* event, const Args& args);

    static const std::map<std::string, std::pair<const char*, Handler>>& handlers();

    // login and presence (MessengerSession.cpp)
    void login(ClientLink* link, const Args& args, const Reply& reply);
    // False when the password was wrong (the login queue slows those down).
    bool finishLogin(const std::shared_ptr<ClientLink>& link, const std::string& number,
                     const std::string& password, const std::string& loginType, const Reply& reply);
    void refuseLogin(const std::shared_ptr<ClientLink>& link, const std::string& number);
    void onKeepAlive(Session&, const Args&, Args&);
    void onDownNet(Session&, const Args&, Args&);
    void logout(Session& s, bool announce);
    void announcePresence(Session& s);
    void deliverOffline(Session& s);
    void deliverRequests(Session& s);
    Session* online(const std::string& number);
    Args presenceArgs(const Session& s, const std::string& groupGbk) const;
    // The icon set a client shows for an account: 1 picks the images of this
    // client's own kind "PC" (also used while the kind is unknown, "NULL"),
    // 0 those of other kinds.
    int variant(const std::string& loginType) const {
        return loginType == "PC" || loginType == "NULL" ? 1 : 0;
    }

    // messages (MessengerMessages.cpp)
    void onMessage(Session&, const Args&, Args&, const char* event);
    void onKUMsg(Session& s, const Args& a, Args& r) {
        onMessage(s, a, r, protocol::event::kMessage);
    }
    void onKUMsgEx(Session& s, const Args& a, Args& r) {
        onMessage(s, a, r, protocol::event::kRichMessage);
    }
    void onKUMF(Session& s, const Args& a, Args& r) {
        onMessage(s, a, r, protocol::event::kEmoticon);
    }
    bool deliverMessage(const std::string& recipient, const char* event, const Args& eventArgs,
                        const Session& from);
    bool storeMessage(const std::string& recipient, const char* event, const Args& eventArgs);
    bool storeMessage(const std::string& recipient, const StoredMessage& m);
    void noteTraffic(Session& s, const std::string& function);
    void confirmDelivered(Session& s, uint64_t acknowledged);
    void returnUndelivered(Session& s);

    // friendships (MessengerFriends.cpp)
    void onRequestFriend(Session&, const Args&, Args&);
    void onReRequestFriend(Session&, const Args&, Args&);
    void onDelFriend(Session&, const Args&, Args&);
    void onKillFriend(Session&, const Args&, Args&);
    void onSetFriendZhu(Session&, const Args&, Args&);

    // files and calls (MessengerRelay.cpp)
    void onTalkSendFile(Session&, const Args&, Args&);
    void onRetTalkSendFile(Session&, const Args&, Args&);
    void onTranseFileData(Session&, const Args&, Args&);
    void onTranseFileOver(Session&, const Args&, Args&);
    void onKUMedia(Session&, const Args&, Args&);
    void onREKUMedia(Session&, const Args&, Args&);
    void onKillMedia(Session&, const Args&, Args&);
    void forgetTransfersAndCalls(const std::string& number);
    static std::pair<std::string, std::string> callKey(const std::string& a, const std::string& b);

    Store& store_;
    ServerMetrics metrics_;
    const int offlineLimit_;
    const int offlinePerSenderLimit_;
    LoginQueue* logins_;

    mutable std::mutex mutex_;
    std::unordered_map<ClientLink*, Session> sessions_;
    std::unordered_map<std::string, ClientLink*> online_;  // number -> link
    // file offers: (sender, receiver, path) -> accepted, and when last used
    struct Offer {
        bool accepted = false;
        uint64_t used = 0;
    };
    std::map<std::tuple<std::string, std::string, std::string>, Offer> offers_;
    uint64_t offerClock_ = 0;
    // calls keyed by the ordered pair of accounts
    std::map<std::pair<std::string, std::string>, CallState> calls_;
};

}  // namespace zeviserver
