// Two client cores against a real messaging server on a free loopback port.
#include <clientcore/session/ClientSession.h>

#include <platform/Gbk.h>
#include <zeviserver/EmbeddedServer.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace clientcore;

namespace {

// Upper bound in milliseconds for each wait; qWaitFor returns as soon as its condition holds, so
// passing tests don't wait this long.
constexpr int kWait = 10000;

// One client: a session with its own data folder and the spies a test reads.
struct Client {
    // The short timing values let reconnects, recovery and exits finish within the tests' waits.
    Client(const QString& folder, uint16_t port, const QString& commandLinePassword = {}) {
        settings.set("server/port", QString::number(port));
        settings.set("server/tls", "0");  // the plain port
        settings.set("paths/data", folder + "/data");
        settings.set("paths/program", folder + "/prog");
        settings.set("timing/recoveryWaitMs", "50");
        settings.set("timing/reconnectMs", "50");
        settings.set("timing/loginCompletedDelayMs", "10");
        settings.set("timing/exitDelayMs", "10");
        // Without a command-line password, logging in goes through the login dialog, as
        // ServerTest::login does.
        if (!commandLinePassword.isEmpty())
            settings.set("login/commandLinePassword", commandLinePassword);
        session = std::make_unique<ClientSession>(settings);
        // The spies are attached right after the session is made and before start, so signals
        // emitted during start are counted too.
        lines = std::make_unique<QSignalSpy>(session.get(), &ClientSession::chatLine);
        boxes = std::make_unique<QSignalSpy>(session.get(), &ClientSession::messageBox);
        requests = std::make_unique<QSignalSpy>(session.get(), &ClientSession::friendRequest);
    }
    bool online() {
        return QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, kWait);
    }
    // Polls the friend list until the account's entry satisfies ok.
    std::optional<FriendInfo> waitFriend(const QString& account,
                                         std::function<bool(const FriendInfo&)> ok) {
        std::optional<FriendInfo> info;
        const bool found = QTest::qWaitFor(
            [&] {
                info = session->friends()->findAccount(account);
                return info && ok(*info);
            },
            kWait);
        // On a timeout info may still hold an entry that failed ok, so nullopt is returned instead
        // of that stale entry.
        return found ? info : std::nullopt;
    }
    // A chatLine signal carries the chat's id as argument 0 and the ChatLine as argument 1.
    ChatLine line(int i) const { return (*lines)[i][1].value<ChatLine>(); }
    QString boxText(int i) const { return (*boxes)[i][0].toString(); }

    ClientSettings settings;
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<QSignalSpy> lines, boxes, requests;
};

// Flattens a line for comparison: a face becomes <n> and a picture <pic>, so text "hi ", face 12
// and text " 你好" read "hi <12> 你好".
QString textOf(const ChatLine& line) {
    QString out;
    for (const MessagePart& p : line.parts) {
        if (p.kind == MessagePart::Kind::Text)
            out += p.text;
        else if (p.kind == MessagePart::Kind::Face)
            out += QString("<%1>").arg(p.face);
        else
            out += "<pic>";
    }
    return out;
}

class ServerTest : public testing::Test {
protected:
    // Port 0 lets the server pick a free loopback port; every account gets 4 points, which the
    // first test reads back as level 4, a level at which a lost link reconnects.
    void SetUp() override {
        zeviserver::ServerOptions options;
        options.port = 0;
        options.fastPasswordHashing = true;
        server = std::make_unique<zeviserver::EmbeddedServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        ASSERT_TRUE(server->createAccount("10001", "pa", "Alice"));
        ASSERT_TRUE(server->createAccount("10002", "pb", "Bob"));
        ASSERT_TRUE(server->createAccount("10003", "pc", "Carol"));
        for (const char* n : {"10001", "10002", "10003"}) server->setPoints(n, 4);
    }
    // Logs in through the dialog values.
    std::unique_ptr<Client> login(const QString& account, const QString& password) {
        // Each account gets its own data folder under the temporary dir, so logs and received
        // pictures never mix between clients.
        auto c = std::make_unique<Client>(dir.filePath(account), server->port());
        QSignalSpy dialog(c->session.get(), &ClientSession::loginDialogRequested);
        c->session->start();
        // A start without an account asks for the dialog exactly once; the values then arrive
        // through submitLogin.
        EXPECT_EQ(dialog.count(), 1);
        c->session->submitLogin({}, account, password);
        EXPECT_TRUE(c->online()) << account.toStdString();
        return c;
    }
    // Exits and logs in again with a fresh session: the friend list is then
    // only what the server has stored.
    void relogin(std::unique_ptr<Client>& c, const QString& account, const QString& password) {
        // The test waits for the server to see the account offline before the new session logs in,
        // so the new login doesn't race the old connection.
        c->session->exit();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !server->isOnline(account.toStdString()); }, kWait));
        c.reset();
        c = login(account, password);
    }
    // Friendship is stored in both directions; an empty group puts the friend in the default
    // group, as the first test's group check shows.
    void befriend(const char* a, const char* b, const char* group = "") {
        ASSERT_TRUE(server->addFriend(a, b, group));
        ASSERT_TRUE(server->addFriend(b, a, group));
    }

    QTemporaryDir dir;
    std::unique_ptr<zeviserver::EmbeddedServer> server;
};

}  // namespace

TEST_F(ServerTest, TwoClientsLogInSeeEachOtherAndTalk) {
    befriend("10001", "10002");
    auto alice = login("10001", "pa");
    EXPECT_EQ(alice->session->nickname(), "Alice");
    EXPECT_EQ(alice->session->level(), 4);
    // Bob logs in from the command line with the command-line password.
    ASSERT_TRUE(server->setPassword("10002", "zq"));
    auto bob = std::make_unique<Client>(dir.filePath("bob"), server->port(), "zq");
    bob->session->start("10002");
    ASSERT_TRUE(bob->online());

    const auto bobAtAlice =
        alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(bobAtAlice);
    EXPECT_EQ(bobAtAlice->group, "好友组");
    EXPECT_EQ(bobAtAlice->name, "Bob");
    ASSERT_TRUE(bob->waitFriend("10001", [](const FriendInfo& f) { return f.online; }));

    // A plain message with a face, shown to Bob once he opens the chat.
    alice->session->openChat(bobAtAlice->id);
    // The "\12" in the text arrives as face 12, as the check on Bob's side shows.
    ASSERT_EQ(alice->session->send(bobAtAlice->id, {{false, "hi \\12 你好"}}),
              ClientSession::SendResult::Sent);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bob->session->pendingList().contains("10001"); }, kWait));
    const quint64 aliceAtBob = bob->session->friends()->findAccount("10001")->id;
    bob->session->openChat(aliceAtBob);
    // Bob's chat is closed while the message arrives, so his one line appears only when openChat
    // shows the pending message.
    ASSERT_EQ(bob->lines->count(), 1);
    EXPECT_EQ(textOf(bob->line(0)), "hi <12> 你好");
    // The header starts with the sender's nickname and two spaces.
    EXPECT_TRUE(bob->line(0).header.startsWith("Alice  "));

    // And back, to a chat that is open: shown at once, no pending entry.
    bob->session->send(aliceAtBob, {{false, "yo"}});
    // Alice's first line is her own "hi", so two lines mean Bob's reply was shown at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->lines->count() == 2; }, kWait));
    EXPECT_EQ(textOf(alice->line(1)), "yo");
    EXPECT_FALSE(alice->session->pendingList().contains("10002"));

    // A group message arrives in Bob's default-group chat, which exists from the start.
    const quint64 group = alice->session->friends()->findGroup("好友组")->id;
    alice->session->send(group, {{false, "to all"}});
    // Bob's lines are his pending "hi", his own "yo" and now the group message, so index 2 is the
    // one to read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->lines->count() == 3; },
                                kWait));  // Bob's own "yo" is line 1
    // The group message lands in the chat with the group's id, not in Alice's personal chat.
    EXPECT_EQ((*bob->lines)[2][0].value<quint64>(),
              bob->session->friends()->findGroup("好友组")->id);
    EXPECT_EQ(textOf(bob->line(2)), "to all");

    // Bob's conversation log holds both entries, GBK, byte for byte.
    QFile log(bob->session->paths().logFolder() + "/10002/10001.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log keeps the face as the typed "\12" text rather than <12>, ends each entry with CRLF,
    // and is compared as the GBK bytes of header plus text.
    const QByteArray expected = QByteArray::fromStdString(platform::gbk::fromUtf8(
        (bob->line(0).header + "hi \\12 你好\r\n" + bob->line(1).header + "yo\r\n").toStdString()));
    EXPECT_EQ(log.readAll(), expected);
}

TEST_F(ServerTest, LoginRefusedEndsTheProgram) {
    auto c = std::make_unique<Client>(dir.filePath("x"), server->port());
    QSignalSpy quit(c->session.get(), &ClientSession::quitRequested);
    c->session->start();
    c->session->submitLogin({}, "10001", "wrong");
    ASSERT_TRUE(quit.wait(kWait));
    ASSERT_GE(c->boxes->count(), 1);
    EXPECT_EQ(c->boxText(0), "登陆失败");
}

TEST_F(ServerTest, NoServerEndsTheProgram) {
    const uint16_t port = server->port();
    server->stop();
    auto c = std::make_unique<Client>(dir.filePath("x"), port);
    QSignalSpy quit(c->session.get(), &ClientSession::quitRequested);
    c->session->start("10001");
    // No wait is needed here: with the server stopped, quitRequested is already counted once start
    // returns.
    ASSERT_EQ(quit.count(), 1);
    EXPECT_EQ(c->boxText(0), "与服务器物理连接失败");
}

TEST_F(ServerTest, PresenceGroupsStrangersAndOfflineEntries) {
    befriend("10001", "10002", "同学");
    befriend("10001", "10003");
    auto alice = login("10001", "pa");
    // Carol and Bob are offline: entries at the end of their groups.
    const auto carol = alice->waitFriend("10003", [](const FriendInfo&) { return true; });
    ASSERT_TRUE(carol);
    EXPECT_FALSE(carol->online);
    EXPECT_EQ(alice->waitFriend("10002", [](const FriendInfo&) { return true; })->group, "同学");
    // Friends of this client's own kind show the icon set of "PC" users.
    const auto iconOf = [&](quint64 id) {
        return alice->session->friends()->indexOf(id).data(FriendList::IconIndexRole).toInt();
    };
    // Friends of this client's own kind use the A icon set, offline here and online once Bob logs
    // in.
    EXPECT_EQ(iconOf(carol->id), icon::OfflineA);

    auto bob = login("10002", "pb");
    const auto bobOnline = alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(bobOnline);
    EXPECT_EQ(iconOf(bobOnline->id), icon::OnlineA);
    bob->session->exit();
    ASSERT_TRUE(alice->waitFriend("10002", [](const FriendInfo& f) { return !f.online; }));

    // Someone who is no friend writes: a stranger.
    const std::string dave = server->createAccountNextFree("pd", "Dave");
    auto d = login(QString::fromStdString(dave), "pd");
    d->session->openChat(d->session->friends()->groupChat("陌生人"));
    const quint64 strangerChat = d->session->friends()->ensureContact("10001", "Alice", true);
    d->session->send(strangerChat, {{false, "hello"}});
    const auto s = alice->waitFriend(QString::fromStdString(dave),
                                     [](const FriendInfo& f) { return f.stranger; });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->group, "陌生人");
    // Alice shows Dave under the strangers' group, yet he is not in her friend list as a friend.
    EXPECT_FALSE(alice->session->friends()->isFriend(QString::fromStdString(dave)));
}

TEST_F(ServerTest, RichMessageWithTwoPicturesArrivesByteIdentical) {
    befriend("10001", "10002");
    auto alice = login("10001", "pa");
    auto bob = login("10002", "pb");
    const auto bobAtAlice =
        alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(bobAtAlice);
    // pic2 is 10,240 bytes; both patterns vary from byte to byte, so a misplaced chunk changes the
    // file.
    QByteArray pic1(25000, '\0'), pic2(10240, '\0');
    for (int i = 0; i < pic1.size(); ++i) pic1[i] = static_cast<char>(i * 31 + 7);
    for (int i = 0; i < pic2.size(); ++i) pic2[i] = static_cast<char>(i * 17 + 3);
    const QString p1 = dir.filePath("one.gif"), p2 = dir.filePath("two.jpg");
    for (auto [path, data] : {std::pair{p1, pic1}, std::pair{p2, pic2}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    ASSERT_EQ(alice->session->send(bobAtAlice->id,
                                   {{false, "see "}, {true, p1}, {false, " and "}, {true, p2}}),
              ClientSession::SendResult::Sent);
    // The condition always holds, so this only waits until Alice's entry exists on Bob's side.
    const quint64 aliceAtBob = bob->waitFriend("10001", [](const FriendInfo&) { return true; })->id;
    bob->session->openChat(aliceAtBob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->lines->count() == 1; }, kWait));
    const ChatLine line = bob->line(0);
    EXPECT_EQ(textOf(line), "see <pic> and <pic>");
    // Parts 1 and 3 are the pictures, as their places in the sent segments give.
    for (auto [i, data] : {std::pair{1, pic1}, std::pair{3, pic2}}) {
        QFile f(line.parts[i].path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << line.parts[i].path.toStdString();
        EXPECT_EQ(f.readAll(), data);
        EXPECT_TRUE(line.parts[i].path.startsWith(bob->session->paths().pictureFolder()));
    }
    // The log shows each picture in place as {path}.
    QFile log(bob->session->paths().logFolder() + "/10002/10001.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log writes each picture in place as its saved path in braces, between the surrounding
    // text.
    EXPECT_TRUE(log.readAll().endsWith(
        ("see {" + line.parts[1].path + "} and {" + line.parts[3].path + "}\r\n").toUtf8()));
    // A second picture right away is refused by the level's interval.
    EXPECT_EQ(alice->session->send(bobAtAlice->id, {{true, p1}}),
              ClientSession::SendResult::TooSoon);
}

TEST_F(ServerTest, AutomaticReplyOncePerMessageNeverToTheReply) {
    befriend("10001", "10002");
    auto alice = login("10001", "pa");
    auto bob = login("10002", "pb");
    const quint64 bobAtAlice =
        alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; })->id;
    const quint64 aliceAtBob =
        bob->waitFriend("10001", [](const FriendInfo& f) { return f.online; })->id;
    // Both clients are set to do-not-disturb, so each could answer the other's messages
    // automatically.
    alice->session->setDoNotDisturb(true);
    bob->session->setDoNotDisturb(true);
    alice->session->openChat(bobAtAlice);
    bob->session->openChat(aliceAtBob);
    alice->session->send(bobAtAlice, {{false, "one"}});
    alice->session->send(bobAtAlice, {{false, "two"}});
    // Alice sees her two messages and one reply for each.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->lines->count() == 4; }, kWait));
    EXPECT_EQ(textOf(alice->line(2)), "本人不在,请稍侯联系");
    EXPECT_EQ(textOf(alice->line(3)), "本人不在,请稍侯联系");
    // The replies are not answered: a marker Alice sends now travels behind
    // any answer she had queued, and Bob sees nothing but the two and the marker.
    alice->session->send(bobAtAlice, {{false, "marker"}});
    // Waiting for at least three and then requiring exactly three catches an automatic answer that
    // arrived before the marker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->lines->count() >= 3; }, kWait));
    ASSERT_EQ(bob->lines->count(), 3);
    EXPECT_EQ(textOf(bob->line(0)), "one");
    EXPECT_EQ(textOf(bob->line(1)), "two");
    EXPECT_EQ(textOf(bob->line(2)), "marker");
}

TEST_F(ServerTest, FriendRequestAcceptRefuseDeleteAndBlock) {
    auto alice = login("10001", "pa");
    auto bob = login("10002", "pb");
    auto carol = login("10003", "pc");

    // The spaces around the group name are trimmed, so Bob lands in "同事", as checked after he
    // accepts.
    alice->session->addFriend("10002", " 同事 ");
    ASSERT_TRUE(bob->requests->wait(kWait));
    EXPECT_EQ((*bob->requests)[0][1].toString(), "Alice请求加你为好友");
    bob->session->answerFriendRequest("10001", FriendRequestAnswer::Accept);
    const auto b = alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(b);
    EXPECT_EQ(b->group, "同事");

    alice->session->addFriend("10003", "");
    ASSERT_TRUE(carol->requests->wait(kWait));
    carol->session->answerFriendRequest("10001", FriendRequestAnswer::Refuse);
    // Carol's refusal reaches Alice as a message box, not as a friend-list change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->boxes->count() == 1; }, kWait));
    EXPECT_EQ(alice->boxText(0), "Carol拒绝加为好友");

    // Carol now befriends Alice; Alice deletes Carol, then blocks Bob.
    befriend("10001", "10003");
    // The false argument deletes without blocking; Alice's deletion of Bob below passes true and
    // Bob's box then names the blacklist.
    carol->session->deleteFriend(carol->session->friends()->ensureContact("10001", "Alice", true),
                                 false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->boxes->count() == 2; }, kWait));
    EXPECT_EQ(alice->boxText(1), "Carol将你从联系列表中删除");

    // Bob knows Alice once she writes to him; blocking him removes her entry.
    alice->session->send(b->id, {{false, "bye"}});
    // Bob must have Alice's entry before the block, so the final check shows that the block
    // removed it.
    ASSERT_TRUE(bob->waitFriend("10001", [](const FriendInfo&) { return true; }));
    alice->session->deleteFriend(b->id, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->boxes->count() == 1; }, kWait));
    EXPECT_EQ(bob->boxText(0), "Alice将你拉入黑名单删除");
    EXPECT_FALSE(bob->session->friends()->findAccount("10001"));
}

TEST_F(ServerTest, LostConnectionAtLevelZeroIsReported) {
    // At zero points the level is zero, and level 0 does not reconnect, so the lost link stays
    // lost and is reported.
    server->setPoints("10001", 0);
    auto alice = login("10001", "pa");
    QSignalSpy offline(alice->session.get(), &ClientSession::wentOffline);
    QSignalSpy decided(&alice->session->connection(), &ConnectionKeeper::recoveryDecided);
    server->dropConnection("10001");
    ASSERT_TRUE(offline.wait(kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->boxes->count() == 1; }, kWait));
    EXPECT_EQ(alice->boxText(0), "失去网络连接");
    ASSERT_TRUE(QTest::qWaitFor([&] { return decided.count() == 1; }, kWait));
    EXPECT_FALSE(decided[0][0].toBool());  // the recovery decided not to reconnect
    EXPECT_EQ(alice->session->state(), SessionState::Offline);
    EXPECT_FALSE(server->isOnline("10001"));
}

// With the 4 points from SetUp the client reconnects by itself.
TEST_F(ServerTest, LostConnectionAboveLevelZeroReconnectsSilently) {
    auto alice = login("10001", "pa");
    QSignalSpy offline(alice->session.get(), &ClientSession::wentOffline);
    server->dropConnection("10001");
    ASSERT_TRUE(offline.wait(kWait));
    ASSERT_TRUE(alice->online());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->isOnline("10001"); }, kWait));
    // A silent reconnect shows no message box at all.
    EXPECT_EQ(alice->boxes->count(), 0);
}

TEST_F(ServerTest, MovedFriendIsInTheNewGroupAfterLoggingInAgain) {
    befriend("10001", "10002", "旧组");
    auto alice = login("10001", "pa");
    auto bob = login("10002", "pb");
    struct Case {
        const char* typed;
        const char* group;  // where the friend is shown, then and after logging in again
        bool tooLong;
    };
    // Each row moves to a group other than the one before it.
    const Case cases[] = {
        {"同学", "同学", false},
        {" 好友组 ", "好友组", false},  // the default group, sent as the empty text
        {"一二三四五六七八九x", "一二三四五六七八九x", false},  // 19 bytes in GBK: kept
        {"一二三四五六七八九十", "好友组", true},               // 20 bytes: refused, default group
        {"朋友组", "朋友组", false},  // a move substitutes only "好友组"
        {"  ", "好友组", false},
    };
    // Each row starts where the row before it left Bob, which is why every group differs from the
    // one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto before =
            alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
        ASSERT_TRUE(before);
        // Ensures that each row really moves Bob to another group.
        ASSERT_NE(before->group, c.group);
        alice->session->moveFriend(before->id, QString::fromUtf8(c.typed));
        // The move takes effect locally at once, so the entry is read without waiting for the
        // server.
        const auto moved = alice->session->friends()->findAccount("10002");
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->group, c.group);
        EXPECT_TRUE(moved->online);
        // Only the too-long row shows a box; the others move without one.
        ASSERT_EQ(alice->boxes->count(), c.tooLong ? 1 : 0);
        if (c.tooLong) {
            EXPECT_EQ(alice->boxText(0), "组名不能过长");
        }
        // Logging in again shows the group the server stored, not just the local change.
        ASSERT_NO_FATAL_FAILURE(relogin(alice, "10001", "pa"));
        EXPECT_TRUE(alice->waitFriend(
            "10002", [&](const FriendInfo& f) { return f.online && f.group == c.group; }));
        // A message to that group reaches Bob: the server files him under
        // the very name the group's messages carry.
        bob->session->openChat(bob->session->friends()->groupChat(c.group));
        const int seen = bob->lines->count();
        const QString text = QStringLiteral("to %1").arg(c.group);
        // Sending to the group's chat reaches Bob only if the server stored him under the same
        // group name Alice's messages carry.
        ASSERT_EQ(
            alice->session->send(alice->session->friends()->groupChat(c.group), {{false, text}}),
            ClientSession::SendResult::Sent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bob->lines->count() == seen + 1; }, kWait));
        EXPECT_EQ(textOf(bob->line(seen)), text);
    }

    // The server also tells Alice the new group when Bob comes back, without
    // her logging in again.
    const auto b = alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(b);
    // The move happens while Bob is online; after he exits and logs in again, Alice must see the
    // new group without logging in herself.
    alice->session->moveFriend(b->id, "同学");
    bob->session->exit();
    ASSERT_TRUE(alice->waitFriend("10002", [](const FriendInfo& f) { return !f.online; }));
    bob.reset();
    bob = login("10002", "pb");
    const auto back = alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->group, "同学");
}

TEST_F(ServerTest, AcceptedRequestsKeepTheirGroupsAfterLoggingInAgain) {
    auto alice = login("10001", "pa");
    auto bob = login("10002", "pb");
    auto carol = login("10003", "pc");

    // Alice asks Bob into "同事"; Bob agrees and asks back, which puts Alice
    // into his default group once she agrees.
    alice->session->addFriend("10002", " 同事 ");
    ASSERT_TRUE(bob->requests->wait(kWait));
    // AcceptAndAdd accepts and sends Alice a request back; her Accept puts her into Bob's default
    // group.
    bob->session->answerFriendRequest("10001", FriendRequestAnswer::AcceptAndAdd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->requests->count() == 1; }, kWait));
    EXPECT_EQ((*alice->requests)[0][1].toString(), "Bob请求加你为好友");
    EXPECT_FALSE((*alice->requests)[0][2].toBool());  // Bob is her friend by now: no "add back"
    alice->session->answerFriendRequest("10002", FriendRequestAnswer::Accept);
    ASSERT_TRUE(bob->waitFriend(
        "10001", [](const FriendInfo& f) { return f.online && f.group == "好友组"; }));

    // Asking Carol into "好友组" is asking into the default group.
    alice->session->addFriend("10003", "好友组");
    ASSERT_TRUE(carol->requests->wait(kWait));
    carol->session->answerFriendRequest("10001", FriendRequestAnswer::Accept);
    ASSERT_TRUE(alice->waitFriend(
        "10003", [](const FriendInfo& f) { return f.online && f.group == "好友组"; }));

    // Both log in again, so the checks below read only what the server stored from the accepted
    // requests.
    ASSERT_NO_FATAL_FAILURE(relogin(alice, "10001", "pa"));
    ASSERT_NO_FATAL_FAILURE(relogin(bob, "10002", "pb"));
    const auto bobAtAlice =
        alice->waitFriend("10002", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(bobAtAlice);
    EXPECT_EQ(bobAtAlice->group, "同事");
    const auto carolAtAlice =
        alice->waitFriend("10003", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(carolAtAlice);
    EXPECT_EQ(carolAtAlice->group, "好友组");
    const auto aliceAtBob = bob->waitFriend("10001", [](const FriendInfo& f) { return f.online; });
    ASSERT_TRUE(aliceAtBob);
    EXPECT_EQ(aliceAtBob->group, "好友组");

    // Alice's default group holds Carol under the name its messages carry.
    carol->session->openChat(carol->session->friends()->groupChat("好友组"));
    alice->session->send(alice->session->friends()->groupChat("好友组"), {{false, "to all"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return carol->lines->count() == 1; }, kWait));
    EXPECT_EQ(textOf(carol->line(0)), "to all");
}
