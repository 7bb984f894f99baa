// The session's decisions against a stand-in connection: what it calls,
// what it tells the windows, and the group-name rules of friend calls.
#include <clientcore/files/FileTransfers.h>
#include <clientcore/session/AccountList.h>
#include <clientcore/session/ClientSession.h>

#include <platform/Gbk.h>

#include <gtest/gtest.h>

#include "ArgReading.h"
#include "FakeLink.h"
#include "QtPrinters.h"
#include "SessionEvents.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace clientcore;

namespace {

class SessionTest : public testing::Test {
protected:
    // Every path lives inside the temporary directory, and the timers are cut to tens of
    // milliseconds so keep-alives, reconnects and delays all happen well within the five-second
    // waits.
    void SetUp() override {
        settings.set("paths/data", dir.filePath("data"));
        settings.set("paths/program", dir.filePath("prog"));
        settings.set("timing/keepAliveMs", "20");
        settings.set("timing/recoveryWaitMs", "30");
        settings.set("timing/reconnectMs", "30");
        settings.set("timing/loginCompletedDelayMs", "10");
        settings.set("timing/exitDelayMs", "10");
    }
    void make() {
        // The factory captures its own copy of the server pointer, so every link the session
        // opens, including those of a reconnect, reports to the same server and adds to its open
        // and close counts.
        session = std::make_unique<ClientSession>(
            settings, [s = server] { return std::make_unique<FakeLink>(s); });
    }
    bool waitCalls(const std::string& name, std::size_t count) {
        // Polls while running the event loop, since calls reach the server asynchronously; it
        // yields false after five seconds, which callers turn into a failed assertion.
        return QTest::qWaitFor([&] { return server->callsOf(name).size() >= count; }, 5000);
    }
    // Starts and logs in as 10001 with the given level.
    void online(int level) {
        make();
        session->start("10001");
        ASSERT_TRUE(waitCalls("LoginKU", 1));
        // Only the presence of the account's own number finishes the login; its points become the
        // session level, which decides in the lost-connection tests between reporting the loss and
        // reconnecting.
        server->fire("OnKUUp", upEvent("10001", gbk("自己"), "", level));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, 5000));
    }

    QTemporaryDir dir;
    ClientSettings settings;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    // Declared last, so it is destroyed first, before the server, settings and directory it uses.
    std::unique_ptr<ClientSession> session;
};

}  // namespace

TEST_F(SessionTest, LoginByDialogWritesTheAccountListAndSendsTheFourArguments) {
    make();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    // The list is written as 20002, 10001, and the dialog must offer it in that order.
    accountlist::write(session->paths().accountListFile(), {"20002", "10001"});
    QSignalSpy dialog(session.get(), &ClientSession::loginDialogRequested);
    QSignalSpy progress(session.get(), &ClientSession::loginProgress);
    QSignalSpy title(session.get(), &ClientSession::titleChanged);
    QSignalSpy completed(session.get(), &ClientSession::loginCompleted);
    session->start();
    ASSERT_EQ(dialog.count(), 1);
    EXPECT_EQ(dialog[0][0].toStringList(), (QStringList{"20002", "10001"}));
    session->submitLogin({"20002", "10001"}, "20002", "");
    // After submitting, the file is read back as 10001, 20002, a different order from the one
    // written.
    EXPECT_EQ(accountlist::read(session->paths().accountListFile()),
              (QStringList{"10001", "20002"}));
    ASSERT_TRUE(waitCalls("LoginKU", 1));
    const XVarArray login = server->callsOf("LoginKU")[0];
    EXPECT_EQ(strAt(login, 0), "20002");
    EXPECT_EQ(strAt(login, 1), "");  // an empty password is an empty string element
    EXPECT_EQ(strAt(login, 2), "PC");
    EXPECT_EQ(bytesAt(login, 3), "\x02");
    EXPECT_EQ(progress.count(), 1);

    // Keep-alives before the login answer are dropped; another friend's
    // presence does not complete the login (once that presence is in the
    // friend list, a login it had wrongly completed would show).
    EXPECT_FALSE(session->queueServerCall("H", XVarArray()));
    server->fire("OnKUUp", upEvent("30003", "f", "", 0));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session->friends()->findAccount("30003").has_value(); }, 5000));
    EXPECT_EQ(session->state(), SessionState::LoggingIn);
    // Only the login call has reached the server: neither the refused keep-alive nor anything
    // prompted by the other presence went out.
    EXPECT_EQ(server->names(), std::vector<std::string>{"LoginKU"});

    server->fire("OnKUUp", upEvent("20002", gbk("小明"), "", 4));
    ASSERT_TRUE(completed.wait(5000));
    EXPECT_EQ(session->state(), SessionState::Online);
    EXPECT_EQ(session->level(), 4);
    // The title is built from the nick in the session's own presence, not from anything in the
    // login call.
    EXPECT_EQ(title.last()[0].toString(), "小明-上线");
    // The presence that arrived during the login is kept and shows the friend online.
    EXPECT_TRUE(session->friends()->findAccount("30003")->online);
    ASSERT_TRUE(waitCalls("H", 1));
    // Once online, keep-alives flow at the shortened interval, and the first carries 0 as its
    // first element.
    EXPECT_EQ(intAt(server->callsOf("H")[0], 0), 0);
}

TEST_F(SessionTest, CommandLineLoginUsesTheCommandLinePassword) {
    settings.set("login/commandLinePassword", "xy");
    make();
    QSignalSpy dialog(session.get(), &ClientSession::loginDialogRequested);
    session->start("777");
    ASSERT_TRUE(waitCalls("LoginKU", 1));
    // The number given to start and the password from settings go into the login call, and no
    // dialog is requested.
    EXPECT_EQ(strAt(server->callsOf("LoginKU")[0], 0), "777");
    EXPECT_EQ(strAt(server->callsOf("LoginKU")[0], 1), "xy");
    EXPECT_EQ(dialog.count(), 0);
}

TEST_F(SessionTest, RefusedLoginAndMissingServerEndTheProgram) {
    make();
    QSignalSpy box(session.get(), &ClientSession::messageBox);
    QSignalSpy quit(session.get(), &ClientSession::quitRequested);
    session->start("1");
    server->fire("OnLoginFalse", XVarArray());
    // The refusal is handled asynchronously, so the test waits on the quit signal before reading
    // the message box arguments.
    ASSERT_TRUE(quit.wait(5000));
    EXPECT_EQ(box[0][0].toString(), "登陆失败");
    EXPECT_EQ(box[0][1].toString(), "提示");
    EXPECT_EQ(box[0][2].value<MessageIcon>(), MessageIcon::Exclamation);

    server->refuseOpen = true;
    // A new session replaces the first; with the open refused, the box and the quit request are
    // both emitted before start returns, as the immediate count check shows.
    make();
    QSignalSpy box2(session.get(), &ClientSession::messageBox);
    QSignalSpy quit2(session.get(), &ClientSession::quitRequested);
    session->start("1");
    ASSERT_EQ(quit2.count(), 1);
    EXPECT_EQ(box2[0][0].toString(), "与服务器物理连接失败");
    EXPECT_EQ(box2[0][2].value<MessageIcon>(), MessageIcon::Stop);
}

TEST_F(SessionTest, LostConnectionAtLevelZeroIsReportedAndNotRecovered) {
    online(0);
    QSignalSpy box(session.get(), &ClientSession::messageBox);
    QSignalSpy offline(session.get(), &ClientSession::wentOffline);
    QSignalSpy title(session.get(), &ClientSession::titleChanged);
    QSignalSpy decided(&session->connection(), &ConnectionKeeper::recoveryDecided);
    server->loseConnection();
    ASSERT_TRUE(offline.wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.count() == 1; }, 5000));
    EXPECT_EQ(box[0][0].toString(), "失去网络连接");
    EXPECT_EQ(title.last()[0].toString(), "自己-下线");
    ASSERT_TRUE(QTest::qWaitFor([&] { return decided.count() == 1; }, 5000));
    EXPECT_FALSE(decided[0][0].toBool());  // the recovery decided not to reconnect
    // One open means no reconnect was attempted after the loss at level 0.
    EXPECT_EQ(server->opens, 1);
    EXPECT_EQ(session->state(), SessionState::Offline);
}

TEST_F(SessionTest, LostConnectionAboveLevelZeroReconnectsSilently) {
    online(2);
    QSignalSpy box(session.get(), &ClientSession::messageBox);
    QSignalSpy progress(session.get(), &ClientSession::loginProgress);
    server->loseConnection();
    ASSERT_TRUE(waitCalls("LoginKU", 2));
    // Above level 0 the lost link is closed once and a second one opened, and a new login goes out
    // with no message box shown.
    EXPECT_EQ(server->closes, 1);
    EXPECT_EQ(server->opens, 2);
    EXPECT_EQ(strAt(server->callsOf("LoginKU")[1], 1), "zv");
    EXPECT_GE(progress.count(), 1);
    server->fire("OnKUUp", upEvent("10001", "x", "", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, 5000));
    EXPECT_EQ(box.count(), 0);
}

TEST_F(SessionTest, AutomaticReplyOncePerMessageAndNeverToTheReply) {
    online(1);
    session->setDoNotDisturb(true);
    QSignalSpy sound(session.get(), &ClientSession::playSound);
    server->fire("OnKUMsg", msgEvent("22", "hello"));
    // The second message is the automatic reply text itself, so it must get no reply; the first
    // and third each get one.
    server->fire("OnKUMsg", msgEvent("22", gbk("本人不在,请稍侯联系")));
    server->fire("OnKUMsg", msgEvent("22", "again"));
    // A marker through the same queues: once its reply is out, every reply
    // to the messages before it is out too.
    server->fire("OnKUMsg", msgEvent("23", "marker"));
    // Replies follow the message order, so if the reply text had been answered, the third call
    // would go to 22 rather than to the marker.
    ASSERT_TRUE(waitCalls("KUMsg", 3));
    auto replies = server->callsOf("KUMsg");
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(strAt(replies.back(), 0), "23");
    replies.pop_back();
    for (const XVarArray& r : replies) {
        EXPECT_EQ(strAt(r, 0), "22");
        // The second element is 0 for a message to an account; the group message test sees 1
        // there.
        EXPECT_EQ(intAt(r, 1), 0);
        EXPECT_EQ(bytesAt(r, 2), gbk("本人不在,请稍侯联系"));
    }
    // Do not disturb also silences the message sounds.
    EXPECT_EQ(sound.count(), 0);
}

TEST_F(SessionTest, MessagesWaitForTheChatAndBlinkUntilOpened) {
    online(1);
    QSignalSpy blink(session.get(), &ClientSession::trayBlinking);
    QSignalSpy lines(session.get(), &ClientSession::chatLine);
    QSignalSpy created(session.get(), &ClientSession::chatCreated);
    QSignalSpy sound(session.get(), &ClientSession::playSound);
    // The body holds a backslash followed by 12, which the chat line later splits into text, a
    // face numbered 12, and text.
    server->fire("OnKUMsg", msgEvent("22", "a\\12b"));
    server->fire("OnKUMsg", msgEvent("1000", "admin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound.count() == 2; }, 5000));
    EXPECT_TRUE(sound[0][0].toString().endsWith("sound/msg.wav"));
    // The administrator's message, from 1000, plays the system sound rather than the message
    // sound.
    EXPECT_TRUE(sound[1][0].toString().endsWith("sound/system.wav"));
    // Pending entries keep arrival order.
    EXPECT_EQ(session->pendingList(), (QStringList{"22", "1000"}));
    EXPECT_TRUE(blink.last()[0].toBool());
    // The stranger's chat does not exist yet: its message waits. The
    // administrator's chat exists (hidden) and shows at once.
    ASSERT_EQ(lines.count(), 1);
    const auto stranger = session->friends()->findAccount("22");
    ASSERT_TRUE(stranger && stranger->stranger);

    session->openChat(stranger->id);
    ASSERT_EQ(created.count(), 1);
    // Opening the stranger's chat creates it, titled with the nick the message event carried, then
    // delivers the waiting line.
    EXPECT_EQ(created[0][1].toString(), "与nick22对话");
    ASSERT_EQ(lines.count(), 2);
    const ChatLine line = lines[1][1].value<ChatLine>();
    EXPECT_TRUE(line.header.startsWith("nick22  "));
    ASSERT_EQ(line.parts.size(), 3);
    EXPECT_EQ(line.parts[1].face, 12);
    EXPECT_EQ(session->pendingList(), QStringList{"1000"});
    // Opening the last pending entry takes 1000, leaving the list empty, which turns the tray
    // blinking off.
    session->openLastPending();
    EXPECT_TRUE(session->pendingList().isEmpty());
    EXPECT_FALSE(blink.last()[0].toBool());

    QFile log(session->paths().logFolder() + "/10001/22.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log holds the header converted to GBK, followed by the body bytes exactly as received
    // and a CRLF.
    EXPECT_EQ(log.readAll(),
              QByteArray::fromStdString(gbk(line.header.toStdString().c_str())) + "a\\12b\r\n");
}

TEST_F(SessionTest, GroupMessagesAreLoggedToTheDotTxtFile) {
    online(1);
    const auto group = session->friends()->findGroup(defaultGroup());
    session->openChat(group->id);
    // Trailing line breaks are dropped before sending, so hi all goes out alone.
    EXPECT_EQ(session->send(group->id, {{false, "hi all\r\n\r\n"}}),
              ClientSession::SendResult::Sent);
    ASSERT_TRUE(waitCalls("KUMsg", 1));
    const XVarArray sent = server->callsOf("KUMsg")[0];
    EXPECT_EQ(strAt(sent, 0), "");  // the default group travels as the empty text
    EXPECT_EQ(intAt(sent, 1), 1);
    EXPECT_EQ(bytesAt(sent, 2), "hi all");
    // Text of only blanks and line breaks is reported Empty and nothing is sent.
    EXPECT_EQ(session->send(group->id, {{false, "  \r\n"}}), ClientSession::SendResult::Empty);
    // The default group's empty name makes its log file a bare .txt in the account's folder.
    QFile log(session->paths().logFolder() + "/10001/.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The header line before the text ends with a space.
    EXPECT_TRUE(log.readAll().endsWith(" \r\nhi all\r\n"));
    // The log opens through the windows, and only when it exists.
    QSignalSpy open(session.get(), &ClientSession::openFileRequested);
    session->openLog(group->id);
    // The administrator chat was never written to, so its log file does not exist and no open is
    // requested.
    session->openLog(session->friends()->findAccount("1000")->id);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open[0][0].toString(), log.fileName());
}

TEST_F(SessionTest, FriendCallsUseTheirGroupNameRules) {
    online(1);
    server->fire("OnKUUp", upEvent("31", "a", "", 0));
    server->fire("OnKUUp", upEvent("32", "b", gbk("朋友组"), 0));
    server->fire("OnKUUp", upEvent("33", "c", gbk("同学"), 0));
    FriendList* f = session->friends();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->findAccount("33").has_value(); }, 5000));

    // A friend with an empty group is named under the default group name inside the question.
    EXPECT_EQ(session->deleteQuestion(f->findAccount("31")->id, false), "确定删除(好友组-a)吗");
    EXPECT_EQ(session->deleteQuestion(f->findAccount("32")->id, true), "确定彻底删除(朋友组-b)吗");
    session->deleteFriend(f->findAccount("31")->id, false);
    session->deleteFriend(f->findAccount("32")->id, true);
    ASSERT_TRUE(waitCalls("KillFriend", 1));
    // The plain delete of 31 carries the default group name in GBK; the complete delete of 32
    // carries empty text even though 32 sits in a named group.
    EXPECT_EQ(strAt(server->callsOf("DelFriend")[0], 1), gbk("好友组"));
    EXPECT_EQ(strAt(server->callsOf("KillFriend")[0], 1), "");
    EXPECT_FALSE(f->findAccount("31"));

    QSignalSpy box(session.get(), &ClientSession::messageBox);
    EXPECT_EQ(session->moveCaption(f->findAccount("33")->id), "更改:c 的组");
    // Surrounding blanks are trimmed, and a name equal to the default group goes out as the empty
    // text.
    session->moveFriend(f->findAccount("33")->id, "  好友组 ");
    session->moveFriend(f->findAccount("33")->id, "一二三四五六七八九十");  // 20 GBK bytes
    ASSERT_TRUE(waitCalls("SetFriendZhu", 2));
    EXPECT_EQ(strAt(server->callsOf("SetFriendZhu")[0], 1), "");
    EXPECT_EQ(strAt(server->callsOf("SetFriendZhu")[1], 1), "");
    // The over-long name brings up the message box, yet the second call also carries empty text
    // and the friend stays in the default group.
    EXPECT_EQ(box[0][0].toString(), "组名不能过长");
    EXPECT_EQ(f->findAccount("33")->group, "好友组");

    session->addFriend("33", "x");
    // An account that is already a friend gets a message box and no request.
    EXPECT_EQ(box.last()[0].toString(), "33已是你好友");
    server->fire("OnKUMsg", msgEvent("44", "hi"));  // 44 becomes a stranger
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->findAccount("44").has_value(); }, 5000));
    session->addFriend("44", " 好友组 ");
    ASSERT_TRUE(waitCalls("RequestFriend", 1));
    EXPECT_EQ(strAt(server->callsOf("RequestFriend")[0], 0), "44");
    // The blank-padded default group name is sent as the empty text here too.
    EXPECT_EQ(strAt(server->callsOf("RequestFriend")[0], 1), "");
}

TEST_F(SessionTest, FriendRequestsArePromptedOrRefused) {
    online(1);
    QSignalSpy prompt(session.get(), &ClientSession::friendRequest);
    XVarArray req;
    req.WriteStr("55");
    req.WriteStr("Ann");
    // The request carries number, nick, an int and the greeting text that the answer echoes back.
    req.WriteInt(0);
    req.WriteStr("hello");
    server->fire("OnRequest", req);
    ASSERT_TRUE(prompt.wait(5000));
    EXPECT_EQ(prompt[0][1].toString(), "Ann请求加你为好友");
    EXPECT_TRUE(prompt[0][2].toBool());  // not a friend: may add back
    session->answerFriendRequest("55", FriendRequestAnswer::AcceptAndAdd);
    // Waiting for RequestFriend suffices, since the answer is sent before it.
    ASSERT_TRUE(waitCalls("RequestFriend", 1));
    const XVarArray answer = server->callsOf("ReRequestFriend")[0];
    EXPECT_EQ(strAt(answer, 0), "55");
    EXPECT_EQ(strAt(answer, 1), "hello");
    EXPECT_EQ(intAt(answer, 2), 1);
    std::vector<std::string> order = server->names();
    std::erase(order, "H");  // keep-alives may come between
    EXPECT_EQ(order.back(), "RequestFriend");
    EXPECT_EQ(order[order.size() - 2], "ReRequestFriend");

    session->setDoNotDisturb(true);
    server->fire("OnRequest", req);
    // Under do not disturb the request is refused with 0 and no prompt appears.
    ASSERT_TRUE(waitCalls("ReRequestFriend", 2));
    EXPECT_EQ(intAt(server->callsOf("ReRequestFriend")[1], 2), 0);
    EXPECT_EQ(prompt.count(), 1);
}

TEST_F(SessionTest, UnsafeAccountNumbersAreShownButNeverBecomePaths) {
    online(1);
    QSignalSpy lines(session.get(), &ClientSession::chatLine);
    for (const char* bad : {"../../evil", "12/34", ".."})
        server->fire("OnKUMsg", msgEvent(bad, "hi"));
    // The last unsafe number is awaited, since messages are handled in order.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session->friends()->findAccount("..").has_value(); }, 5000));
    for (const char* bad : {"../../evil", "12/34", ".."})
        session->openChat(session->friends()->findAccount(bad)->id);
    // Each chat still opens and shows its waiting line.
    EXPECT_EQ(lines.count(), 3);
    // Nothing was written for them: no folder or file besides the own account's folder.
    QStringList found;
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // (The history index lives in the data folder under its own fixed names.)
    while (it.hasNext()) {
        const QString path = it.next().mid(dir.path().size());
        // Prefix matches also skip any files whose names extend those index names.
        if (!path.startsWith("/data/history.db") && !path.startsWith("/data/history-text.db"))
            found << path;
    }
    found.sort();
    // Only the data folder and its two subfolders exist; no log or folder was made under any of
    // the unsafe numbers.
    EXPECT_EQ(found, (QStringList{"/data", "/data/RecvPic", "/data/VEVodur"}));
}

TEST_F(SessionTest, PendingEntriesBlinkInTwoPhasesUnlessTheirChatIsVisible) {
    // A 10 ms blink tick lets both icon phases show within the waits.
    settings.set("timing/blinkMs", "10");
    online(1);
    server->fire("OnKUUp", upEvent("31", "a", "", 0, 1));
    server->fire("OnKUMsg", msgEvent("31", "x"));
    // A message in a group puts that group's name on the pending list, not the sender's number.
    server->fire("OnKUMsg", msgEvent("32", "g", gbk("好友组")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->pendingList().size() == 2; }, 5000));
    EXPECT_EQ(session->pendingList(), (QStringList{"31", "好友组"}));
    FriendList* f = session->friends();
    auto iconOf = [&](quint64 id) {
        return f->indexOf(id).data(FriendList::IconIndexRole).toInt();
    };
    const quint64 friendId = f->findAccount("31")->id, groupId = f->findGroup("好友组")->id;
    std::set<int> friendIcons, groupIcons;
    // Sampling until each icon has shown two values catches both blink phases without knowing
    // their timing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            friendIcons.insert(iconOf(friendId));
            groupIcons.insert(iconOf(groupId));
            return friendIcons.size() == 2 && groupIcons.size() == 2;
        },
        5000));
    EXPECT_EQ(friendIcons, (std::set<int>{icon::OnlineA, icon::BlinkA}));
    EXPECT_EQ(groupIcons, (std::set<int>{icon::Group, icon::BlinkGroup}));
    session->openChat(friendId);
    // An opened chat takes the friend off the pending list, so its icon returns to the plain
    // online one at once.
    EXPECT_EQ(iconOf(friendId), icon::OnlineA);
    // The group still blinks: two of its changes are two blink ticks.
    int groupChanges = 0;
    for (int last = iconOf(groupId); groupChanges < 2;) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return iconOf(groupId) != last; }, 5000));
        last = iconOf(groupId);
        ++groupChanges;
        EXPECT_EQ(iconOf(friendId), icon::OnlineA);  // off the pending list: no more blinking
    }
}

TEST_F(SessionTest, RemovedContactsLeaveThePendingList) {
    online(1);
    QSignalSpy blink(session.get(), &ClientSession::trayBlinking);
    server->fire("OnKUUp", upEvent("31", "a", "", 0));
    server->fire("OnKUMsg", msgEvent("31", "from a friend"));
    server->fire("OnKUMsg", msgEvent("66", "from a stranger"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->pendingList().size() == 2; }, 5000));
    // The stranger blocks us, then we delete the friend: neither entry can be
    // opened any more, so neither may keep the tray blinking.
    XVarArray kill;
    kill.WriteStr("66");
    kill.WriteStr("nick66");
    // The stranger's removal event carries number and nick.
    server->fire("OnKillFriend", kill);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->friends()->findAccount("66"); }, 5000));
    EXPECT_EQ(session->pendingList(), QStringList{"31"});
    session->deleteFriend(session->friends()->findAccount("31")->id, false);
    // Deleting the friend drops its pending entry synchronously.
    EXPECT_TRUE(session->pendingList().isEmpty());
    ASSERT_FALSE(blink.isEmpty());
    // With the list empty, the last tray signal turns blinking off.
    EXPECT_FALSE(blink.last()[0].toBool());
}

TEST_F(SessionTest, FileOfferFromAnUnknownSenderMakesAStrangerFirst) {
    online(1);
    QSignalSpy files(&session->files(), &FileTransfers::fileOffered);
    XVarArray offer;
    offer.WriteStr("66");
    offer.WriteStr("Fay");
    offer.WriteInt(1);
    offer.WriteStr("/x/a.txt");
    offer.WriteInt(0);  // size 0: nothing
    server->fire("OnHaveNewFile", offer);
    XVarArray real;
    real.WriteStr("66");
    real.WriteStr("Fay");
    real.WriteInt(1);
    real.WriteStr("/x/a.txt");
    real.WriteInt(42);
    server->fire("OnHaveNewFile", real);
    ASSERT_TRUE(files.wait(5000));
    // The zero-size offer produced no signal; only the one of size 42 did.
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(files[0][2].toLongLong(), 42);
    const auto stranger = session->friends()->findAccount("66");
    ASSERT_TRUE(stranger);
    // The unknown sender is added to the strangers group and marked online.
    EXPECT_EQ(stranger->group, "陌生人");
    EXPECT_TRUE(stranger->online);
}

TEST_F(SessionTest, ReceivedTextIsLoggedByteForByte) {
    online(1);
    const std::string odd =
        std::string("\x81\x20ok ") + gbk("好");      // a broken GBK pair, then valid text
    server->fire("OnKUMsg", msgEvent("1000", odd));  // the administrator's chat shows at once
    const QString path = session->paths().logFolder() + "/10001/1000.txt";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The bytes reach the log unchanged, so no conversion round trip may alter the broken pair.
    EXPECT_TRUE(log.readAll().endsWith(QByteArray::fromStdString(odd) + "\r\n"));
}

TEST_F(SessionTest, ALostConnectionShowsFriendsOfflineAndKeepsTypedMessagesUnsent) {
    online(2);
    server->fire("OnKUUp", upEvent("10002", "bob", "", 0));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return session->friends()->findAccount("10002") &&
                   session->friends()->findAccount("10002")->online;
        },
        5000));
    const quint64 bob = session->friends()->findAccount("10002")->id;
    session->openChat(bob);
    QSignalSpy lines(session.get(), &ClientSession::chatLine);
    QSignalSpy unsent(session.get(), &ClientSession::unsentMessages);

    server->loseConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->state() != SessionState::Online; }, 5000));
    // Nobody's presence is known without the connection.
    EXPECT_FALSE(session->friends()->findAccount("10002")->online);

    // Typed while down: shown, then marked as not sent, and never queued.
    const std::size_t sentBefore = server->callsOf("KUMsg").size();
    EXPECT_EQ(session->send(bob, {{false, QStringLiteral("are you there")}}),
              ClientSession::SendResult::Sent);
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines[1][1].value<ChatLine>().header, QStringLiteral("消息未能发送"));
    EXPECT_EQ(session->unsentCount(bob), 1);

    // Back online: the windows are asked, and a resend goes out once.
    ASSERT_TRUE(waitCalls("LoginKU", 2));
    server->fire("OnKUUp", upEvent("10001", "x", "", 2));
    ASSERT_TRUE(unsent.wait(5000));
    EXPECT_EQ(unsent[0][0].toULongLong(), bob);
    EXPECT_EQ(unsent[0][1].toInt(), 1);
    // No message went out automatically after the reconnect; only the explicit resend sends it,
    // once, and clears the count.
    EXPECT_EQ(server->callsOf("KUMsg").size(), sentBefore);
    session->resendUnsent(bob);
    ASSERT_TRUE(waitCalls("KUMsg", sentBefore + 1));
    EXPECT_EQ(bytesAt(server->callsOf("KUMsg").back(), 2), "are you there");
    EXPECT_EQ(session->unsentCount(bob), 0);
}
