/*
 * Tests RichAssembler, which gathers one rich message from three kinds of RichData record: a head
 * that lists text and picture segments under a key, data chunks carrying the key, a picture name
 * and a slice of bytes, and an end for the key. add returns nothing until the end from the head's
 * sender arrives, then a result whose parts hold the text and the paths of pictures written under
 * the assembler's folder. Shared helpers build these records the way a peer sends them. The cases
 * check byte-identical files, that unsafe names never reach the disk, that other senders can
 * neither feed nor end nor take over a message, and the size limit.
 */
#include <clientcore/chats/RichAssembler.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace clientcore;

namespace {

// Thirty-two hex digits plus an image extension pass the assembler's name check; a bare "a.gif",
// or the same stem with ".exe", is refused in the unsafe-names test.
const std::string kPic1 = "0123456789ABCDEF0123456789ABCDEF.gif";
const std::string kPic2 = "FEDCBA9876543210FEDCBA9876543210.png";

// A non-empty group sets groupFlag and carries the group's name in text, which is how these tests
// mark a message sent inside a group window.
MessageRecord fromPeer(const std::string& sender, const std::string& body,
                       const std::string& group = {}) {
    MessageRecord r;
    r.subKind = MessageSubKind::RichData;
    r.sender.assign(sender);
    r.senderName.assign("nick" + sender);
    r.groupFlag = group.empty() ? 0 : 1;
    r.text.assign(group);
    r.hasBody = true;
    r.body = body;
    return r;
}

std::string bytes(std::size_t n, char seed) {
    std::string s(n, '\0');
    // The bytes cycle through the char range without a short period, so a chunk placed at the
    // wrong offset changes the file; with seed 1 the bytes start 1, 8, 15, 22.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
    return s;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A missing file reads as the "<missing>" marker rather than as empty bytes, so an expected
    // empty picture can't pass by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sends one picture's chunks as the picture sender does.
void feedPicture(RichAssembler& a, const std::string& sender, const std::string& key,
                 const std::string& name, const std::string& data, const std::string& group = {}) {
    // Slices the data into kPictureChunk pieces; every chunk must return nothing, because only an
    // end record completes a message.
    for (std::size_t at = 0; at < data.size(); at += wire::kPictureChunk)
        EXPECT_FALSE(a.add(fromPeer(
            sender, wire::pictureData(key, name, data.substr(at, wire::kPictureChunk)), group)));
}

}  // namespace

TEST(RichAssembler, TwoPicturesAssembledByteIdenticalAndShownOnlyAtTheEnd) {
    QTemporaryDir dir;
    RichAssembler a(dir.path());
    const std::string p1 = bytes(25000, 1),
                      p2 = bytes(10240, 3);  // 10,240 bytes: one full chunk only
    EXPECT_FALSE(a.add(fromPeer(
        "111",
        wire::richHead("K1", {{false, "look "}, {true, kPic1}, {false, "and"}, {true, kPic2}}))));
    feedPicture(a, "111", "K1", kPic1, p1);
    feedPicture(a, "111", "K1", kPic2, p2);
    // Both pictures are complete, yet the message stays pending until its end record.
    EXPECT_EQ(a.pendingCount(), 1u);
    const auto done = a.add(fromPeer("111", wire::richEnd("K1")));
    ASSERT_TRUE(done);
    EXPECT_EQ(a.pendingCount(), 0u);
    EXPECT_EQ(done->origin.sender.text(), "111");
    ASSERT_EQ(done->parts.size(), 4u);
    EXPECT_EQ(done->parts[0].text, "look ");
    // A picture is saved under the assembler's folder by the name given in the head.
    EXPECT_EQ(done->parts[1].path, QDir(dir.path()).filePath(QString::fromStdString(kPic1)));
    EXPECT_EQ(fileBytes(done->parts[1].path), QByteArray::fromStdString(p1));
    EXPECT_EQ(fileBytes(done->parts[3].path), QByteArray::fromStdString(p2));
    EXPECT_FALSE(
        a.add(fromPeer("111", wire::richEnd("K1"))));  // an end for a finished key shows nothing
}

TEST(RichAssembler, UnsafePictureNamesAreDroppedAndNeverWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("RecvPic")));
    RichAssembler a(dir.filePath("RecvPic"));
    const std::vector<std::string> bad = {
        "../evil.gif", "0123456789ABCDEF0123456789ABCDEF.exe", "a.gif",
        "0123456789ABCDEF0123456789ABCDEF.gif/../../x.gif", "/etc/passwd"};
    std::vector<wire::Segment> segments{{false, "t"}};
    for (const auto& name : bad) segments.push_back({true, name});
    a.add(fromPeer("111", wire::richHead("K", segments)));
    for (const auto& name : bad) feedPicture(a, "111", "K", name, "data");
    const auto done = a.add(fromPeer("111", wire::richEnd("K")));
    ASSERT_TRUE(done);
    ASSERT_EQ(done->parts.size(), 1u);  // only the text
    // The parent folder is checked too, so a name that climbed out through ".." would still be
    // caught.
    EXPECT_TRUE(QDir(dir.filePath("RecvPic")).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(RichAssembler, DataOnlyFromTheMessagesSender) {
    QTemporaryDir dir;
    RichAssembler a(dir.path());
    // In a group both peers share the group's window; only the sender's data count.
    a.add(fromPeer("111", wire::richHead("K", {{true, kPic1}}), "grp"));
    // Bob shares the group window and sends under the same key and name, but the chunk must not
    // count, as the later check reads "real".
    feedPicture(a, "222", "K", kPic1, "forged", "grp");
    EXPECT_FALSE(a.add(fromPeer("222", wire::richEnd("K"), "grp")));  // nor may another end it
    feedPicture(a, "111", "K", kPic1, "real", "grp");
    const auto done = a.add(fromPeer("111", wire::richEnd("K"), "grp"));
    ASSERT_TRUE(done);
    EXPECT_EQ(fileBytes(done->parts[0].path), "real");
    // A data body for an unknown key or an unexpected name is dropped.
    feedPicture(a, "111", "NOKEY", kPic1, "x");
    a.add(fromPeer("111", wire::richHead("K2", {{true, kPic1}})));
    // K2's head names only kPic1, so a kPic2 chunk under K2 is not written.
    feedPicture(a, "111", "K2", kPic2, "x");
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QString::fromStdString(kPic2))));
}

TEST(RichAssembler, AnotherPeerCannotTakeOverAKeyOrAPictureName) {
    QTemporaryDir dir;
    RichAssembler a(dir.path());
    // 222 saw 111's head in the group and reuses its key and its picture name.
    a.add(fromPeer("111", wire::richHead("K", {{false, "mine"}, {true, kPic1}}), "grp"));
    // Because 111's end still returns "mine" later, this head with the same key from 222 did not
    // replace 111's head.
    a.add(fromPeer("222", wire::richHead("K", {{false, "forged"}}), "grp"));
    a.add(fromPeer("222", wire::richHead("K3", {{false, "also"}, {true, kPic1}}), "grp"));
    // 222 names kPic1, which 111's pending message already holds, so this data is dropped and
    // 222's result keeps only its text.
    feedPicture(a, "222", "K3", kPic1, "forged", "grp");
    feedPicture(a, "111", "K", kPic1, "real", "grp");
    const auto forged = a.add(fromPeer("222", wire::richEnd("K3"), "grp"));
    ASSERT_TRUE(forged);
    ASSERT_EQ(forged->parts.size(), 1u);  // the text only: the name was taken
    const auto done = a.add(fromPeer("111", wire::richEnd("K"), "grp"));
    ASSERT_TRUE(done);
    ASSERT_EQ(done->parts.size(), 2u);
    EXPECT_EQ(done->parts[0].text, "mine");
    EXPECT_EQ(fileBytes(done->parts[1].path), "real");
    // Nor can a later message write over a picture already received.
    a.add(fromPeer("222", wire::richHead("K4", {{true, kPic1}}), "grp"));
    feedPicture(a, "222", "K4", kPic1, "later", "grp");
    // kPic1 was already received by 111's message, so K4's chunks leave the file unchanged.
    EXPECT_EQ(fileBytes(done->parts[1].path), "real");
}

TEST(RichAssembler, PictureGrowingPastTheLimitIsDropped) {
    QTemporaryDir dir;
    RichAssembler a(dir.path());
    a.add(fromPeer("111", wire::richHead("K", {{true, kPic1}, {true, kPic2}})));
    feedPicture(a, "111", "K", kPic1,
                bytes(static_cast<std::size_t>(wire::kPictureLimit), 5));  // exactly the limit
    feedPicture(a, "111", "K", kPic2, bytes(static_cast<std::size_t>(wire::kPictureLimit) + 1, 6));
    const auto done = a.add(fromPeer("111", wire::richEnd("K")));
    ASSERT_TRUE(done);
    ASSERT_EQ(done->parts.size(), 1u);
    EXPECT_EQ(QFile(done->parts[0].path).size(), wire::kPictureLimit);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QString::fromStdString(kPic2))));
}
