/*
 * Builds the windows of a session and wires them both ways: session signals open and update
 * windows, and window actions call back into the session. Chat windows live in chats_, keyed by
 * chat id, and are created on demand by createChat. Window positions are stored in windows.ini in
 * the session's data folder under per-account keys. The order of construction matters:
 * EmoticonWindows connects after the chatShown handler. The destructor detaches the call control
 * and stops workers before the windows they use are deleted.
 */
#include "ClientWindows.h"

#include <clientcore/common/Diagnostics.h>

#include "LinkBadge.h"

#include <QMessageBox>
#include <QSettings>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "AssetPaths.h"
#include "BrowserPane.h"
#include "CallBoxes.h"
#include "ChatSegments.h"
#include "ChatWindow.h"
#include "DirectoryWindows.h"
#include "EmoticonWindows.h"
#include "FileWindows.h"
#include "FriendDialogs.h"
#include "FriendTreeView.h"
#include "HistoryWindows.h"
#include "LogViewer.h"
#include "LoginDialogs.h"
#include "MainWindow.h"
#include "MediaSettingsDialog.h"
#include "StartupTrace.h"
#include "TrayIcon.h"
#include "UpdateNotice.h"

using clientcore::ClientSession;
using clientcore::FriendList;

namespace {

// An index without a chat id gives 0, because an empty QVariant converts to 0.
quint64 chatIdOf(const QModelIndex& index) {
    return index.data(FriendList::ChatIdRole).toULongLong();
}

// Any icon value outside these three cases gives a box without an icon.
QMessageBox::Icon boxIcon(clientcore::MessageIcon icon) {
    switch (icon) {
        case clientcore::MessageIcon::Information:
            return QMessageBox::Information;
        case clientcore::MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case clientcore::MessageIcon::Stop:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// speaker_ starts as the stored speaker; the media settings dialog updates it later.
ClientWindows::ClientWindows(ClientSession* session, clientcore::CallMedia* media, QObject* parent)
    : QObject(parent),
      session_(session),
      places_(session->paths().dataFolder().isEmpty()
                  ? QString()
                  : session->paths().dataFolder() + QStringLiteral("/windows.ini")),
      media_(media),
      speaker_(session->settings().speaker()) {
    // The same tree is handed to the directory and history windows.
    tree_ = new FriendTreeView(FriendList::IconIndexRole);
    tree_->setModel(session->friends());
    main_ = new MainWindow(tree_);
    progress_ = new LoginProgressDialog;
    // The dialog is parented to the main window but shown as a window of its own through the
    // Qt::Window flag.
    changeGroup_ = new ChangeGroupDialog(main_);
    changeGroup_->setWindowFlag(Qt::Window);
    changeGroup_->setGroups(session->friends()->groupNames());
    files_ = new FileWindows(session, this);
    directory_ = new DirectoryWindows(session, main_, tree_, this);
    updates_ = new UpdateNotice(session, main_, this);
    // History windows look up open chat windows through chats_, and get null for a chat that has
    // no window.
    history_ = new HistoryWindows(
        session, main_, tree_, [this](quint64 chatId) { return chats_.value(chatId); }, this);

    // Session to windows.
    connect(session, &ClientSession::loginDialogRequested, this, &ClientWindows::showLoginDialog,
            Qt::QueuedConnection);
    connect(session, &ClientSession::loginProgress, this, [this](bool shown) {
        if (shown) {
            progress_->begin();
        } else {
            progress_->finish();
        }
    });
    connect(session, &ClientSession::loginCompleted, this, [this] {
        progress_->finish();
        // Placed once: a login after a reconnection leaves the window where the
        // user put it. The first login of an account places it at the right edge.
        if (main_->hiddenUntilLogin() && !places_.restore(main_, placeKey(QStringLiteral("main"))))
            main_->placeAtRightEdge();
        main_->loginCompleted();
        qCInfo(clientcore::lcUi) << "main window shown";
        main_->tray()->setOffline(false);
    });
    connect(session, &ClientSession::ownAccountKnown, main_->tray(), &TrayIcon::setAccount);
    connect(session, &ClientSession::titleChanged, main_, &QWidget::setWindowTitle);
    connect(session, &ClientSession::levelChanged, main_, &MainWindow::setLevel);
    connect(session, &ClientSession::wentOffline, this,
            [this] { main_->tray()->setOffline(true); });
    connect(session, &ClientSession::messageBox, this, &ClientWindows::showMessageBox);
    connect(session, &ClientSession::certificateQuestion, this, &ClientWindows::askCertificate,
            Qt::QueuedConnection);
    connect(session, &ClientSession::linkSecurityChanged, this,
            [this](bool encrypted, const QString& detail) {
                linkEncrypted_ = encrypted;
                linkDetail_ = detail;
                main_->linkBadge()->setSecurity(encrypted, detail);
            });
    // The tray icon goes first. Open message boxes, tracked in openBoxes_, then delay the quit
    // until the last one is destroyed. For example, with two boxes open, closing the first leaves
    // one and nothing happens, and closing the second empties the list and emits
    // quitRequested(code).
    connect(session, &ClientSession::quitRequested, this, [this](int code) {
        main_->tray()->remove();
        // A box shown just before (a refused login, a failed connection) is read
        // first; the program ends when it is closed.
        openBoxes_.removeAll(nullptr);
        // Entries whose box has already been deleted are dropped first so they do not hold up the
        // quit.
        if (openBoxes_.isEmpty()) {
            emit quitRequested(code);
            return;
        }
        for (const QPointer<QMessageBox>& box : openBoxes_) {
            connect(box, &QObject::destroyed, this, [this, code](QObject* gone) {
                // A widget signals destroyed() before its guards are cleared,
                // so the closing box is still in the list: drop it by address.
                openBoxes_.removeIf([gone](const QPointer<QMessageBox>& b) {
                    return b.isNull() || static_cast<QObject*>(b.data()) == gone;
                });
                if (openBoxes_.isEmpty()) emit quitRequested(code);
            });
        }
    });
    connect(session, &ClientSession::playSound, this, &ClientWindows::playSound);
    connect(session, &ClientSession::trayBlinking, this, [this](bool on) {
        if (on) {
            main_->tray()->startBlinking();
        } else {
            main_->tray()->stopBlinking();
        }
    });
    connect(session, &ClientSession::chatCreated, this, &ClientWindows::createChat);
    connect(session, &ClientSession::chatShown, this, [this](quint64 id) {
        ChatWindow* w = chats_.value(id);
        if (!w) return;
        // created() is read before showChat, so a window's place is restored or cascaded only on
        // its first showing.
        const bool first = !w->created();
        w->showChat();
        if (first && !places_.restore(w, chatPlaceKey(id))) places_.cascade(w);
    });
    connect(session, &ClientSession::chatLine, this, &ClientWindows::showLine);
    // After chatShown above: a chat is shown before the question about its emoticons.
    emoticons_ = new EmoticonWindows(session, this);
    browserPane_ = new BrowserPane(session, main_, this);
    connect(session, &ClientSession::friendRequest, this, &ClientWindows::askFriendRequest);
    connect(session, &ClientSession::unsentMessages, this, &ClientWindows::askResend);
    // The conversation log, decoded in the program's own viewer.
    connect(session, &ClientSession::openFileRequested, this,
            [this](const QString& path) { LogViewer::open(path, main_); });
    // Groups created later appear in the change-group dialog as well.
    connect(session->friends(), &FriendList::groupCreated, changeGroup_,
            &ChangeGroupDialog::addGroup);

    // Windows to session.
    connect(tree_, &FriendTreeView::openChatRequested, this,
            [this](const QModelIndex& index) { session_->openChat(chatIdOf(index)); });
    // Delete and kill share one confirmation, differing only in the forEver flag.
    connect(tree_, &FriendTreeView::deleteRequested, this,
            [this](const QModelIndex& index) { confirmDelete(index, false); });
    connect(tree_, &FriendTreeView::killRequested, this,
            [this](const QModelIndex& index) { confirmDelete(index, true); });
    connect(tree_, &FriendTreeView::moveRequested, this,
            [this](const QModelIndex& index) { moveFriend(index); });
    // The friend is found again by the account the dialog was prepared with; if no friend has that
    // account, nothing is moved.
    connect(changeGroup_, &QDialog::accepted, this, [this] {
        const auto info = session_->friends()->findAccount(changeGroup_->account());
        if (info) session_->moveFriend(info->id, changeGroup_->groupName());
    });
    // Turning do-not-disturb on also stops a ring that is playing now, while the open question
    // stays.
    connect(main_, &MainWindow::switchesChanged, this, [this](bool refuse, bool quiet) {
        session_->setRefuseRequests(refuse);
        session_->setDoNotDisturb(quiet);
        if (quiet) callBoxes_->silence();
    });
    // The main window's place is saved only if the window was shown after a login.
    connect(main_, &MainWindow::exitRequested, this, [this] {
        if (!main_->hiddenUntilLogin()) places_.save(main_, placeKey(QStringLiteral("main")));
        session_->exit();
    });
    connect(main_, &MainWindow::mediaSettingsRequested, this, &ClientWindows::showMediaSettings);

    // Calls: the control decides, the chat windows show its button texts.
    callBoxes_ =
        new CallBoxes([session] { return session->doNotDisturb(); },
                      std::make_unique<FileRing>(AssetPaths::soundFile(QStringLiteral("ring.wav")),
                                                 [this] { return speaker_; }),
                      this);
    // The ring gets the speaker through a function that reads speaker_, not a copy made here.
    calls_ = &session->calls();
    // The call control uses this media and these boxes until the destructor attaches nulls.
    calls_->attach(media, callBoxes_);
    // Texts for a chat without a window are dropped; createChat fetches the current texts when the
    // window is made.
    connect(calls_, &clientcore::CallControl::buttonsChanged, this,
            [this](quint64 id, const QString& voice, const QString& video) {
                if (ChatWindow* w = chats_.value(id)) w->setCallTexts(voice, video);
            });
    connect(main_->tray(), &TrayIcon::doubleClicked, session, &ClientSession::openLastPending);
}

ClientWindows::~ClientWindows() {
    // Its worker stops before the dialogs it fills go away with the main window.
    delete directory_;
    // Visible chat windows save their places here; hidden ones saved theirs when they were hidden.
    for (auto it = chats_.cbegin(); it != chats_.cend(); ++it)
        if (it.value()->isVisible()) places_.save(it.value(), chatPlaceKey(it.key()));
    // The session's features stop asking the windows about anything.
    delete files_;
    // Ending the call and detaching come before the chat windows and the main window are deleted,
    // so the call control no longer uses the boxes or the media.
    calls_->endCurrentCall();
    calls_->attach(nullptr, nullptr);
    qDeleteAll(chats_);
    delete progress_;
    delete main_;
}

// The dialog is created on the first request and kept. Later requests load its own current choice
// into it again instead of the stored settings.
MediaSettingsDialog* ClientWindows::showMediaSettings() {
    if (!mediaSettings_) {
        mediaSettings_ = new MediaSettingsDialog(main_);
        mediaSettings_->setWindowFlag(Qt::Window);
        const clientcore::ClientSettings& s = session_->settings();
        mediaSettings_->load({s.microphone(), s.speaker(), s.camera(), s.echoCancellation()});
        connect(mediaSettings_, &MediaSettingsDialog::chosen, this,
                [this](const MediaSettingsDialog::Choice& c) {
                    // A choice applies to the media at once and changes the ring's speaker, and it
                    // is written to the ini file only when settingsFile_ is set.
                    media_->useDevices(c.microphone, c.speaker, c.camera, c.echoCancellation);
                    speaker_ = c.speaker;
                    if (settingsFile_.isEmpty()) return;
                    QSettings ini(settingsFile_, QSettings::IniFormat);
                    ini.setValue(QStringLiteral("media/microphone"), c.microphone);
                    ini.setValue(QStringLiteral("media/speaker"), c.speaker);
                    ini.setValue(QStringLiteral("media/camera"), c.camera);
                    // Echo cancellation is stored as 1 or 0.
                    ini.setValue(QStringLiteral("media/echoCancellation"),
                                 c.echoCancellation ? 1 : 0);
                });
    } else {
        mediaSettings_->load(mediaSettings_->choice());
    }
    mediaSettings_->show();
    mediaSettings_->raise();
    return mediaSettings_;
}

// No is the default button, so closing the box or pressing Enter without choosing Yes refuses the
// certificate; the answer carries the fingerprint that was shown.
void ClientWindows::askCertificate(const QString& server, const QString& fingerprint) {
    auto* box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("服务器证书"),
        QStringLiteral("第一次连接服务器 %1。\n它的证书没有被系统信任,SHA-256 指纹是:\n\n%2\n\n"
                       "请与服务器管理员提供的指纹核对。信任这个证书并继续连接吗?")
            .arg(server, fingerprint),
        QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, fingerprint] {
        session_->answerCertificate(box->clickedButton() == box->button(QMessageBox::Yes),
                                    fingerprint);
    });
    box->open();
}

// This slot is connected queued, so the nested loop of dialog.exec runs after the session's signal
// has returned. When loginAnswer_ is set it replaces the dialog: true submits the account and
// password it filled in, and false cancels the login.
void ClientWindows::showLoginDialog(const QStringList& accounts) {
    StartupTrace::mark("connected, login dialog asked for");
    QString account, password;
    if (loginAnswer_) {
        if (loginAnswer_(accounts, &account, &password)) {
            session_->submitLogin(accounts, account, password);
        } else {
            session_->cancelLogin();
        }
        return;
    }
    LoginDialog dialog(accounts);
    // The dialog's badge starts with the last link security the session reported.
    dialog.linkBadge()->setSecurity(linkEncrypted_, linkDetail_);
    // Runs once the dialog is up: the start-up benchmark waits for this line.
    QTimer::singleShot(0, &dialog, [] {
        StartupTrace::mark("login dialog shown");
        qCInfo(clientcore::lcUi) << "login dialog shown";
    });
    directory_->attachRegistration(&dialog);
    if (dialog.exec() == QDialog::Accepted) {
        session_->submitLogin(dialog.boxEntries(), dialog.account(), dialog.password());
    } else {
        session_->cancelLogin();
    }
}

// A box gets the main window as parent only while that window is visible. Every box is kept in
// openBoxes_ so a quit waits for it.
void ClientWindows::showMessageBox(const QString& text, const QString& caption,
                                   clientcore::MessageIcon icon) {
    qCDebug(clientcore::lcUi) << "message box:" << caption << text;
    // Not modal: the session goes on while the user reads it.
    auto* box = new QMessageBox(boxIcon(icon), caption, text, QMessageBox::Ok,
                                main_->isVisible() ? main_ : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    openBoxes_.append(box);
    box->show();
}

// A second request for the same chat id is ignored. The window's name comes from the friend entry
// when the friend list knows the chat, otherwise from title.
void ClientWindows::createChat(quint64 chatId, const QString& title) {
    if (chats_.contains(chatId)) return;
    qCDebug(clientcore::lcUi) << "chat window" << chatId << "created";
    const auto info = session_->friends()->findChat(chatId);
    auto* w = new ChatWindow(info ? info->name : title, info && info->isGroup);
    w->setWindowTitle(title);
    // Each segment becomes one input entry; only Picture segments are marked as pictures, while
    // text and faces pass their value as non-pictures.
    w->setSender([this, chatId](const ChatWindow::Segments& segments) {
        QList<clientcore::InputSegment> input;
        for (const auto& s : segments)
            input.append({s.kind == RichMessageBox::Segment::Kind::Picture, s.value});
        switch (session_->send(chatId, input)) {
            case ClientSession::SendResult::Sent:
                return ChatWindow::SendOutcome::Sent;
            // The session has told the user why; the input stays for a later send.
            case ClientSession::SendResult::TooSoon:
                return ChatWindow::SendOutcome::Refused;
            default:
                // Any other result leaves the input in the window without sending it.
                return ChatWindow::SendOutcome::Nothing;
        }
    });
    connect(w, &ChatWindow::openLogRequested, this, [this, chatId] { session_->openLog(chatId); });
    connect(w, &ChatWindow::historyRequested, this, [this, chatId] { history_->open(chatId); });
    connect(w, &ChatWindow::voiceCallClicked, this, [this, chatId] { calls_->pressVoice(chatId); });
    connect(w, &ChatWindow::videoCallClicked, this, [this, chatId] { calls_->pressVideo(chatId); });
    connect(w, &ChatWindow::showVideoClicked, this, [this] { calls_->showVideo(); });
    // The texts are fetched now because buttonsChanged may have fired before this window existed.
    w->setCallTexts(calls_->voiceText(chatId), calls_->videoText(chatId));
    // Hiding the window saves its place; the session learns about every change of visibility.
    connect(w, &ChatWindow::visibilityChanged, this, [this, w, chatId](bool visible) {
        if (!visible) places_.save(w, chatPlaceKey(chatId));
        session_->setChatVisible(chatId, visible);
    });
    emoticons_->attach(chatId, w);
    chats_.insert(chatId, w);
    files_->attach(chatId, w);
}

// A line for a chat without a window creates one first, with an empty window title.
void ClientWindows::showLine(quint64 chatId, const clientcore::ChatLine& line) {
    ChatWindow* w = chats_.value(chatId);
    if (!w) {
        createChat(chatId, QString());
        w = chats_.value(chatId);
    }
    w->appendLine(line.header, line.own, segmentsOf(line.parts));
}

// The prompt's answer maps to AcceptAndAdd or Accept, and any other answer, including closing the
// dialog, is a refusal.
void ClientWindows::askFriendRequest(const QString& account, const QString& prompt,
                                     bool canAddBack) {
    auto* dialog = new FriendRequestPrompt(prompt, canAddBack);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog, account](int) {
        using A = clientcore::FriendRequestAnswer;
        const A answer = dialog->answer() == FriendRequestPrompt::AcceptAndAdd ? A::AcceptAndAdd
                         : dialog->answer() == FriendRequestPrompt::Accept     ? A::Accept
                                                                               : A::Refuse;
        session_->answerFriendRequest(account, answer);
    });
    dialog->show();
}

// The box sits on the chat's window if it is open. Yes resends, and No or closing discards.
void ClientWindows::askResend(quint64 chatId, int count) {
    const auto info = session_->friends()->findChat(chatId);
    const QString name = info ? info->name : QString();
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("提示"),
        QStringLiteral("断线时给%1的%2条消息未能发送,是否重新发送?").arg(name).arg(count),
        QMessageBox::Yes | QMessageBox::No, chats_.value(chatId));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, chatId](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes)) {
            session_->resendUnsent(chatId);
        } else {
            session_->discardUnsent(chatId);
        }
    });
    box->show();
}

// exec blocks until the user answers, and the friend is deleted only on Yes.
void ClientWindows::confirmDelete(const QModelIndex& index, bool forEver) {
    const quint64 id = chatIdOf(index);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                    session_->deleteQuestion(id, forEver), QMessageBox::Yes | QMessageBox::No,
                    main_);
    if (box.exec() == QMessageBox::Yes) session_->deleteFriend(id, forEver);
}

// A chat the friend list does not know opens nothing.
void ClientWindows::moveFriend(const QModelIndex& index) {
    const quint64 id = chatIdOf(index);
    const auto info = session_->friends()->findChat(id);
    if (!info) return;
    changeGroup_->prepare(info->name, info->account);
    changeGroup_->setLabelText(session_->moveCaption(id));
    changeGroup_->show();
    changeGroup_->raise();
}

// For example, own account "acc1" and window "main" give "places-acc1/main".
QString ClientWindows::placeKey(const QString& window) const {
    return QStringLiteral("places-%1/%2").arg(session_->ownAccount(), window);
}

// With own account "acc1", a group "Team" gives "places-acc1/group-Team" and a friend "acc2" gives
// "places-acc1/chat-acc2"; a chat the friend list does not know shares "places-acc1/chat".
QString ClientWindows::chatPlaceKey(quint64 chatId) const {
    const auto info = session_->friends()->findChat(chatId);
    if (!info) return placeKey(QStringLiteral("chat"));
    return placeKey(info->isGroup ? QStringLiteral("group-") + info->name
                                  : QStringLiteral("chat-") + info->account);
}

// There is one effect per path, created on the first request and kept, owned by this object; later
// requests play the same effect again.
void ClientWindows::playSound(const QString& path) {
    QSoundEffect*& effect = sounds_[path];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}
