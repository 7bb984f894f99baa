#pragma once
// Voice and video calls of one session: the server's call events, offers,
// answers and hang-ups, the busy rule, the texts shown to the user and the
// call buttons of each chat. The whole state of calls lives here, on one
// thread. The media themselves are carried by the process's media engine,
// reached through CallMedia. The media path (relay socket, codecs, capture and
// playback devices) starts once, at the first call the user makes or is
// offered, not at login: a session that never calls never opens a device.
//
// Threads: lives on the session's thread; every method and signal runs there.
// The event handlers registered by listen() run on the connection's event
// thread: they decode the arguments once and post the call event here.

#include <clientcore/calls/CallPorts.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <optional>

namespace clientcore {

class ClientSettings;
class EventTable;

class CallControl : public QObject {
    Q_OBJECT
public:
    static const QString kVoiceIdle;     // "语 音 聊 天"
    static const QString kVoiceTalking;  // "断 开 语 聊"
    static const QString kVideoIdle;     // "视频聊天"
    static const QString kVideoTalking;  // "断开视聊"

    // What the client is doing about calls, for windows and tests.
    enum class Phase { Idle, Offered, Asked, Talking };

    CallControl(CallHost& host, const ClientSettings& settings, QObject* parent = nullptr);
    ~CallControl() override;

    // Registers the handlers of "OnMedia", "OnReMedia" and "OnKillMedia".
    void listen(EventTable& events);
    // The media engine and the questions (the windows', or a headless
    // peer's). Until both are there, offers stay unanswered and no call starts.
    void attach(CallMedia* media, CallPrompts* prompts);

    // The chat window's "语 音 聊 天" / "视频聊天" buttons and "显示视频".
    void pressVoice(quint64 chatId);
    void pressVideo(quint64 chatId);
    void showVideo();

    // Ends the running call (hang-up, or a refusal of the offer being asked
    // about) and withdraws the client's own open offers. True when something
    // was ended, so the caller can give the hang-up time to leave.
    bool endCurrentCall();
    // A contact went offline: its call or offers end.
    void contactWentOffline(const QString& account);

    QString voiceText(quint64 chatId) const;
    QString videoText(quint64 chatId) const;
    Phase phase() const;
    // The other party of the call being asked about or running, else empty.
    QString peer() const;

    // The call events as the server sends them, already decoded (the
    // handlers registered by listen() post them here).
    void offerReceived(const QString& account, const QString& name, const QString& kindText);
    void answerReceived(const QString& account, const QString& name, const QString& kindText,
                        bool accepted);
    void hangUpReceived(const QString& account, const QString& name, const QString& kindText);

signals:
    // The call buttons of a chat window read these texts now.
    void buttonsChanged(quint64 chatId, const QString& voiceText, const QString& videoText);
    // The program is idle again (no call, no question, no open offer).
    void idle();
    // Each call event once it has been handled: an offer (asked about, or
    // refused when busy or under do-not-disturb), the answer to an offer and
    // the peer's hang-up.
    void callOffered(const QString& account, clientcore::CallKind kind);
    void callAnswered(const QString& account, clientcore::CallKind kind, bool accepted);
    void callHungUp(const QString& account, clientcore::CallKind kind);

private:
    struct Call {
        QString account;
        QString name;
        CallKind kind = CallKind::Voice;
        quint64 chatId = 0;
    };

    void press(CallKind kind, quint64 chatId);
    void answerOffer(bool yes);
    void startMedia();
    void startTalking(const Call& call);
    void hangUp(CallKind kind, quint64 chatId, const QString& account);
    void checkTimeouts();
    // The chat's buttons show a running call of this kind, or none.
    void showCall(quint64 chatId, std::optional<CallKind> kind);
    void call(const char* name, const QString& account, CallKind kind,
              std::optional<int> flag = {});
    void checkIdle();

    CallHost& host_;
    const ClientSettings& settings_;
    CallMedia* media_ = nullptr;
    CallPrompts* prompts_ = nullptr;
    bool mediaStarted_ = false;
    std::optional<Call> asked_;    // the offer the user is asked about
    std::optional<Call> talking_;  // the running call
    // Offers sent and not answered yet: account -> kind and when.
    struct Offer {
        CallKind kind;
        QElapsedTimer sent;
    };
    std::map<QString, Offer> offers_;
    QElapsedTimer askedSince_;
    QTimer timeouts_;
    // The chats whose buttons show a running call, and its kind.
    std::map<quint64, CallKind> shown_;
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::CallKind)
