#pragma once
// Which arrivals become desktop notifications: a message, a rich message,
// an emoticon, a file offer or a call request whose chat window is not the
// active window, unless do-not-disturb is on or the setting turns them off.
// Clicking a notification opens the chat.
//
// Threads: the session's thread.

#include <clientcore/common/Notifier.h>
#include <clientcore/session/ClientSession.h>

#include <QObject>
#include <functional>

namespace clientcore {

class ArrivalNotices : public QObject {
    Q_OBJECT
public:
    // chatActive tells whether a chat's window is the active window; icon
    // gives the image file shown for a chat's sender (may return empty).
    using ChatTest = std::function<bool(quint64 chatId)>;
    using IconOf = std::function<QString(quint64 chatId)>;
    ArrivalNotices(ClientSession& session, Notifier& notifier, ChatTest chatActive,
                   IconOf icon = {}, QObject* parent = nullptr);

    // The first line of a message text, cut to a readable length.
    static QString firstLine(const QString& text);

signals:
    // A notification was clicked and its chat opened.
    void chatOpened(quint64 chatId);

private:
    void arrived(quint64 chatId, const QString& sender, const QString& text);
    void fromAccount(const QString& account, const QString& text);

    ClientSession& session_;
    Notifier& notifier_;
    ChatTest chatActive_;
    IconOf icon_;
};

}  // namespace clientcore
