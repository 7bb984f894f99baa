#pragma once

#include <clientcore/ClientSession.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class ChatWindow;
class ChangeGroupDialog;
class DirectoryWindows;
class UpdateNotice;
class FriendTreeView;
class LoginProgressDialog;
class MainWindow;
class QMessageBox;
class QSoundEffect;

// The windows of one session: shows what the session decides and hands the
// user's actions back to it. The session owns every decision (state, texts,
// sounds, pending list); this class owns the widgets.
class ClientWindows : public QObject {
    Q_OBJECT
public:
    explicit ClientWindows(clientcore::ClientSession* session, QObject* parent = nullptr);
    ~ClientWindows() override;

    MainWindow* mainWindow() const { return main_; }
    FriendTreeView* tree() const { return tree_; }
    LoginProgressDialog* progress() const { return progress_; }
    DirectoryWindows* directory() const { return directory_; }
    UpdateNotice* updates() const { return updates_; }
    ChatWindow* chat(quint64 chatId) const { return chats_.value(chatId); }
    // Every chat window created so far, by chat id.
    const QHash<quint64, ChatWindow*>& chats() const { return chats_; }
    // When set, the login dialog is answered by this function instead of being
    // shown (tests and the screenshot tool log in without typing).
    using LoginAnswer =
        std::function<bool(const QStringList& accounts, QString* account, QString* password)>;
    void setLoginAnswer(LoginAnswer answer) { loginAnswer_ = std::move(answer); }

signals:
    // The session asked the program to end.
    void quitRequested(int exitCode);

private:
    void showLoginDialog(const QStringList& accounts);
    void showMessageBox(const QString& text, const QString& caption, clientcore::MessageIcon icon);
    void createChat(quint64 chatId, const QString& title);
    void showLine(quint64 chatId, const clientcore::ChatLine& line);
    void askFriendRequest(const QString& account, const QString& prompt, bool canAddBack);
    void confirmDelete(const QModelIndex& index, bool forEver);
    void moveFriend(const QModelIndex& index);
    void playSound(const QString& path);

    clientcore::ClientSession* session_;
    MainWindow* main_;
    FriendTreeView* tree_;
    LoginProgressDialog* progress_;
    ChangeGroupDialog* changeGroup_;
    DirectoryWindows* directory_;
    UpdateNotice* updates_;
    QHash<quint64, ChatWindow*> chats_;
    QHash<QString, QSoundEffect*> sounds_;
    LoginAnswer loginAnswer_;
    QList<QPointer<QMessageBox>> openBoxes_;
};
