#pragma once
// What the user sends: plain and rich messages (shown at once in the
// transcript), the picture sender thread that streams a rich message's
// pictures after its head, the pacing of pictures by the account's level,
// animated emoticons, the automatic reply under do-not-disturb, and the
// lines typed while the connection was down, offered again after it is back.
//
// Threads: lives on the window thread; call it there. The picture sender is
// its own thread.

#include <clientcore/chats/ChatLine.h>
#include <clientcore/chats/ChatTranscript.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/common/WorkerQueue.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/session/SessionSwitches.h>

#include <QElapsedTimer>
#include <QObject>
#include <map>
#include <string>
#include <vector>

namespace clientcore {

// One entry of the split input box: text, or the local path of a picture.
struct InputSegment {
    bool picture = false;
    QString value;
};

enum class SendResult { Sent, Empty, TooSoon, NoChat };

class ChatOutbox : public QObject {
    Q_OBJECT
public:
    ChatOutbox(FriendList& friends, ConnectionKeeper& keeper, const SessionSwitches& switches,
               Alerts& alerts, ChatTranscript& transcript, QObject* parent = nullptr);
    ~ChatOutbox() override;

    // Starts and stops the picture sender.
    void start() { pictures_.start(); }
    void stop() { pictures_.stop(); }

    // Sends the split input box: plain when no segment is a picture, else a
    // rich message whose pictures the picture sender streams afterwards.
    SendResult send(quint64 chatId, const QList<InputSegment>& segments);
    // Queues "KUMF" with the URL text for the chat; false for an unknown chat.
    bool sendEmoticon(quint64 chatId, const QString& url);
    // A text received in the chat: while do-not-disturb is on it is answered
    // with the automatic reply (never the automatic reply itself).
    void answerWhileAway(quint64 chatId, const QString& text);
    // A picture may be put into the input box (name and size rules); error
    // holds the text to show otherwise.
    static bool acceptablePicture(const QString& path, QString* error);

    // The connection is back: each chat with messages that could not be
    // sent is reported through unsentMessages.
    void connectionBack();
    // Sends a chat's unsent messages now, or forgets them.
    void resendUnsent(quint64 chatId);
    void discardUnsent(quint64 chatId);
    int unsentCount(quint64 chatId) const;

signals:
    // Messages of a chat that could not be sent while the connection was
    // down; the windows offer to send them again.
    void unsentMessages(quint64 chatId, int count);

private:
    struct PictureJob {
        std::string key;
        std::vector<std::string> names;
        QStringList paths;
        std::string target;
        bool group = false;
    };

    bool sendPlain(quint64 chatId, const QString& text);
    void sendPictures(PictureJob& job);  // the picture sender thread

    FriendList& friends_;
    ConnectionKeeper& keeper_;
    const SessionSwitches& switches_;
    Alerts& alerts_;
    ChatTranscript& transcript_;
    WorkerQueue<PictureJob> pictures_;
    std::map<quint64, QStringList> unsent_;
    QElapsedTimer clock_;
    qint64 lastPictureMs_ = -15000;
};

}  // namespace clientcore
