/*
 * Connects the session's chat events to the windows. The constructor wires everything: unread
 * counts go to the friend tree and the tray, a chat's earlier lines go to its chat window,
 * arrivals become desktop notices through this object's notifier, and the history index's progress
 * is shown in the search window. The session keeps using that notifier and the window test until
 * the destructor stops the notices, so this object must outlive neither. open() builds one history
 * window, hooks its search, surrounding lines and faces to the session's history index, and on
 * every call refills its contacts and selection.
 */
#include "HistoryWindows.h"

#include <clientcore/session/ClientSession.h>

#include "AssetPaths.h"
#include "ChatSegments.h"
#include "ChatWindow.h"
#include "FriendTreeView.h"
#include "HistoryWindow.h"
#include "MainWindow.h"
#include "TrayIcon.h"

using clientcore::ClientSession;
using clientcore::FriendList;

HistoryWindows::HistoryWindows(ClientSession* session, MainWindow* main, FriendTreeView* tree,
                               ChatWindowOf chatWindow, QObject* parent)
    : QObject(parent),
      session_(session),
      main_(main),
      tree_(tree),
      chatWindow_(std::move(chatWindow)),
      notifier_(new desktopnotify::DesktopNotifier(this)) {
    // The first callback tells the notices whether a chat is already being read. Only a visible,
    // active chat window counts, so an arrival in a hidden or background window still brings a
    // notice. The second callback gives the icon shown with it.
    notices_ = &session_->notifyArrivals(
        *notifier_,
        [this](quint64 chatId) {
            ChatWindow* w = chatWindow_(chatId);
            return w && w->isVisible() && w->isActiveWindow();
        },
        [this](quint64 chatId) { return iconOf(chatId); });

    connect(session_, &ClientSession::unreadChanged, this,
            [this](quint64 chatId, int count, int total) {
                // Tree rows are found by the chat id written as text under ChatIdRole. The tray
                // gets the total passed with the signal.
                tree_->setUnread(FriendList::ChatIdRole, QString::number(chatId), count);
                main_->tray()->setUnread(total);
            });
    connect(session_, &ClientSession::earlierLines, this,
            [this](quint64 chatId, const QList<clientcore::ChatLine>& lines) {
                ChatWindow* w = chatWindow_(chatId);
                // Earlier lines for a chat that has no window are dropped.
                if (!w) return;
                QList<ChatWindow::Line> shown;
                for (const clientcore::ChatLine& l : lines)
                    shown.append({l.header, l.own, segmentsOf(l.parts)});
                w->appendEarlier(shown);
            });
    connect(main_, &MainWindow::historyRequested, this, [this] { open(); });
    auto* history = session_->history();
    connect(history, &clientcore::ChatHistory::progress, this, [this](qint64 done, qint64 total) {
        // The total > 0 test avoids a division by zero. The percentage uses integer division in
        // qint64: done 3 of total 8 gives 300 / 8 = 37.
        if (window_ && total > 0)
            window_->setStatus(QStringLiteral("正在建立聊天记录索引 %1%").arg(done * 100 / total));
    });
    connect(history, &clientcore::ChatHistory::ready, this, [this] {
        if (!window_) return;
        // Clearing the status removes the indexing percentage. refresh then runs the search again
        // over the finished index.
        window_->setStatus({});
        window_->refresh();
    });
}

HistoryWindows::~HistoryWindows() {
    // The session's notices use this object's notifier and window tests.
    session_->stopNotifyingArrivals();
}

QString HistoryWindows::iconOf(quint64 chatId) const {
    const auto info = session_->friends()->findChat(chatId);
    // A chat id that the friend list does not know gets a fixed icon.
    if (!info) return AssetPaths::iconFile(QStringLiteral("zevi.png"));
    // The resting icon index is padded to two digits: index 3 gives "tree03.png".
    return AssetPaths::iconFile(
        QStringLiteral("tree%1.png").arg(FriendList::restingIcon(*info), 2, 10, QLatin1Char('0')));
}

HistoryWindow* HistoryWindows::open(quint64 chatId) {
    // Only one history window exists at a time. WA_DeleteOnClose deletes it when it is closed, the
    // QPointer then reads null, and the next open builds a new window.
    if (!window_) {
        window_ = new HistoryWindow;
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->setSearch([history = session_->history()](const clientcore::HistoryQuery& q) {
            return history->index().search(q);
        });
        window_->setAround([history = session_->history()](qint64 id) {
            // Gives fifteen lines before and fifteen after the given line id.
            return history->index().around(id, 15, 15);
        });
        window_->setFaceImage([this](int code) { return session_->paths().faceImage(code); });
    }
    window_->setAccount(session_->ownAccount());
    // The contacts of the tree, and the group conversations.
    QList<QPair<QString, QString>> contacts;
    FriendList* friends = session_->friends();
    // Walks the top-level rows and the children of each. A row whose AccountRole is empty is
    // skipped, so only rows with an account are listed.
    for (int g = 0; g < friends->rowCount(); ++g) {
        const QModelIndex group = friends->index(g, 0);
        const auto add = [&](const QModelIndex& i) {
            const QString account = i.data(FriendList::AccountRole).toString();
            if (!account.isEmpty()) contacts.append({account, i.data().toString()});
        };
        add(group);
        for (int r = 0; r < friends->rowCount(group); ++r) add(friends->index(r, 0, group));
    }
    // The trailing empty entry is the one setContact selects below for chatId 0, for an unknown
    // chat and for a group chat, since QString() and the empty literal are both empty.
    contacts.append({QString(), QString()});
    window_->setContacts(contacts);
    const auto info = chatId ? friends->findChat(chatId) : std::nullopt;
    window_->setContact(!info ? QString() : info->isGroup ? QStringLiteral("") : info->account);
    if (!session_->history()->isReady())
        window_->setStatus(QStringLiteral("正在建立聊天记录索引…"));
    // Logs changed outside the program, or an index removed, are read in again.
    session_->history()->refresh();
    window_->refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_;
}
