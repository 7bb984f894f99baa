#pragma once
// Voice and video calls of one session: offers, answers and hang-ups through
// the messaging server, the busy rule, the texts shown to the user and the
// button texts that carry the call state. The media themselves are carried by
// the process's media engine, reached through CallMedia. The media path
// (relay socket, codecs, capture and playback devices) starts once, at the
// first call the user makes or is offered, not at login: a session that never
// calls never opens a device.
//
// Threads: lives on the session's thread; every method and signal runs there.

#include <clientcore/session/ClientSession.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

namespace clientcore {

// The media engine's exports as the call control uses them.
class CallMedia {
public:
    static constexpr int kVoiceSession = 12;
    static constexpr int kVideoSession = 24;

    virtual ~CallMedia() = default;
    virtual bool initMediaNet(int relayPort, const QString& relayAddress) = 0;
    virtual void askMedia(int sessionKind, const QString& ownAccount,
                          const QString& peerAccount) = 0;
    virtual void centerNetVideo() = 0;
    virtual void showNetVideo() = 0;
    // Ends the media path; the call's video window closes with it.
    virtual void closeMedia() = 0;
    // Devices by name (empty: the system's default) and the echo canceller,
    // from now on.
    virtual void useDevices(const QString& microphone, const QString& speaker,
                            const QString& camera, bool echoCancellation) = 0;
};

// The questions and notices of calls, shown without blocking the program.
class CallPrompts {
public:
    virtual ~CallPrompts() = default;
    // A Yes/No question captioned "提示" with a question icon. `answer` is
    // called once with the user's choice, unless withdraw() closes the
    // question first.
    virtual void ask(const QString& text, std::function<void(bool yes)> answer) = 0;
    // Closes the open question without an answer.
    virtual void withdraw() = 0;
    // A notice captioned "提示" with an exclamation icon; okCancel: OK and
    // Cancel buttons instead of OK alone.
    virtual void notify(const QString& text, bool okCancel) = 0;
};

enum class CallKind { Voice, Video };

class CallControl : public QObject {
    Q_OBJECT
public:
    static const QString kVoiceIdle;     // "语 音 聊 天"
    static const QString kVoiceTalking;  // "断 开 语 聊"
    static const QString kVideoIdle;     // "视频聊天"
    static const QString kVideoTalking;  // "断开视聊"

    // What the client is doing about calls, for windows and tests.
    enum class Phase { Idle, Offered, Asked, Talking };

    CallControl(ClientSession* session, CallMedia* media, CallPrompts* prompts,
                QObject* parent = nullptr);
    ~CallControl() override;

    // The chat window's "语 音 聊 天" / "视频聊天" buttons and "显示视频".
    void pressVoice(quint64 chatId);
    void pressVideo(quint64 chatId);
    void showVideo();

    // Ends the running call (hang-up, or a refusal of the offer being asked
    // about) and withdraws the client's own open offers. True when something
    // was ended, so the caller can give the hang-up time to leave.
    bool endCurrentCall();

    QString voiceText(quint64 chatId) const;
    QString videoText(quint64 chatId) const;
    Phase phase() const;
    // The other party of the call being asked about or running, else empty.
    QString peer() const;

signals:
    // The call buttons of a chat window read these texts now.
    void buttonsChanged(quint64 chatId, const QString& voiceText, const QString& videoText);
    // The program is idle again (no call, no question, no open offer).
    void idle();

private:
    struct Call {
        QString account;
        QString name;
        CallKind kind = CallKind::Voice;
        quint64 chatId = 0;
    };
    struct Buttons {
        QString voice;
        QString video;
    };

    void onMediaEvent(const QString& event, const QString& account, const QString& name,
                      const QString& kind, int accepted);
    void onOffer(const QString& account, const QString& name, CallKind kind,
                 const QString& kindText);
    void onAnswer(const QString& account, const QString& name, CallKind kind, bool accepted);
    void onHangUp(const QString& account, const QString& name, const QString& kindText);
    void answerOffer(bool yes);
    void startMedia();
    void startTalking(const Call& call);
    void hangUp(CallKind kind, quint64 chatId, const QString& account);
    void contactOffline(const QString& account);
    void checkTimeouts();
    void setButtons(quint64 chatId, std::optional<QString> voice, std::optional<QString> video);
    void call(const char* name, const QString& account, const QString& kindText,
              std::optional<int> flag = {});
    void checkIdle();
    QString accountOf(quint64 chatId) const;

    ClientSession* session_;
    CallMedia* media_;
    CallPrompts* prompts_;
    bool mediaStarted_ = false;
    std::optional<Call> asked_;    // the offer the user is asked about
    std::optional<Call> talking_;  // the running call
    // Offers sent and not answered yet: account -> kind text and when.
    struct Offer {
        QString kindText;
        QElapsedTimer sent;
    };
    std::map<QString, Offer> offers_;
    QElapsedTimer askedSince_;
    QTimer timeouts_;
    std::map<quint64, Buttons> buttons_;
};

}  // namespace clientcore
