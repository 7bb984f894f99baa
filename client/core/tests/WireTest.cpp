/*
 * Tests the wire helpers built on XVarArray. Argument builders must start with the element kinds
 * the protocol table names, and rich message bodies must be concatenations of separately
 * serialized arrays. parseRichBody must read those bodies back or return Invalid, pictureNameFor
 * must keep the extension, and the event decoders must read arrays by position, cutting long texts
 * and defaulting missing or mistyped elements. The helpers serialized and kindsOf turn an array
 * into bytes or a kind string, so results can be compared and printed.
 */
#include <clientcore/link/EventDecode.h>
#include <clientcore/link/MessageWire.h>

#include <platform/Gbk.h>
#include <protocol/Calls.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Copies Bytes().size() bytes from Data(), giving the serialized form as a string, so expected
// bodies can be built by concatenation and compared byte for byte.
std::string serialized(const XVarArray& a) {
    return std::string(reinterpret_cast<const char*>(a.Data()), a.Bytes().size());
}

// The kinds of an array's elements, spelled as protocol/Calls.h spells them.
std::string kindsOf(XVarArray a) {
    std::string kinds;
    std::vector<unsigned char> payload;
    unsigned char kind = 0;
    // The array is taken by value, so this rewind and the reads below leave the caller's array
    // untouched; this also works for the const cases table.
    a.SetRealPosBegin();
    // ReadElement returns false at the end of the array, which ends the walk.
    while (a.ReadElement(payload, kind)) {
        switch (kind) {
            case XVarArray::kStr:
                kinds += 'S';
                break;
            case XVarArray::kInt:
                kinds += 'I';
                break;
            case XVarArray::kBytes:
                kinds += 'B';
                break;
            // Unknown kinds are written as '?' instead of skipped, so a mismatch stays visible in
            // the failure message.
            default:
                kinds += '?';
                break;
        }
    }
    return kinds;
}

}  // namespace

// The server runs a function only when its leading arguments have the kinds
// protocol/Calls.h names; a builder that drifted from them would have its
// calls dropped without an answer.
TEST(MessageWire, BuildersWriteTheLeadingKindsTheServerRequires) {
    namespace call = protocol::call;
    const struct {
        const char* function;
        XVarArray args;
        const char* kinds;
    } cases[] = {
        {call::kMessage, wire::messageArgs("20002", false, "hi"), call::kMessageKinds},
        {call::kLogin, wire::loginArgs("20001", "pw", "PC"), call::kLoginKinds},
        {call::kAnswerCall, wire::mediaAnswerArgs("20002", "SOUND", true), call::kAnswerCallKinds},
        {call::kAnswerFriend, wire::requestAnswerArgs("20002", "g", false),
         call::kAnswerFriendKinds},
        {call::kRequestFriend, wire::accountGroupArgs("20002", "g"), call::kRequestFriendKinds},
        {call::kRemoveFriend, wire::accountGroupArgs("20002", ""), call::kRemoveFriendKinds},
        {call::kBlockFriend, wire::accountGroupArgs("20002", ""), call::kBlockFriendKinds},
        {call::kSetFriendGroup, wire::accountGroupArgs("20002", "g"), call::kSetFriendGroupKinds},
    };
    // Only a prefix is compared, so a builder may append elements after the required leading
    // kinds.
    for (const auto& c : cases)
        EXPECT_TRUE(kindsOf(c.args).starts_with(c.kinds))
            << c.function << ": " << kindsOf(c.args) << " for " << c.kinds;
}

TEST(MessageWire, RichBodiesAreSerializedArraysEndToEnd) {
    XVarArray head, state, m, p;
    head.WriteStr("KEY");
    state.WriteInt(0);
    m.WriteStr("M");
    m.WriteBytes("hi", 2);
    p.WriteStr("P");
    p.WriteBytes("N.gif", 5);
    // A head body is the key array, a state array holding 0, then one array per segment: "M" plus
    // the text bytes, or "P" plus a picture name.
    EXPECT_EQ(wire::richHead("KEY", {{false, "hi"}, {true, "N.gif"}}),
              serialized(head) + serialized(state) + serialized(m) + serialized(p));

    XVarArray d, end;
    d.WriteStr("D");
    d.WriteBytes("N.gif", 5);
    d.WriteBytes("\x01\x02", 2);
    // A data body shares the key and state-0 arrays, then has one "D" array with the picture name
    // and the chunk bytes.
    EXPECT_EQ(wire::pictureData("KEY", "N.gif", "\x01\x02"),
              serialized(head) + serialized(state) + serialized(d));
    end.WriteInt(1);
    // An end body has no state-0 array; its second array holds 1, which parseRichBody reports as
    // state 1.
    EXPECT_EQ(wire::richEnd("KEY"), serialized(head) + serialized(end));
}

TEST(MessageWire, ParseRoundTripsAndRejectsWhatItCannotRead) {
    const auto headBody =
        wire::parseRichBody(wire::richHead("K", {{false, "a\\12"}, {true, "X.jpg"}}));
    ASSERT_EQ(headBody.type, wire::RichBody::Type::Head);
    EXPECT_EQ(headBody.key, "K");
    ASSERT_EQ(headBody.segments.size(), 2u);
    // The backslash sequence comes back unchanged, so text segments are not unescaped by the
    // parser.
    EXPECT_EQ(headBody.segments[0].value, "a\\12");
    EXPECT_TRUE(headBody.segments[1].picture);

    // The length-taking string constructor keeps the leading NUL, so this checks that chunks keep
    // embedded zero bytes.
    const auto data = wire::parseRichBody(wire::pictureData("K", "X.jpg", std::string("\0\1", 2)));
    ASSERT_EQ(data.type, wire::RichBody::Type::Data);
    EXPECT_EQ(data.pictureName, "X.jpg");
    EXPECT_EQ(data.chunk, std::string("\0\1", 2));

    const auto end = wire::parseRichBody(wire::richEnd("K"));
    EXPECT_EQ(end.type, wire::RichBody::Type::End);
    EXPECT_EQ(end.state, 1);

    XVarArray only;
    only.WriteStr("K");
    // A 49-character key makes an otherwise well-formed end body invalid, while the one-character
    // key "K" above is read.
    const std::string longKey = wire::richEnd(std::string(49, 'k'));
    // Each input must give Invalid rather than a partial result: empty input, a key with no state
    // array, a short unreadable byte run, an over-long key, and an end body cut to nine bytes.
    for (const std::string& bad :
         {std::string(), serialized(only), std::string("\x03\xff\xff\xff\xff", 5), longKey,
          wire::richEnd("K").substr(0, 9)})
        EXPECT_EQ(wire::parseRichBody(bad).type, wire::RichBody::Type::Invalid);
}

TEST(MessageWire, PictureNameKeepsExtensionFromLastDot) {
    const std::string a = wire::pictureNameFor("/tmp/x.y/pic.JPG");
    // 36 = 32 characters plus ".JPG". The dot in the folder name x.y is ignored because the
    // extension is taken from the last dot.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a.substr(32), ".JPG");
    EXPECT_EQ(wire::pictureNameFor("/tmp/noext").size(), 32u);
    // Two calls with the same path give different names, so the name does not depend on the path
    // alone.
    EXPECT_NE(wire::pictureNameFor("a.gif"), wire::pictureNameFor("a.gif"));
}

TEST(EventDecode, MessageByPositionWithCutFields) {
    // Ten characters of two GBK bytes each make 20 bytes, one more than the sender name may hold.
    const std::string name = platform::gbk::fromUtf8("一二三四五六七八九十");  // 20 GBK bytes
    XVarArray a;
    a.WriteStr("12345");
    a.WriteStr(name);
    a.WriteInt(1);
    a.WriteInt(0);
    a.WriteInt(7);
    a.WriteStr("group");
    a.WriteBytes("", 0);
    const MessageRecord r = decode::message(a, MessageSubKind::Message);
    EXPECT_EQ(r.sender.text(), "12345");
    // Cut to 19 bytes at a character boundary: nine characters.
    EXPECT_EQ(r.senderName.text(), platform::gbk::fromUtf8("一二三四五六七八九"));
    EXPECT_EQ(r.flag1, 1);
    EXPECT_EQ(r.groupFlag, 1);
    EXPECT_EQ(r.text.text(), "group");
    // The empty bytes element still counts as a body, and c_str() still ends in a NUL.
    EXPECT_TRUE(r.hasBody);
    EXPECT_EQ(r.body.size(), 0u);
    EXPECT_EQ(r.body.c_str()[0], '\0');
}

TEST(EventDecode, MissingOrWrongElementsYieldEmptyValues) {
    XVarArray a;
    a.WriteInt(5);  // where a text is expected
    // A mistyped element gives empty fields instead of a failure, and no body is reported because
    // no bytes element was read.
    const MessageRecord m = decode::message(a, MessageSubKind::Message);
    EXPECT_TRUE(m.sender.empty());
    EXPECT_FALSE(m.hasBody);

    XVarArray up;
    up.WriteStr("77");
    up.WriteStr("nick");
    up.WriteInt(1);
    up.WriteInt(1);
    up.WriteStr("g");
    up.WriteInt(4);
    // Passing true reports the presence as online (1); the sixth element, 4, becomes points.
    const PresenceRecord p = decode::presence(up, true);
    EXPECT_EQ(p.number.text(), "77");
    EXPECT_EQ(p.flagA, 1);
    EXPECT_EQ(p.flagB, 1);
    EXPECT_EQ(p.points, 4);
    EXPECT_EQ(p.online, 1);

    XVarArray empty;
    // An empty array gives default values, here 0 points.
    EXPECT_EQ(decode::presence(empty, false).points, 0);
    XVarArray answer;
    answer.WriteInt(1);
    answer.WriteStr("88");
    answer.WriteStr("N");
    answer.WriteInt(0);
    answer.WriteStr("grp");
    answer.WriteInt(1);
    answer.WriteInt(1);
    // The leading 1 sets accepted; the elements after it are read as the presence of the answering
    // account.
    const decode::Answer ans = decode::requestAnswer(answer);
    EXPECT_TRUE(ans.accepted);
    EXPECT_EQ(ans.presence.group.text(), "grp");
    EXPECT_EQ(ans.presence.flagB, 1);
    EXPECT_EQ(ans.presence.online, 1);
}
