#pragma once

#include <clientcore/calls/CallControl.h>
#include <clientcore/session/ClientSession.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include "WindowPlaces.h"

class BrowserPane;
class CallBoxes;
class ChatWindow;
class EmoticonWindows;
class ChangeGroupDialog;
class FileWindows;
class HistoryWindows;
class DirectoryWindows;
class UpdateNotice;
class FriendTreeView;
class LoginProgressDialog;
class MediaSettingsDialog;
class MainWindow;
class QMessageBox;
class QSoundEffect;

// The windows of one session: shows what the session decides and hands the
// user's actions back to it. The session owns every decision (state, texts,
// sounds, pending list); this class owns the widgets.
class ClientWindows : public QObject {
    Q_OBJECT
public:
    // media: the engine behind calls (the process's media library, or a
    // stand-in in tests); it must outlive this object.
    ClientWindows(clientcore::ClientSession* session, clientcore::CallMedia* media,
                  QObject* parent = nullptr);
    ~ClientWindows() override;

    MainWindow* mainWindow() const { return main_; }
    FriendTreeView* tree() const { return tree_; }
    LoginProgressDialog* progress() const { return progress_; }
    DirectoryWindows* directory() const { return directory_; }
    UpdateNotice* updates() const { return updates_; }
    ChatWindow* chat(quint64 chatId) const { return chats_.value(chatId); }
    clientcore::CallControl* calls() const { return calls_; }
    CallBoxes* callBoxes() const { return callBoxes_; }
    // Every chat window created so far, by chat id.
    const QHash<quint64, ChatWindow*>& chats() const { return chats_; }
    EmoticonWindows* emoticons() const { return emoticons_; }
    // The start page pane of the main window.
    BrowserPane* browserPane() const { return browserPane_; }
    // The file transfer's panels and dialogs.
    FileWindows* files() const { return files_; }
    // Unread counts, earlier lines, notifications and "查找聊天记录".
    HistoryWindows* history() const { return history_; }
    // When set, the login dialog is answered by this function instead of being
    // shown (tests and the screenshot tool log in without typing).
    using LoginAnswer =
        std::function<bool(const QStringList& accounts, QString* account, QString* password)>;
    void setLoginAnswer(LoginAnswer answer) { loginAnswer_ = std::move(answer); }
    // Where the device choice of "音视频设置" is stored (empty: not stored).
    void setSettingsFile(const QString& path) { settingsFile_ = path; }
    // Opens "音视频设置".
    MediaSettingsDialog* showMediaSettings();

signals:
    // The session asked the program to end.
    void quitRequested(int exitCode);

private:
    void showLoginDialog(const QStringList& accounts);
    void showMessageBox(const QString& text, const QString& caption, clientcore::MessageIcon icon);
    // The server's certificate is not known yet: asks without blocking.
    void askCertificate(const QString& server, const QString& fingerprint);
    void createChat(quint64 chatId, const QString& title);
    void showLine(quint64 chatId, const clientcore::ChatLine& line);
    void askFriendRequest(const QString& account, const QString& prompt, bool canAddBack);
    // Messages typed while the connection was down: send them now or forget them.
    void askResend(quint64 chatId, int count);
    void confirmDelete(const QModelIndex& index, bool forEver);
    void moveFriend(const QModelIndex& index);
    void playSound(const QString& path);
    // The key of a window's stored place: per own account, and per contact
    // for a chat window.
    QString placeKey(const QString& window) const;
    QString chatPlaceKey(quint64 chatId) const;

    clientcore::ClientSession* session_;
    MainWindow* main_;
    FriendTreeView* tree_;
    LoginProgressDialog* progress_;
    ChangeGroupDialog* changeGroup_;
    DirectoryWindows* directory_;
    UpdateNotice* updates_;
    QHash<quint64, ChatWindow*> chats_;
    EmoticonWindows* emoticons_;
    BrowserPane* browserPane_;
    FileWindows* files_;
    HistoryWindows* history_;
    QHash<QString, QSoundEffect*> sounds_;
    LoginAnswer loginAnswer_;
    QList<QPointer<QMessageBox>> openBoxes_;
    WindowPlaces places_;
    CallBoxes* callBoxes_;
    clientcore::CallMedia* media_;
    MediaSettingsDialog* mediaSettings_ = nullptr;
    QString settingsFile_;
    bool linkEncrypted_ = false;  // the link's state for the login dialog
    QString linkDetail_;
    QString speaker_;  // the speaker chosen now: the ring plays there
    clientcore::CallControl* calls_;
};
