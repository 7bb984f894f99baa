#pragma once

#include <clientcore/directory/DirectoryWorker.h>
#include <clientcore/directory/WebService.h>
#include <clientcore/session/ClientSession.h>

#include <QObject>
#include <memory>

class FindDialog;
class FriendTreeView;
class LoginDialog;
class MainWindow;
class ProfileDialog;
class QMessageBox;

// The user directory's windows glued to the directory worker and the
// session: the find dialog with its profile and add-friend dialogs ("添加好友"),
// the friend tree's "查看", the own profile ("更改个人信息") and the login
// dialog's registration.
class DirectoryWindows : public QObject {
    Q_OBJECT
public:
    DirectoryWindows(clientcore::ClientSession* session, MainWindow* main, FriendTreeView* tree,
                     QObject* parent = nullptr);
    ~DirectoryWindows() override;

    // Offers "注册" in the dialog, with a registration worker that lives as
    // long as the dialog.
    void attachRegistration(LoginDialog* dialog);

    FindDialog* findDialog() const { return find_; }
    ProfileDialog* ownProfileDialog() const { return own_; }
    ProfileDialog* friendProfileDialog() const { return friendProfile_; }
    clientcore::DirectoryWorker* worker() const { return worker_.get(); }

private:
    enum Target { FindTarget = 0, FriendTarget = 1 };

    clientcore::ClientSession* session_;
    MainWindow* main_;
    std::unique_ptr<clientcore::CallgateService> service_;
    std::unique_ptr<clientcore::DirectoryWorker> worker_;
    FindDialog* find_;
    ProfileDialog* own_;
    ProfileDialog* friendProfile_;
};

// A box that does not block the caller; it deletes itself when closed.
QMessageBox* showBox(QWidget* parent, int icon, const QString& caption, const QString& text);
