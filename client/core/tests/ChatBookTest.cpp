// The chat book on its own: the picture sender and the sending rules.
#include <clientcore/chats/ChatBook.h>
#include <clientcore/link/MessageWire.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "FakeLink.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Returns the bytes at element position 2 of a KUMsgEx argument array, or an empty string if there
// is no such position. The array is taken by value because positioning changes its read state.
std::string bodyOf(XVarArray a) {
    std::vector<unsigned char> b;
    if (a.SetOrderElementPos(2)) a.ReadBytes(b);
    return std::string(b.begin(), b.end());
}

class ChatBookTest : public testing::Test {
protected:
    // The test checks that each rich call uses callWaitMs of 1234 as its timeout. The keeper is
    // started and the own presence accepted before the chat book starts, so it sends as a
    // logged-in client.
    void SetUp() override {
        settings.set("paths/data", dir.filePath("data"));
        settings.set("timing/callWaitMs", "1234");
        paths = std::make_unique<ClientPaths>(settings);
        paths->ensureDataFolders();
        alerts = std::make_unique<Alerts>(*paths, switches);
        keeper = std::make_unique<ConnectionKeeper>(
            settings, *paths, [s = server] { return std::make_unique<FakeLink>(s); }, table,
            *alerts);
        chats = std::make_unique<ChatBook>(settings, *paths, friends, *keeper, switches, *alerts);
        ASSERT_TRUE(keeper->start("10001"));
        PresenceRecord me;
        me.number.assign("10001");
        me.points = 4;  // a level whose picture interval has passed at the start
        ASSERT_TRUE(keeper->acceptOwnPresence(me));
        chats->start();
    }
    QString pictureFile(int size) {
        // Writes size bytes, each (i * 7) cut to a char, to p.gif, replacing any earlier file. The
        // content is compared with the reassembled chunks later on.
        const QString path = dir.filePath("p.gif");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
        f.write(data);
        return path;
    }

    QTemporaryDir dir;
    ClientSettings settings;
    SessionSwitches switches;
    EventTable table;
    FriendList friends;
    std::unique_ptr<ClientPaths> paths;
    std::unique_ptr<Alerts> alerts;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<ConnectionKeeper> keeper;
    std::unique_ptr<ChatBook> chats;
};

}  // namespace

TEST_F(ChatBookTest, PicturesFollowTheHeadInChunksAndEachRichCallWaitsTheCallTime) {
    const quint64 chat = friends.ensureContact("22", "b", true);
    // A picture of two full chunks plus 100 bytes goes out as one head, three data pieces (full,
    // full, 100 bytes) and one end, making five KUMsgEx calls.
    const QString path = pictureFile(2 * wire::kPictureChunk + 100);
    QSignalSpy lines(chats.get(), &ChatBook::chatLine);
    chats->ensureCreated(chat);
    ASSERT_EQ(chats->send(chat, {{false, "see "}, {true, path}}), SendResult::Sent);
    ASSERT_EQ(lines.count(), 1);  // shown at once as the own line
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->callsOf("KUMsgEx").size() == 5; }, 5000));

    std::vector<wire::RichBody> bodies;
    for (const FakeServer::Call& c : server->allCalls()) {
        if (c.name != "KUMsgEx") continue;
        EXPECT_TRUE(c.waitResult);
        EXPECT_EQ(c.timeoutMs, 1234);  // timing/callWaitMs
        bodies.push_back(wire::parseRichBody(bodyOf(c.args)));
    }
    using T = wire::RichBody::Type;
    ASSERT_EQ(bodies.size(), 5u);
    EXPECT_EQ(bodies[0].type, T::Head);
    ASSERT_EQ(bodies[0].segments.size(), 2u);
    EXPECT_EQ(bodies[0].segments[0].value, "see ");
    // The head's second segment carries the name that every data piece refers to. All pieces share
    // the head's key.
    const std::string name = bodies[0].segments[1].value;
    std::string data;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(bodies[i].type, T::Data);
        EXPECT_EQ(bodies[i].pictureName, name);
        EXPECT_EQ(bodies[i].key, bodies[0].key);
        data += bodies[i].chunk;
    }
    EXPECT_EQ(bodies[1].chunk.size(), std::size_t(wire::kPictureChunk));
    EXPECT_EQ(bodies[4].type, T::End);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The data pieces joined in order must equal the file's bytes.
    EXPECT_EQ(QByteArray::fromStdString(data), f.readAll());

    // The next picture comes too soon for the level and the user is told.
    QSignalSpy boxes(alerts.get(), &Alerts::messageBox);
    // Sending another picture right away returns TooSoon and shows one message box. An unknown
    // chat id such as 999 returns NoChat.
    EXPECT_EQ(chats->send(chat, {{true, path}}), SendResult::TooSoon);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(chats->send(999, {{false, "x"}}), SendResult::NoChat);
}

TEST_F(ChatBookTest, PicturesAreCheckedByNameAndSize) {
    struct Case {
        QString path;
        bool ok;
        QString error;
    };
    const QString big = dir.filePath("big.JPG");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(wire::kPictureLimit + 1, 'x'));
    f.close();
    // A 10-byte .gif passes. A file one byte over kPictureLimit fails with the size error text. A
    // .txt name fails with the error cleared to empty; the "unset" start value shows that the
    // error was written.
    for (const Case& c : {Case{pictureFile(10), true, {}}, Case{big, false, "发送图片不能大于512k"},
                          Case{dir.filePath("notes.txt"), false, {}}}) {
        QString error = "unset";
        EXPECT_EQ(ChatBook::acceptablePicture(c.path, &error), c.ok) << c.path.toStdString();
        if (!c.ok) {
            EXPECT_EQ(error, c.error) << c.path.toStdString();
        }
    }
}
