/*
 * Connects the user directory's dialogs to a directory worker and to the session. The constructor
 * builds a web-service client from the session's settings, puts a directory worker on top of it,
 * and creates the find dialog and both profile dialogs hidden, parented to the main window. Button
 * clicks and the friend tree's view request become worker requests. The worker's answers are
 * routed back into those dialogs or shown as self-deleting message boxes. attachRegistration gives
 * a login dialog its own registration worker on the same service, plus the form that feeds it.
 */
#include "DirectoryWindows.h"

#include <clientcore/directory/RegistrationWorker.h>

#include <QMessageBox>
#include <QPushButton>

#include "FindDialog.h"
#include "FriendDialogs.h"
#include "FriendTreeView.h"
#include "LoginDialogs.h"
#include "MainWindow.h"
#include "ProfileDialog.h"
#include "RegisterDialog.h"

using clientcore::DirectoryWorker;
using clientcore::ProfileInput;
using clientcore::ProfileView;

namespace {

// The braces fill ProfileDialog::Texts by position, so this order must match that struct's member
// order; a reordering there would silently move values between fields of the same type.
ProfileDialog::Texts toTexts(const ProfileView& v) {
    return ProfileDialog::Texts{v.number,  v.nickname, v.realName, v.phone,   v.sexIndex,
                                v.address, v.points,   v.isPublic, v.password};
}

// Positional like toTexts, but number and points are not carried over, so only the fields a user
// can edit reach the worker.
ProfileInput fromProfile(const ProfileDialog::Texts& t) {
    return ProfileInput{t.nickname, t.realName, t.phone,   t.address,
                        t.password, t.sexIndex, t.isPublic};
}

ProfileInput fromRegistration(const RegisterDialog::Texts& t) {
    return ProfileInput{t.nickname, t.realName, t.phone,   t.address,
                        t.password, t.sexIndex, t.isPublic};
}

// Any value other than Next or Previous, including one added to the enum later, starts the search
// from the first page.
clientcore::SearchPage toPage(FindDialog::Page p) {
    switch (p) {
        case FindDialog::Page::Next:
            return clientcore::SearchPage::Next;
        case FindDialog::Page::Previous:
            return clientcore::SearchPage::Previous;
        default:
            return clientcore::SearchPage::First;
    }
}

}  // namespace

// The icon is passed as a plain int and cast back to QMessageBox::Icon. show() returns at once and
// WA_DeleteOnClose frees the box when it closes, so the returned pointer is only valid until then.
QMessageBox* showBox(QWidget* parent, int icon, const QString& caption, const QString& text) {
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), caption, text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}

DirectoryWindows::DirectoryWindows(clientcore::ClientSession* session, MainWindow* main,
                                   FriendTreeView* tree, QObject* parent)
    : QObject(parent), session_(session), main_(main) {
    const clientcore::ClientSettings& s = session->settings();
    service_ = std::make_unique<clientcore::CallgateService>(s.serviceUrl(), s.serviceNamespace());
    // The worker holds a reference to *service_, so service_ must be built first; service_ is
    // declared before worker_, so worker_ is also destroyed first.
    worker_ = std::make_unique<DirectoryWorker>(*service_, s.serviceAccount(), s.servicePassword());
    // Created hidden with the friend panel; the main window's buttons show them.
    find_ = new FindDialog(main);
    find_->setWindowFlag(Qt::Window);
    own_ = new ProfileDialog(ProfileDialog::Mode::Own, main);
    own_->setWindowFlag(Qt::Window);
    friendProfile_ = new ProfileDialog(ProfileDialog::Mode::Friend, main);
    friendProfile_->setWindowFlag(Qt::Window);
    tree->setViewEnabled(true);
    main->setDirectoryAvailable(true);
    // The group names are copied once here; groups created later are added through the
    // groupCreated connection below.
    find_->addFriendDialog()->setGroups(session->friends()->groupNames());
    connect(session->friends(), &clientcore::FriendList::groupCreated, find_->addFriendDialog(),
            &ChangeGroupDialog::addGroup);

    connect(main->addFriendButton(), &QPushButton::clicked, this, [this] {
        find_->show();
        find_->raise();
    });
    connect(main->profileButton(), &QPushButton::clicked, this,
            [this] { worker_->readOwnProfile(session_->ownAccount()); });
    connect(tree, &FriendTreeView::viewRequested, this, [this](const QModelIndex& index) {
        // The chat id comes from the model's ChatIdRole. findChat gives nothing for an unknown id,
        // and then no request is made; FriendTarget sends the answer to friendProfile_.
        const auto id = index.data(clientcore::FriendList::ChatIdRole).toULongLong();
        if (const auto info = session_->friends()->findChat(id))
            worker_->viewProfile(info->account, FriendTarget);
    });
    connect(find_, &FindDialog::searchRequested, this,
            [this](const QString& text, int condition, FindDialog::Page page) {
                worker_->search(text, condition, toPage(page), session_->ownAccount());
            });
    connect(find_, &FindDialog::profileRequested, this,
            [this](const QString& account) { worker_->viewProfile(account, FindTarget); });
    connect(find_, &FindDialog::addFriendConfirmed, session, &clientcore::ClientSession::addFriend);
    connect(own_, &ProfileDialog::saveRequested, this, [this] {
        // A false return is reported at once on the own-profile dialog. The server's verdict on an
        // accepted save arrives later through profileSaved.
        if (!worker_->saveOwnProfile(session_->ownAccount(), fromProfile(own_->texts())))
            showBox(own_, QMessageBox::Critical, own_->windowTitle(),
                    QStringLiteral("请认真填写个人资料"));
    });

    // Answers arrive from the worker thread, queued to this one.
    connect(worker_.get(), &DirectoryWorker::searchAnswered, this,
            [this](const QList<clientcore::DirectoryEntry>& entries) {
                QList<FindDialog::Entry> rows;
                for (const auto& e : entries)
                    rows.append({e.number, e.nickname, e.sex, e.address, e.icon});
                find_->showEntries(rows);
            });
    // FindTarget shows the profile in the find dialog's own profile dialog; every other target
    // value goes to friendProfile_.
    connect(worker_.get(), &DirectoryWorker::profileAnswered, this,
            [this](int target, const ProfileView& v) {
                (target == FindTarget ? find_->profileDialog() : friendProfile_)
                    ->showProfile(toTexts(v));
            });
    connect(worker_.get(), &DirectoryWorker::ownProfileAnswered, this,
            [this](const ProfileView& v) { own_->showProfile(toTexts(v)); });
    connect(worker_.get(), &DirectoryWorker::profileSaved, this, [this](bool accepted) {
        if (accepted)
            showBox(main_, QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("更改个人信息成功"));
        else
            showBox(main_, QMessageBox::Warning, QStringLiteral("提示"),
                    QStringLiteral("更改个人信息失败"));
    });
}

DirectoryWindows::~DirectoryWindows() = default;

void DirectoryWindows::attachRegistration(LoginDialog* dialog) {
    const clientcore::ClientSettings& s = session_->settings();
    // The worker is parented to the login dialog but uses this object's service_.
    auto* worker = new clientcore::RegistrationWorker(*service_, s.serviceAccount(),
                                                      s.servicePassword(), dialog);
    dialog->setRegistrationAvailable(true);
    connect(dialog, &LoginDialog::registerClicked, dialog, [dialog, worker] {
        // The form gets a check that passes only when cleanRegistrationInput produces a value for
        // its texts.
        auto* form = new RegisterDialog(
            [](const RegisterDialog::Texts& t) {
                return clientcore::cleanRegistrationInput(fromRegistration(t)).has_value();
            },
            dialog);
        form->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(form, &QDialog::accepted, dialog, [dialog, worker, form] {
            // Marks the dialog busy before submitting; both result handlers below call
            // registrationFinished, so each start is closed on success and on failure.
            dialog->registrationStarted();
            worker->submit(fromRegistration(form->texts()));
        });
        // open() shows the form window-modal to the login dialog without blocking this handler.
        form->open();
    });
    connect(worker, &clientcore::RegistrationWorker::registered, dialog,
            [dialog](const QString& number, const QString& nickname) {
                dialog->registrationFinished();
                showBox(dialog, QMessageBox::Information, QStringLiteral("注册成功"),
                        clientcore::RegistrationWorker::successText(number, nickname));
            });
    connect(worker, &clientcore::RegistrationWorker::failed, dialog, [dialog] {
        dialog->registrationFinished();
        showBox(dialog, QMessageBox::Warning, QStringLiteral("注册失败"),
                QStringLiteral("注册失败,请稍后再试!"));
    });
}
