#pragma once
// What each chat shows and keeps: its lines (shown at once once the chat's
// window exists, otherwise waiting for it and kept in the history index over
// a restart), the conversation log and the history index fed with every
// logged line, the earlier lines of a new window, and the waiting lines of
// earlier runs brought back after the login. A chat is named by its
// FriendList::ChatIdRole.
//
// Threads: lives on the window thread; every signal is emitted there and
// every method is called there.

#include <clientcore/chats/ChatLine.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/ChatHistory.h>
#include <clientcore/history/ConversationLog.h>
#include <clientcore/link/ConnectionKeeper.h>

#include <QDateTime>
#include <QObject>
#include <map>
#include <set>
#include <vector>

namespace clientcore {

class ChatTranscript : public QObject {
    Q_OBJECT
public:
    ChatTranscript(const ClientPaths& paths, FriendList& friends, const ConnectionKeeper& keeper,
                   QObject* parent = nullptr);

    // Logged lines go into the history index too; lines waiting for their
    // window are kept there over a restart and come back from it.
    void setHistory(ChatHistory* history);

    // Creates a chat (hidden) and shows what waited for it.
    void ensureCreated(quint64 chatId);
    // The chat's window was opened and shown.
    void markShown(quint64 chatId);
    // The window of a created chat was hidden or shown again by the user.
    void setVisible(quint64 chatId, bool visible);
    bool visible(quint64 chatId) const;

    // A line in a chat, logged; it waits when the chat's window does not exist yet.
    void showLine(quint64 chatId, const QString& name, const QList<MessagePart>& parts,
                  const QByteArray& logBody, bool own, const QDateTime& time);
    // A text line with its face codes; rawGbk: the text as received, logged
    // byte for byte. Empty lines are not shown.
    void showPlain(quint64 chatId, const QString& name, const QString& text, bool own,
                   const QByteArray& rawGbk = {});
    // A line of the client's own that is shown and not logged (the mark of
    // a message that could not be sent).
    void showMark(quint64 chatId, const QString& header);
    // The parts of a text with face codes.
    QList<MessagePart> faceParts(const QString& text) const;
    // A picture of a rich line: its part as shown, and "{path}" in the logged body.
    static void addPicture(const QString& path, QList<MessagePart>* parts, QByteArray* logBody);

    // Asks the windows to open the chat's log file when it exists.
    void openLog(quint64 chatId);

signals:
    void chatCreated(quint64 chatId, const QString& title);
    void chatLine(quint64 chatId, const clientcore::ChatLine& line);
    void openFileRequested(const QString& path);
    // Lines of this conversation from earlier runs, shown before the new
    // ones when a chat window is created (oldest first).
    void earlierLines(quint64 chatId, const QList<clientcore::ChatLine>& lines);
    // A line of an earlier run that had waited for its window came back;
    // pendingText names the chat on the pending list.
    void waitingRestored(quint64 chatId, const QString& pendingText);

private:
    struct WaitingLine {
        QString name;
        QList<MessagePart> parts;
        QByteArray logBody;
        bool own = false;
        QDateTime time;
        qint64 stored = 0;  // its row in the history index
    };
    struct Chat {
        bool created = false;
        bool visible = false;
        std::vector<WaitingLine> waiting;
    };

    void restoreWaiting(const QList<StoredWaiting>& waiting);
    void showEarlierLines(quint64 chatId);
    StoredWaiting waitingRecord(const FriendInfo& chat, const QString& name, const QDateTime& time,
                                const QByteArray& logBody) const;
    static HistoryMessage historyMessage(const QString& name, const QDateTime& time,
                                         const QByteArray& logBody, bool own);

    const ClientPaths& paths_;
    FriendList& friends_;
    const ConnectionKeeper& keeper_;
    ConversationLog log_;
    std::map<quint64, Chat> chats_;
    ChatHistory* history_ = nullptr;
    // Waiting messages this run stored in the index: the restore after the
    // login brings back only those of earlier runs, also when it read the
    // index after one of these was stored.
    std::set<qint64> keptThisRun_;
};

}  // namespace clientcore
