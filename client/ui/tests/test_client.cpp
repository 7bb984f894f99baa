// Two clients with their windows against a real zevi-server.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "CallBoxes.h"
#include "ChatPictures.h"
#include "ChatWindow.h"
#include "DirectoryWindows.h"
#include "FileProgressPanel.h"
#include "FileWindows.h"
#include "FindDialog.h"
#include "FriendDialogs.h"
#include "FriendTreeView.h"
#include "LoginDialogs.h"
#include "MainWindow.h"
#include "MediaSettingsDialog.h"
#include "ProfileDialog.h"
#include "RegisterDialog.h"
#include "TrayIcon.h"
#include "TwoClients.h"

using clientcore::FriendList;

namespace {

// The view's index of an account's entry in a client's tree.
QModelIndex viewIndex(const DemoClient& c, const QString& account) {
    // Finds the account's row in the session's FriendList model. For an unknown account it returns
    // an invalid index.
    FriendList* model = c.session->friends();
    const auto info = model->findAccount(account);
    if (!info) return {};
    const QModelIndex source = model->indexOf(info->id);
    const QAbstractItemModel* shown = c.windows->tree()->model();
    // The view's index is rebuilt from the source's row and its parent's row at column 0. This is
    // correct only while the tree's model keeps the source's rows in the same order.
    const QModelIndex parent =
        source.parent().isValid() ? shown->index(source.parent().row(), 0) : QModelIndex();
    return shown->index(source.row(), 0, parent);
}

// Returns the first visible friend request prompt among the top-level widgets, or null. Callers
// poll it because the prompt only appears after a round trip through the server.
FriendRequestPrompt* findPrompt() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<FriendRequestPrompt*>(w); p && p->isVisible()) return p;
    }
    return nullptr;
}

// Only visible boxes whose text matches exactly are returned, so a box hidden earlier in the test
// is never picked up again.
QMessageBox* findBox(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == text)
            return b;
    }
    return nullptr;
}

// The file dialogs, answered by the test.
struct AnsweredQuestions : clientcore::FileQuestions {
    QString file, saveAs;
    QStringList titles;
    // Hands back the prepared file without checking that it exists; the test writes that file
    // before the send.
    void chooseFileToSend(const QString&, const QString& title, PathAnswer answer) override {
        titles << title;
        answer(file);
    }
    // Every send is confirmed without recording anything, so titles holds only the path questions.
    void confirmSend(const QString&, const QString&, std::function<void(bool)> answer) override {
        answer(true);
    }
    void chooseSavePath(const QString&, const QString& title, const QString&,
                        PathAnswer answer) override {
        titles << title;
        answer(saveAs);
    }
};
// Unlike findBox, this matches on the window title, for boxes whose text is not known in advance,
// such as one carrying a newly assigned number.
QMessageBox* findCaption(const QString& caption) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w);
            b && b->isVisible() && b->windowTitle() == caption)
            return b;
    }
    return nullptr;
}

// A ring the test can watch; the call boxes own it.
struct WatchedRing : RingSound {
    // on follows start and stop, while starts counts every start. Together they let a test tell a
    // ring that never began from one that began and was stopped.
    bool on = false;
    int starts = 0;
    void start() override {
        on = true;
        ++starts;
    }
    void stop() override { on = false; }
    bool playing() const override { return on; }
};

// The boxes take ownership, and the raw pointer returned here stays usable only while they hold
// this ring.
WatchedRing* watchRing(CallBoxes* boxes) {
    auto ring = std::make_unique<WatchedRing>();
    WatchedRing* watched = ring.get();
    boxes->setRing(std::move(ring));
    return watched;
}

// Returns an empty string when the account is not in the list, so a comparison fails cleanly
// instead of dereferencing an empty optional.
QString groupOf(const DemoClient& c, const QString& account) {
    const auto info = c.session->friends()->findAccount(account);
    return info ? info->group : QString();
}

}  // namespace

// Every test shares one server started in initTestCase. Each test creates its own clients and ends
// their sessions with exit. Points set on the server persist into the tests that follow.
class ClientTest : public QObject {
    Q_OBJECT
    TwoClients net_;

private slots:
    void initTestCase() {
        QVERIFY(net_.start());
        auto& s = net_.server();
        // alice 10001 and bob 10002 are friends in both directions, alice also lists carol 10003,
        // and erin 10005 lists bob. frank 10006 starts with no friends.
        QVERIFY(s.createAccount("10001", "pw1", "alice"));
        QVERIFY(s.createAccount("10002", "pw2", "bob"));
        QVERIFY(s.createAccount("10003", "pw3", "carol"));
        QVERIFY(s.addFriend("10001", "10002", ""));
        QVERIFY(s.addFriend("10002", "10001", ""));
        QVERIFY(s.addFriend("10001", "10003", ""));
        QVERIFY(s.createAccount("10005", "pw5", "erin"));
        QVERIFY(s.addFriend("10005", "10002", ""));
        QVERIFY(s.createAccount("10006", "pw6", "frank"));
    }

    void refusedLoginEndsOnceItsBoxIsClosed() {
        // A wrong password for a valid account gives a refused login.
        DemoClient mallory = net_.client("10001", "wrong");
        QSignalSpy quit(mallory.windows.get(), &ClientWindows::quitRequested);
        QMessageBox* box = nullptr;
        // The refusal has to appear as a box with this exact text before anything else is checked.
        QTRY_VERIFY_WITH_TIMEOUT((box = findBox(QStringLiteral("登陆失败"))) != nullptr, 10000);
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        // A marker through the window thread's queue: whatever the refusal
        // had queued has run by the time it arrives.
        bool marker = false;
        QMetaObject::invokeMethod(
            mallory.windows.get(), [&marker] { marker = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(marker);
        QCOMPARE(quit.count(), 0);  // the user reads the box first
        box->button(QMessageBox::Ok)->click();
        // Only clicking OK leads to the single quit request.
        QTRY_COMPARE(quit.count(), 1);
    }

    void friendRequestPromptAccepts() {
        DemoClient frank = net_.client("10006", "pw6");
        DemoClient bob = net_.client("10002", "pw2");
        // Both main windows must be up, meaning both logged in, before frank asks, so bob is
        // online to receive the prompt.
        QTRY_VERIFY_WITH_TIMEOUT(
            frank.windows->mainWindow()->isVisible() && bob.windows->mainWindow()->isVisible(),
            10000);
        frank.session->addFriend(QStringLiteral("10002"), QString());
        FriendRequestPrompt* prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((prompt = findPrompt()) != nullptr, 10000);
        QCOMPARE(prompt->windowTitle(), QStringLiteral("加好友提示"));
        QCOMPARE(prompt->findChild<QLabel*>()->text(), QStringLiteral("frank请求加你为好友"));
        // The accept-and-add choice is offered only while the requester is not yet in bob's own
        // list.
        QVERIFY(!prompt->acceptAndAddButton()->isHidden());  // frank is no friend of bob's yet
        prompt->acceptButton()->click();
        // Once bob has accepted, frank's list gains bob as an online entry. findAccount is checked
        // before online is dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT(frank.session->friends()->findAccount("10002") &&
                                     frank.session->friends()->findAccount("10002")->online,
                                 10000);
        // Answering closes the prompt.
        QTRY_VERIFY(!findPrompt());
        frank.session->exit();
        bob.session->exit();
    }

    void treeFollowsPresenceStrangerMoveAndDelete() {
        DemoClient alice = net_.client("10001", "pw1");
        QTRY_VERIFY_WITH_TIMEOUT(alice.windows->mainWindow()->isVisible(), 10000);
        // The tray tooltip carries the account number after a fixed prefix.
        QCOMPARE(alice.windows->mainWindow()->tray()->toolTip(), QStringLiteral("ZK:10001"));
        // A later login (after a reconnection) leaves the window where the user moved it.
        alice.windows->mainWindow()->move(30, 40);
        const QPoint moved = alice.windows->mainWindow()->pos();
        // Emitting loginCompleted directly replays a later login without any network traffic.
        emit alice.session->loginCompleted();
        QCOMPARE(alice.windows->mainWindow()->pos(), moved);
        QVERIFY(alice.windows->mainWindow()->windowTitle().endsWith(QStringLiteral("-上线")));
        // carol never logged in: an offline entry.
        QTRY_VERIFY(alice.session->friends()->findAccount("10003").has_value());
        QVERIFY(!alice.session->friends()->findAccount("10003")->online);
        {
            DemoClient bob = net_.client("10002", "pw2");
            QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002") &&
                                         alice.session->friends()->findAccount("10002")->online,
                                     10000);
            // Either of the two online icon indexes is accepted.
            const int icon = viewIndex(alice, "10002").data(FriendList::IconIndexRole).toInt();
            QVERIFY(icon == clientcore::icon::OnlineA || icon == clientcore::icon::OnlineB);
            bob.session->exit();
            // bob leaving must turn his entry offline in alice's tree within 10 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!alice.session->friends()->findAccount("10002")->online,
                                     10000);
        }
        // Someone alice does not know writes to her: a stranger entry.
        QVERIFY(net_.server().createAccount("10004", "pw4", "dave"));
        // dave lists alice, but alice does not list dave, so his message comes from someone
        // outside her list.
        QVERIFY(net_.server().addFriend("10004", "10001", ""));
        {
            DemoClient dave = net_.client("10004", "pw4");
            QTRY_VERIFY_WITH_TIMEOUT(dave.session->friends()->findAccount("10001").has_value(),
                                     10000);
            QTRY_VERIFY_WITH_TIMEOUT(dave.windows->mainWindow()->isVisible(), 10000);
            const quint64 chat = dave.session->friends()->findAccount("10001")->id;
            // The message is one text part, false plus text; the send must report Sent.
            QCOMPARE(dave.session->send(chat, {{false, QStringLiteral("hello")}}),
                     clientcore::ClientSession::SendResult::Sent);
            QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10004").has_value(),
                                     10000);
            QCOMPARE(groupOf(alice, "10004"), QStringLiteral("陌生人"));
            // The entry for the unknown sender goes to the group named in the check and is marked
            // as a stranger.
            QVERIFY(alice.session->friends()->findAccount("10004")->stranger);
            dave.session->exit();
        }
        // Move bob to a new group through the change-group dialog.
        auto* dialog = alice.windows->findChild<ChangeGroupDialog*>();
        QVERIFY(!dialog);  // owned by the main window, not the glue
        // moveRequested takes the FriendList source index, not the view index; the dialog that
        // handles it is created under the main window.
        emit alice.windows->tree()->moveRequested(
            alice.session->friends()->indexOf(alice.session->friends()->findAccount("10002")->id),
            QStringLiteral("bob"));
        dialog = alice.windows->mainWindow()->findChild<ChangeGroupDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->text().contains(QStringLiteral("bob")));
        dialog->groupBox()->setEditText(QStringLiteral("同事"));
        dialog->accept();
        // The group change takes a server round trip, so the new group is polled for. The entry
        // must still have a valid view index afterwards.
        QTRY_COMPARE(groupOf(alice, "10002"), QStringLiteral("同事"));
        QVERIFY(viewIndex(alice, "10002").isValid());
        // Delete carol from the tree's menu, answering the question with Yes.
        QString question;
        // The delete question is modal and would block trigger() below. A timer queued beforehand
        // answers it from inside the dialog's own event loop after 100 ms and records its title
        // and text.
        QTimer::singleShot(100, alice.windows.get(), [&question] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            question = box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Yes)->click();
        });
        const QModelIndex carol =
            alice.session->friends()->indexOf(alice.session->friends()->findAccount("10003")->id);
        // The menu has no parent, so the unique_ptr deletes it at the end of the test.
        std::unique_ptr<QMenu> menu(alice.windows->tree()->createContactMenu(carol, nullptr));
        menu->actions().at(1)->trigger();  // "删除"
        // The question shows the group and the nickname joined by a hyphen, and the removal has
        // already happened by the time trigger returns.
        QCOMPARE(question, QStringLiteral("提示|确定删除(好友组-carol)吗"));
        QVERIFY(!alice.session->friends()->findAccount("10003").has_value());
        alice.session->exit();
    }

    void faceMessageArrivesAndOpeningStopsBlinking() {
        DemoClient alice = net_.client("10001", "pw1");
        DemoClient bob = net_.client("10002", "pw2");
        QTRY_VERIFY_WITH_TIMEOUT(
            alice.windows->mainWindow()->isVisible() && bob.windows->mainWindow()->isVisible(),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002")->online, 10000);
        const quint64 bobChat = alice.session->friends()->findAccount("10002")->id;
        alice.session->openChat(bobChat);
        QTRY_VERIFY(alice.windows->chat(bobChat) && alice.windows->chat(bobChat)->isVisible());
        ChatWindow* out = alice.windows->chat(bobChat);
        // Typing a backslash followed by 12 turns into the face picture 12.gif in the input.
        QTest::keyClicks(out->input(), QStringLiteral("hi\\12"));
        QVERIFY(out->input()->toHtml().contains(QStringLiteral("12.gif")));
        QTest::mouseClick(out->button(QStringLiteral("send")), Qt::LeftButton);
        // The sender's own history shows the text once the send button has been clicked.
        QTRY_VERIFY(out->history()->toPlainText().contains(QStringLiteral("hi")));

        // bob: pending entry, tray blinking, then opening from the tree stops it.
        QTRY_VERIFY_WITH_TIMEOUT(bob.session->pendingList().contains(QStringLiteral("10001")),
                                 10000);
        TrayIcon* tray = bob.windows->mainWindow()->tray();
        QTRY_VERIFY(tray->isBlinking());
        const QModelIndex aliceEntry = viewIndex(bob, "10001");
        QVERIFY(aliceEntry.isValid());
        // A double-click on alice's entry in the tree opens her chat, which empties the pending
        // list and stops the tray blinking.
        emit bob.windows->tree()->doubleClicked(aliceEntry);
        QTRY_VERIFY(bob.session->pendingList().isEmpty());
        QTRY_VERIFY(!tray->isBlinking());
        const quint64 aliceChat = bob.session->friends()->findAccount("10001")->id;
        ChatWindow* in = bob.windows->chat(aliceChat);
        QVERIFY(in && in->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(in->history()->toPlainText().contains(QStringLiteral("hi")), 5000);
        QVERIFY(in->history()->toHtml().contains(QStringLiteral("12.gif")));
        // The receiver must see the picture and never the raw backslash code.
        QVERIFY(!in->history()->toPlainText().contains(QStringLiteral("\\12")));
        alice.session->exit();
        bob.session->exit();
    }

    void trayDoubleClickOpensLastPendingUntilNoneWait() {
        DemoClient alice = net_.client("10001", "pw1");
        DemoClient erin = net_.client("10005", "pw5");
        DemoClient bob = net_.client("10002", "pw2");
        for (DemoClient* c : {&alice, &erin, &bob}) {
            QTRY_VERIFY_WITH_TIMEOUT(c->windows->mainWindow()->isVisible(), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002")->online, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(erin.session->friends()->findAccount("10002")->online, 10000);
        auto say = [](DemoClient& from, const char* to, const QString& text) {
            return from.session->send(from.session->friends()->findAccount(to)->id,
                                      {{false, text}});
        };
        QCOMPARE(say(alice, "10002", "one"), clientcore::ClientSession::SendResult::Sent);
        // The pending list is checked after each message, so alice's entry is known to come before
        // erin's in the list.
        QTRY_VERIFY_WITH_TIMEOUT(bob.session->pendingList() == QStringList{"10001"}, 10000);
        QCOMPARE(say(erin, "10002", "two"), clientcore::ClientSession::SendResult::Sent);
        QTRY_VERIFY_WITH_TIMEOUT(bob.session->pendingList().size() == 2, 10000);
        TrayIcon* tray = bob.windows->mainWindow()->tray();
        QVERIFY(tray->isBlinking());

        emit tray->doubleClicked();  // opens erin's chat, the last one
        const quint64 erinChat = bob.session->friends()->findAccount("10005")->id;
        QTRY_VERIFY(bob.windows->chat(erinChat) && bob.windows->chat(erinChat)->isVisible());
        QTRY_VERIFY(
            bob.windows->chat(erinChat)->history()->toPlainText().contains(QStringLiteral("two")));
        // Only erin's entry is removed. alice's remains, and the tray keeps blinking.
        QCOMPARE(bob.session->pendingList(), QStringList{"10001"});
        QVERIFY(tray->isBlinking());

        emit tray->doubleClicked();
        QTRY_VERIFY(bob.session->pendingList().isEmpty());
        QTRY_VERIFY(!tray->isBlinking());
        // With nothing left waiting, the tray is back to its normal icon.
        QCOMPARE(tray->shown(), TrayIcon::Shown::Normal);
        for (DemoClient* c : {&alice, &erin, &bob}) c->session->exit();
    }

    void pictureMessageShowsThePicture() {
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("sunset.png"));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(250, 120, 40));
        QVERIFY(img.save(picture));
        // Level 6: no waiting time between pictures.
        QVERIFY(net_.server().setPoints("10001", 6));

        DemoClient alice = net_.client("10001", "pw1");
        DemoClient bob = net_.client("10002", "pw2");
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002") &&
                                     alice.session->friends()->findAccount("10002")->online,
                                 10000);
        const quint64 bobChat = alice.session->friends()->findAccount("10002")->id;
        alice.session->openChat(bobChat);
        QTRY_VERIFY(alice.windows->chat(bobChat) && alice.windows->chat(bobChat)->isVisible());
        ChatWindow* out = alice.windows->chat(bobChat);
        QTest::keyClicks(out->input(), QStringLiteral("look "));
        // The PNG is inserted as a picture after the typed text.
        QVERIFY(out->input()->insertImage(picture));
        out->send();
        // Sending empties the input's picture list.
        QVERIFY(out->input()->pictures().isEmpty());
        QTRY_VERIFY(out->history()->toHtml().contains(QStringLiteral("sunset.png")));

        const quint64 aliceChat = bob.session->friends()->findAccount("10001")->id;
        QTRY_VERIFY_WITH_TIMEOUT(bob.session->pendingList().contains(QStringLiteral("10001")),
                                 10000);
        bob.session->openChat(aliceChat);
        ChatWindow* in = bob.windows->chat(aliceChat);
        QTRY_VERIFY_WITH_TIMEOUT(
            in && in->history()->toPlainText().contains(QStringLiteral("look")), 10000);
        const QString html = in->history()->toHtml();
        QVERIFY(
            html.contains(QStringLiteral("100.gif")));  // the picture mark before the first picture
        // The received copy is stored under a new name, so only the extension is checked.
        QVERIFY(html.contains(QStringLiteral(".png")));  // the received copy, under its new name
        alice.session->exit();
        bob.session->exit();
    }

    void fileSentFromTheChatWindowArrivesInThePanel() {
        QVERIFY(net_.server().setPoints("10001", 7));
        DemoClient alice = net_.client("10001", "pw1");
        DemoClient bob = net_.client("10002", "pw2");
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002") &&
                                     alice.session->friends()->findAccount("10002")->online,
                                 10000);
        QTemporaryDir dir;
        QByteArray bytes(40000, '\0');
        // The 40000 bytes follow a pattern that changes with position: byte 1 is 31 and byte 256
        // is 1 after wrapping to a char. A transfer that drops, repeats or reorders data therefore
        // produces a different file.
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 256);
        AnsweredQuestions sender, receiver;
        sender.file = dir.filePath(QStringLiteral("photo-album.zip"));
        receiver.saveAs = dir.filePath(QStringLiteral("got.zip"));
        {
            QFile f(sender.file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // Both sides' file dialogs are replaced with prepared answers, so the file to send and the
        // path to save to are chosen without a user.
        alice.windows->files()->setQuestions(&sender);
        bob.windows->files()->setQuestions(&receiver);

        const quint64 bobChat = alice.session->friends()->findAccount("10002")->id;
        alice.session->openChat(bobChat);
        ChatWindow* out = alice.windows->chat(bobChat);
        QVERIFY(out && out->button("sendFile")->isEnabled());
        out->button("sendFile")->click();
        FileProgressPanel* sendPanel = alice.windows->files()->panel(QStringLiteral("10002"));
        // The panel is looked up by the peer's account number and must be visible inside the
        // sending chat window.
        QVERIFY(sendPanel && sendPanel->isVisibleTo(out));
        QTRY_VERIFY_WITH_TIMEOUT(
            sendPanel->sendStatus()->text().contains(QStringLiteral("photo-album.zip\n传输完毕")),
            10000);

        // Bob's chat window was opened for the question; its panel shows the end.
        FileProgressPanel* receivePanel = bob.windows->files()->panel(QStringLiteral("10001"));
        QVERIFY(receivePanel);
        QTRY_VERIFY_WITH_TIMEOUT(
            receivePanel->receiveStatus()->text().contains(QStringLiteral("打开文件夹")), 10000);
        QVERIFY(
            receivePanel->receiveStatus()->text().contains(QStringLiteral("got.zip<br>接收完毕")));
        // The bar's value and maximum both equal the file size, 40000 bytes.
        QTRY_COMPARE(receivePanel->receiveBar()->value(), bytes.size());
        QCOMPARE(receivePanel->receiveBar()->maximum(), bytes.size());
        QVERIFY(bob.windows->chat(bob.session->friends()->findAccount("10001")->id)->isVisible());
        // Exactly one question was asked on each side, with the expected titles.
        QCOMPARE(sender.titles, QStringList{QStringLiteral("选取要传输的文件")});
        QCOMPARE(receiver.titles, QStringList{QStringLiteral("选取接收来自:alice 的文件")});
        QFile got(receiver.saveAs);
        QVERIFY(got.open(QIODevice::ReadOnly));
        // The saved file matches the source byte for byte.
        QCOMPARE(got.readAll(), bytes);
        alice.session->exit();
        bob.session->exit();
    }

    // The ring sounds exactly while the question is open, however it closes,
    // and never while do-not-disturb is on.
    void ringSoundsWhileTheCallQuestionIsOpen_data() {
        QTest::addColumn<QString>("end");
        // answer is 1 for yes, 0 for no and -1 for no answer. Closing the box with its frame
        // counts as no, while a withdrawal by the caller never calls the answer.
        QTest::addColumn<int>("answer");  // -1: none
        QTest::newRow("yes") << "yes" << 1;
        QTest::newRow("no") << "no" << 0;
        QTest::newRow("closed without a button") << "close" << 0;
        QTest::newRow("withdrawn by the caller") << "withdraw" << -1;
    }
    void ringSoundsWhileTheCallQuestionIsOpen() {
        QFETCH(QString, end);
        QFETCH(int, answer);
        bool quiet = false;
        auto owned = std::make_unique<WatchedRing>();
        WatchedRing* ring = owned.get();
        // The quiet function is read on each ask, so changing the local quiet later switches
        // do-not-disturb without rebuilding the boxes.
        CallBoxes boxes([&quiet] { return quiet; }, std::move(owned));
        int answered = -1;
        boxes.ask(QStringLiteral("alice(10001) 请求语音聊天是否确定"),
                  [&answered](bool yes) { answered = yes ? 1 : 0; });
        QMessageBox* box = boxes.question();
        QVERIFY(box && box->isVisible());
        QVERIFY(boxes.ringing());
        if (end == QLatin1String("yes")) box->button(QMessageBox::Yes)->click();
        if (end == QLatin1String("no")) box->button(QMessageBox::No)->click();
        if (end == QLatin1String("close")) box->close();
        if (end == QLatin1String("withdraw")) boxes.withdraw();
        // However the question ends, the ring stops, and the question is gone.
        QVERIFY(!ring->on);
        QCOMPARE(answered, answer);
        QVERIFY(boxes.question() == nullptr);

        // Do-not-disturb: the question is still asked, in silence.
        quiet = true;
        boxes.ask(QStringLiteral("q"), [](bool) {});
        QVERIFY(boxes.question() != nullptr);
        QVERIFY(!ring->on);
        // The count stays at 1 from the first ask, so the quiet ask never started the ring.
        QCOMPARE(ring->starts, 1);
        boxes.withdraw();
        // Switched on while ringing: the ring stops, the question stays.
        quiet = false;
        boxes.ask(QStringLiteral("q"), [](bool) {});
        QVERIFY(ring->on);
        // silence stops only the ring; the question stays open for an answer.
        boxes.silence();
        QVERIFY(!ring->on);
        QVERIFY(boxes.question() != nullptr);
    }

    void callIsAskedWithoutBlockingAnsweredAndHungUpFromTheOtherSide() {
        DemoClient alice = net_.client("10001", "pw1");
        DemoClient bob = net_.client("10002", "pw2");
        DemoClient erin = net_.client("10005", "pw5");
        for (DemoClient* c : {&alice, &bob, &erin}) {
            QTRY_VERIFY_WITH_TIMEOUT(c->windows->mainWindow()->isVisible(), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002")->online, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(erin.session->friends()->findAccount("10002")->online, 10000);
        // Logged in, no call yet: the media path is not set up.
        QVERIFY(alice.media->calls.isEmpty());
        // bob's ring is replaced with a watched one before any call, so every start is counted
        // from here on.
        WatchedRing* bobRing = watchRing(bob.windows->callBoxes());
        const quint64 bobChat = alice.session->friends()->findAccount("10002")->id;
        alice.session->openChat(bobChat);
        QTRY_VERIFY(alice.windows->chat(bobChat) && alice.windows->chat(bobChat)->isVisible());
        ChatWindow* out = alice.windows->chat(bobChat);
        QTest::mouseClick(out->button(QStringLiteral("voice")), Qt::LeftButton);
        // Pressing the voice button is what sets up alice's media path; its first recorded call is
        // the init.
        QCOMPARE(alice.media->calls, QStringList{QStringLiteral("init 8000 127.0.0.1")});

        // bob is asked in a box that does not block: messages keep arriving.
        QTRY_VERIFY_WITH_TIMEOUT(bob.windows->callBoxes()->question() != nullptr, 10000);
        QCOMPARE(bob.media->calls, QStringList{QStringLiteral("init 8000 127.0.0.1")});
        QMessageBox* question = bob.windows->callBoxes()->question();
        QCOMPARE(question->text(), QStringLiteral("alice(10001) 请求语音聊天是否确定"));
        QCOMPARE(question->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(question->icon(), QMessageBox::Question);
        // The question is not modal, so bob's client keeps handling network messages while it is
        // open.
        QVERIFY(!question->isModal());
        QCOMPARE(erin.session->send(erin.session->friends()->findAccount("10002")->id,
                                    {{false, QStringLiteral("ringing?")}}),
                 clientcore::ClientSession::SendResult::Sent);
        QTRY_VERIFY_WITH_TIMEOUT(bob.session->pendingList().contains(QStringLiteral("10005")),
                                 10000);
        // erin's message arrives while the question is open. The same box stays, and the ring
        // keeps going.
        QVERIFY(bob.windows->callBoxes()->question() == question);
        QVERIFY(bobRing->on);

        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        // Clicking yes stops the ring at once, before any reply comes from the other side.
        QVERIFY(!bobRing->on);
        QTRY_COMPARE_WITH_TIMEOUT(out->button(QStringLiteral("voice"))->text(),
                                  QStringLiteral("断 开 语 聊"), 10000);
        const quint64 aliceChat = bob.session->friends()->findAccount("10001")->id;
        ChatWindow* in = bob.windows->chat(aliceChat);
        QVERIFY(in && in->isVisible());
        QCOMPARE(in->button(QStringLiteral("voice"))->text(), QStringLiteral("断 开 语 聊"));
        // Once the call is accepted, each side asks its media engine with its own number first and
        // the peer's second.
        QVERIFY(alice.media->calls.contains(QStringLiteral("ask 12 10001 10002")));
        QVERIFY(bob.media->calls.contains(QStringLiteral("ask 12 10002 10001")));

        // bob hangs up: alice is told, and both are free again.
        QTest::mouseClick(in->button(QStringLiteral("voice")), Qt::LeftButton);
        // Hanging up changes bob's button text at once. alice's button changes later, when the
        // server tells her client.
        QCOMPARE(in->button(QStringLiteral("voice"))->text(), QStringLiteral("语 音 聊 天"));
        QTRY_COMPARE_WITH_TIMEOUT(out->button(QStringLiteral("voice"))->text(),
                                  QStringLiteral("语 音 聊 天"), 10000);
        QTRY_VERIFY(findBox(QStringLiteral("bob(10002) 断开语音聊天")) != nullptr);
        // alice is told in a box, her media is closed last, both sides are idle, and bob has no
        // call peer left.
        QCOMPARE(alice.media->calls.last(), QStringLiteral("close"));
        QCOMPARE(alice.windows->calls()->phase(), clientcore::CallControl::Phase::Idle);
        QCOMPARE(bob.windows->calls()->phase(), clientcore::CallControl::Phase::Idle);
        QVERIFY(bob.session->calls().peer().isEmpty());

        // Do-not-disturb: the offer is refused without a question or a ring.
        bob.session->setDoNotDisturb(true);
        QTest::mouseClick(out->button(QStringLiteral("voice")), Qt::LeftButton);
        // Under do-not-disturb, alice gets a refusal box and bob gets no question. starts is still
        // 1, so no new ring began.
        QTRY_VERIFY_WITH_TIMEOUT(findBox(QStringLiteral("bob(10002)  拒绝语音聊天")) != nullptr,
                                 10000);
        QVERIFY(bob.windows->callBoxes()->question() == nullptr);
        QCOMPARE(bobRing->starts, 1);
        bob.session->setDoNotDisturb(false);

        // A video offer withdrawn by the caller (here by leaving) closes the question.
        QTest::mouseClick(out->button(QStringLiteral("video")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bob.windows->callBoxes()->question() != nullptr, 10000);
        QCOMPARE(bob.windows->callBoxes()->question()->text(),
                 QStringLiteral("alice(10001) 请求视频聊天是否确定"));
        // The video offer rings again, so starts reaches 2.
        QVERIFY(bobRing->on);
        QCOMPARE(bobRing->starts, 2);
        alice.session->exit();
        // alice leaving withdraws the offer, which closes bob's question, stops the ring and
        // clears his call peer.
        QTRY_VERIFY_WITH_TIMEOUT(bob.windows->callBoxes()->question() == nullptr, 10000);
        QVERIFY(!bobRing->on);
        QVERIFY(bob.session->calls().peer().isEmpty());
        bob.session->exit();
        erin.session->exit();
    }

    void deviceChoiceGoesToTheMediaEngineAndTheSettingsFile() {
        QTemporaryDir dir;
        DemoClient alice = net_.client("10001", "pw1");
        const QString ini = dir.filePath(QStringLiteral("zevi.ini"));
        alice.windows->setSettingsFile(ini);
        MediaSettingsDialog* d = alice.windows->showMediaSettings();
        QVERIFY(d->isVisible());
        // The device choice is a microphone name, with speaker and camera left empty and echo
        // cancellation off.
        d->load({QStringLiteral("Desk Mic"), QString(), QString(), false});
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // The media engine records the choice as microphone|speaker|camera|echo, so empty names
        // leave nothing between the bars and echo off shows as 0.
        QCOMPARE(alice.media->calls.last(), QStringLiteral("devices Desk Mic|||0"));
        QSettings stored(ini, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("media/microphone")).toString(),
                 QStringLiteral("Desk Mic"));
        QCOMPARE(stored.value(QStringLiteral("media/echoCancellation")).toInt(), 0);
        clientcore::ClientSettings read;
        // The file is read back through ClientSettings, so the keys written match the ones the
        // client loads.
        QVERIFY(read.loadIni(ini));
        QCOMPARE(read.microphone(), QStringLiteral("Desk Mic"));
        QVERIFY(!read.echoCancellation());
        alice.session->exit();
    }
    // A new user registers from the login dialog, logs in, finds bob, asks to
    // add him, looks at profiles and edits the own one.
    void newUserRegistersFindsAddsAndEditsTheProfile() {
        DemoClient bob = net_.client("10002", "pw2");
        QTRY_VERIFY_WITH_TIMEOUT(bob.windows->mainWindow()->isVisible(), 10000);

        // Registration through the login dialog's "注册".
        LoginDialog login({});
        // The directory windows attach to this standalone login dialog, which must enable its
        // register button.
        bob.windows->directory()->attachRegistration(&login);
        QVERIFY(login.registerButton()->isEnabled());
        login.registerButton()->click();
        RegisterDialog* form = login.findChild<RegisterDialog*>();
        QVERIFY(form);
        // The nickname contains an asterisk, which the confirmation and bob's prompt both show
        // removed.
        form->nicknameEdit()->setText(QStringLiteral("新*手"));
        form->realNameEdit()->setText(QStringLiteral("赵六"));
        form->phoneEdit()->setText(QStringLiteral("1234"));
        form->passwordEdit()->setText(QStringLiteral("np"));
        form->addressEdit()->setText(QStringLiteral("南京"));
        form->startButton()->click();
        // While registration runs, the register button is hidden and login is disabled. Login is
        // enabled again once registration succeeds, with the progress bar at 4.
        QVERIFY(login.registerButton()->isHidden());
        QVERIFY(!login.loginButton()->isEnabled());
        QMessageBox* done = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((done = findCaption(QStringLiteral("注册成功"))) != nullptr,
                                 10000);
        QVERIFY(login.loginButton()->isEnabled());
        QCOMPARE(login.bar()->value(), 4);
        const QString number =
            done->text().section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 1);
        QCOMPARE(done->text(), QStringLiteral("注册号:%1,匿名:新手\n请妥善保管").arg(number));
        done->close();

        // The new user logs in with the assigned number and the password chosen in the form.
        DemoClient newbie = net_.client(number, QStringLiteral("np"));
        QTRY_VERIFY_WITH_TIMEOUT(newbie.windows->mainWindow()->isVisible(), 10000);
        DirectoryWindows* dir = newbie.windows->directory();
        newbie.windows->mainWindow()->addFriendButton()->click();
        FindDialog* find = dir->findDialog();
        QVERIFY(find->isVisible());
        find->searchEdit()->setText(QStringLiteral("bo"));
        find->searchButton()->click();  // "在线": bob is logged in
        // The search for "bo" must find exactly one row, bob's.
        QTRY_COMPARE_WITH_TIMEOUT(find->list()->topLevelItemCount(), 1, 10000);
        QTreeWidgetItem* row = find->list()->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("10002"));
        QCOMPARE(row->text(1), QStringLiteral("bob"));
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), 0);  // this client, online
        emit find->list()->itemDoubleClicked(row, 0);
        ProfileDialog* profile = find->profileDialog();
        QTRY_VERIFY_WITH_TIMEOUT(profile->isVisible(), 10000);
        QCOMPARE(profile->texts().number, QStringLiteral("10002"));
        // Another user's real name shows as a fixed text in the profile dialog, not as the stored
        // name.
        QCOMPARE(profile->texts().realName, QStringLiteral("私秘"));
        QCOMPARE(profile->actionButton()->text(), QStringLiteral("加为好友"));
        profile->actionButton()->click();
        // Choosing add closes the profile and opens the add dialog for bob's number, with the
        // default group filled in.
        QVERIFY(!profile->isVisible());
        QVERIFY(find->addFriendDialog()->isVisible());
        QCOMPARE(find->addFriendDialog()->text(), QStringLiteral("添加:10002"));
        QCOMPARE(find->addFriendDialog()->groupName(), QStringLiteral("好友组"));
        find->addFriendDialog()->accept();
        FriendRequestPrompt* prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((prompt = findPrompt()) != nullptr, 10000);
        QCOMPARE(prompt->findChild<QLabel*>()->text(), QStringLiteral("新手请求加你为好友"));
        prompt->acceptButton()->click();
        // bob accepts, and the new user's list then contains bob.
        QTRY_VERIFY_WITH_TIMEOUT(newbie.session->friends()->findAccount("10002"), 10000);

        // "查看" in the tree: the friend panel's own profile dialog, without "加为好友".
        emit newbie.windows->tree()->viewRequested(viewIndex(newbie, "10002"));
        ProfileDialog* friendProfile = dir->friendProfileDialog();
        QTRY_VERIFY_WITH_TIMEOUT(friendProfile->isVisible(), 10000);
        // The friend profile dialog hides the action button entirely.
        QVERIFY(friendProfile->actionButton()->isHidden());
        QCOMPARE(friendProfile->texts().nickname, QStringLiteral("bob"));

        // The own profile: read, refused when a field is empty, then saved.
        newbie.windows->mainWindow()->profileButton()->click();
        ProfileDialog* own = dir->ownProfileDialog();
        QTRY_VERIFY_WITH_TIMEOUT(own->isVisible(), 10000);
        QCOMPARE(own->windowTitle(), QStringLiteral("个人信息"));
        QCOMPARE(own->actionButton()->text(), QStringLiteral("更改信息"));
        QCOMPARE(own->texts().realName, QStringLiteral("赵六"));
        // The user's own profile comes back with the real name from registration and a password
        // that is not empty.
        QVERIFY(!own->texts().password.isEmpty());
        // An address made only of spaces counts as an empty field, so the save is refused.
        own->addressEdit()->setText(QStringLiteral("  "));
        own->actionButton()->click();
        QMessageBox* refused = nullptr;
        QTRY_VERIFY((refused = findBox(QStringLiteral("请认真填写个人资料"))) != nullptr);
        refused->close();
        own->addressEdit()->setText(QStringLiteral("苏州"));
        own->actionButton()->click();
        QMessageBox* saved = nullptr;
        // With a real address entered, the same button saves the profile.
        QTRY_VERIFY_WITH_TIMEOUT((saved = findBox(QStringLiteral("更改个人信息成功"))) != nullptr,
                                 10000);
        saved->close();
        newbie.session->exit();
        bob.session->exit();
    }

    // A PNG from disk and a pasted image go out as JPEG pictures; a picture
    // whose file vanished before the send is skipped and the rest still arrives.
    void convertedPicturesArriveAsJpeg() {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(20, 90, 220));
        QVERIFY(img.save(png));
        // A second picture file is saved so it can be inserted and then deleted before the send.
        const QString doomed = dir.filePath(QStringLiteral("gone.jpg"));
        QVERIFY(img.save(doomed));
        QVERIFY(net_.server().setPoints("10001", 6));

        DemoClient alice = net_.client("10001", "pw1");
        DemoClient bob = net_.client("10002", "pw2");
        QTRY_VERIFY_WITH_TIMEOUT(alice.session->friends()->findAccount("10002") &&
                                     alice.session->friends()->findAccount("10002")->online,
                                 10000);
        const quint64 bobChat = alice.session->friends()->findAccount("10002")->id;
        alice.session->openChat(bobChat);
        QTRY_VERIFY(alice.windows->chat(bobChat) && alice.windows->chat(bobChat)->isVisible());
        ChatWindow* out = alice.windows->chat(bobChat);
        QTest::keyClicks(out->input(), QStringLiteral("chart "));
        QVERIFY(out->pictures()->insertFile(png));
        QVERIFY(out->pictures()->insertFile(doomed));
        // The pasted image has an alpha channel, unlike the PNG, and still has to arrive as a
        // JPEG.
        QImage pasted(24, 16, QImage::Format_ARGB32);
        pasted.fill(QColor(240, 200, 0));
        QGuiApplication::clipboard()->setImage(pasted);
        out->input()->paste();
        // The PNG, the doomed file and the pasted image are all in the input at this point.
        QCOMPARE(out->input()->pictures().size(), 3);
        // The doomed file is deleted after insertion, so the send finds it missing and must skip
        // it.
        QVERIFY(QFile::remove(doomed));
        out->send();

        const quint64 aliceChat = bob.session->friends()->findAccount("10001")->id;
        QTRY_VERIFY_WITH_TIMEOUT(bob.session->pendingList().contains(QStringLiteral("10001")),
                                 10000);
        bob.session->openChat(aliceChat);
        ChatWindow* in = bob.windows->chat(aliceChat);
        QTRY_VERIFY_WITH_TIMEOUT(
            in && in->history()->toPlainText().contains(QStringLiteral("chart")), 10000);
        QList<QSize> sizes;
        // Every image fragment in bob's history is walked. Only files under RecvPic are received
        // pictures, and each must decode as JPEG.
        for (QTextBlock b = in->history()->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat()) continue;
                const QString path = QUrl(f.toImageFormat().name()).toLocalFile();
                if (!path.contains(QStringLiteral("RecvPic"))) continue;  // faces and marks
                QCOMPARE(QImageReader(path).format(), QByteArray("jpeg"));
                sizes.append(QImageReader(path).size());
            }
        }
        // Only the PNG's size and the pasted image's size remain, in the order they were inserted,
        // so the missing file was dropped without stopping the rest.
        QCOMPARE(sizes, QList<QSize>({QSize(40, 30), QSize(24, 16)}));
        alice.session->exit();
        bob.session->exit();
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets and message boxes in these tests need.
QTEST_MAIN(ClientTest)
#include "test_client.moc"
