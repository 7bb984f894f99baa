#pragma once
// What the call control needs from the rest of the client, as narrow
// interfaces: the session side (server calls, contacts, switches), the media
// engine that carries a call's sound and pictures, and the user's answers.
// A test or a headless peer hands in small stand-ins for any of them.

#include <varpack/XVarArray.h>

#include <QString>
#include <QtGlobal>
#include <functional>
#include <string>

namespace clientcore {

enum class CallKind { Voice, Video };

// The session as the call control sees it. Called on the session's thread.
class CallHost {
public:
    virtual ~CallHost() = default;
    // QueueServerCall.
    virtual bool queueServerCall(const std::string& name, const XVarArray& args) = 0;
    virtual QString ownAccount() const = 0;
    virtual bool doNotDisturb() const = 0;
    // The chat of an account's entry in the friend list (0: none), and the
    // account of a chat (empty: none, or a group).
    virtual quint64 chatOfAccount(const QString& account) const = 0;
    virtual QString accountOfChat(quint64 chatId) const = 0;
    // Shows the chat's window.
    virtual void openChat(quint64 chatId) = 0;
};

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

}  // namespace clientcore
