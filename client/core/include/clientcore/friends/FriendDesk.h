#pragma once
// What the user does to the friend list: delete, delete for ever, move,
// add, and answering the friend requests that arrive.
//
// Threads: lives on the window thread; call it there.

#include <clientcore/chats/ChatBook.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/Records.h>
#include <clientcore/session/SessionSwitches.h>

#include <QObject>
#include <map>
#include <string>

namespace clientcore {

enum class FriendRequestAnswer { Refuse, Accept, AcceptAndAdd };

class FriendDesk : public QObject {
    Q_OBJECT
public:
    FriendDesk(FriendList& friends, ConnectionKeeper& keeper, ChatBook& chats,
               const SessionSwitches& switches, Alerts& alerts, QObject* parent = nullptr);

    QString deleteQuestion(quint64 chatId, bool permanently) const;  // ask Yes/No, caption "提示"
    void deleteFriend(quint64 chatId, bool permanently);             // after Yes
    QString moveCaption(quint64 chatId) const;              // the change-group dialog's text
    void moveFriend(quint64 chatId, const QString& group);  // its "确定"
    void addFriend(const QString& account, const QString& group);
    void answerFriendRequest(const QString& account, FriendRequestAnswer answer);

    // A request arrived ("OnRequest"): refused at once while the switches
    // say so, otherwise kept for the answer and shown (friendRequest).
    void receiveRequest(const MessageRecord& record);

signals:
    void friendRequest(const QString& account, const QString& prompt, bool canAddBack);

private:
    FriendList& friends_;
    ConnectionKeeper& keeper_;
    ChatBook& chats_;
    const SessionSwitches& switches_;
    Alerts& alerts_;
    std::map<QString, std::string> requests_;  // requester -> the request's text (GBK)
};

}  // namespace clientcore
