/*
 * Checks the byte layout and cursor rules of XVarArray: the writers and their BAK twins, typed and
 * bounded reads, size queries, and failures on wrong kinds or cut-short data. It also covers
 * walking, removing and copying elements. fromRaw builds arrays from exact bytes through
 * AddRealBytes, which adds no terminator, so malformed layouts can be tested. intInt64Str gives
 * three elements of 5, 9 and 8 bytes plus a terminator.
 */
#include <gtest/gtest.h>
#include <varpack/XVarArray.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

XVarArray fromRaw(const Bytes& raw) {
    XVarArray a;
    a.AddRealBytes(raw.data(), static_cast<int>(raw.size()));
    return a;
}

XVarArray intInt64Str() {
    XVarArray a;
    a.WriteInt(7);
    a.WriteInt64(-2);
    a.WriteStr("xyz");
    return a;
}

}  // namespace

TEST(XVarArray, IntThenStringIsTheThirteenByteExample) {
    XVarArray a;
    a.WriteInt(1);
    a.WriteStr("ab");
    // 0 is the int kind and 3 the string kind. The string replaces the int's terminator, so a
    // single 0x14 closes the array: 5 + 7 + 1 = 13 bytes.
    EXPECT_EQ(a.Bytes(), (Bytes{0, 1, 0, 0, 0, 3, 2, 0, 0, 0, 0x61, 0x62, 0x14}));
}

TEST(XVarArray, EveryKindRoundTripsAndPlainAndBakWritersAgree) {
    // A 0x14 inside a payload must come back unchanged rather than be taken for a terminator.
    const unsigned char block[] = {9, 0x14, 0};
    XVarArray plain, bak;
    plain.WriteInt(-5);
    plain.WriteFloat(1.5f);
    plain.WriteInt64(0x0102030405060708LL);
    plain.WriteStr(std::string("t\0u", 3));
    plain.WriteBytes(block, 3);
    plain.WriteObj(block, 2);
    bak.WriteIntBAK(-5);
    bak.WriteFloatBAK(1.5f);
    bak.WriteInt64BAK(0x0102030405060708LL);
    bak.WriteStrBAK(std::string("t\0u", 3));
    bak.WriteBytesBAK(block, 3);
    bak.WriteObjBAK(block, 2);
    EXPECT_EQ(plain.Bytes(), bak.Bytes());
    EXPECT_EQ(plain.GetElementCount(), 6);
    // The int and the float take bytes 0 to 9 and the int64's kind byte is 10, so byte 11 is its
    // lowest payload byte.
    EXPECT_EQ(plain.Bytes()[11], 0x08);  // int64 is little-endian

    int32_t i = 0;
    float f = 0;
    int64_t l = 0;
    std::string s;
    std::vector<unsigned char> b, o;
    ASSERT_TRUE(plain.ReadInt(i));
    ASSERT_TRUE(plain.ReadFloat(f));
    ASSERT_TRUE(plain.ReadInt64(l));
    ASSERT_TRUE(plain.ReadStr(s));
    ASSERT_TRUE(plain.ReadBytes(b));
    ASSERT_TRUE(plain.ReadObj(o));
    EXPECT_EQ(i, -5);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(l, 0x0102030405060708LL);
    EXPECT_EQ(s, std::string("t\0u", 3));
    EXPECT_EQ(b, (Bytes{9, 0x14, 0}));
    EXPECT_EQ(o, (Bytes{9, 0x14}));
    // After six reads the cursor rests on the terminator.
    EXPECT_EQ(plain.GetRealPos(), plain.GetVarArrayBufSize() - 1);
}

TEST(XVarArray, EmptyArrayHasNothingToRead) {
    XVarArray a;
    EXPECT_EQ(a.GetVarArrayBufSize(), 0);
    EXPECT_EQ(a.GetElementCount(), 0);
    // Element 0 of an empty array is position 0.
    EXPECT_TRUE(a.SetOrderElementPos(0));
    EXPECT_EQ(a.GetRealPos(), 0);
    int32_t i;
    std::string s;
    std::vector<unsigned char> v;
    unsigned char kind;
    EXPECT_FALSE(a.ReadInt(i));
    EXPECT_FALSE(a.ReadStr(s));
    EXPECT_FALSE(a.ReadBytes(v));
    EXPECT_FALSE(a.ReadElement(v, kind));
}

TEST(XVarArray, EmptyStringIsSixBytes) {
    XVarArray a;
    a.WriteStr("");
    // The six bytes are the kind, four zero length bytes and the terminator.
    EXPECT_EQ(a.Bytes(), (Bytes{3, 0, 0, 0, 0, 0x14}));
    char buf[4] = {'x', 'x', 'x', 'x'};
    int len = -1;
    ASSERT_TRUE(a.ReadStr(buf, sizeof buf, len));
    EXPECT_EQ(len, 0);
    // The bounded read still writes the closing zero.
    EXPECT_EQ(buf[0], '\0');
}

TEST(XVarArray, ReadingStopsAtTheTerminator) {
    XVarArray a;
    a.WriteInt(5);
    int32_t v = 0;
    EXPECT_TRUE(a.ReadInt(v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(a.ReadInt(v));
    // Position 5 is the terminator, where ReadInt finds the wrong kind.
    EXPECT_EQ(a.GetRealPos(), 5);
}

TEST(XVarArray, KindMismatchLeavesTheCursor) {
    XVarArray a;
    a.WriteStr("hi");
    int32_t v;
    float f;
    std::vector<unsigned char> b;
    EXPECT_FALSE(a.ReadInt(v));
    EXPECT_FALSE(a.ReadFloat(f));
    EXPECT_FALSE(a.ReadBytes(b));
    // Failed reads on the wrong kind leave the cursor at 0.
    EXPECT_EQ(a.GetRealPos(), 0);
    std::string s;
    EXPECT_TRUE(a.ReadStr(s));
    EXPECT_EQ(s, "hi");
}

TEST(XVarArray, BoundedStringReadReportsLengthAndNeverOverflows) {
    XVarArray a;
    a.WriteStr("hello");
    int len = 0;
    ASSERT_TRUE(a.ReadStr(nullptr, 0, len));  // size query keeps the cursor
    EXPECT_EQ(len, 5);
    EXPECT_EQ(a.GetRealPos(), 0);

    char small[6] = {'#', '#', '#', '#', '#', '#'};
    EXPECT_FALSE(a.ReadStr(small, 5, len));  // text and its zero need 6
    EXPECT_EQ(len, 5);
    // Nothing is written when the capacity is short.
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(a.GetRealPos(), 0);

    ASSERT_TRUE(a.ReadStr(small, 6, len));
    EXPECT_STREQ(small, "hello");
    // The 5-byte header plus 5 letters puts the cursor on the terminator at position 10.
    EXPECT_EQ(a.GetRealPos(), 10);
}

TEST(XVarArray, BoundedBlockReadsNeedOnlyThePayload) {
    XVarArray a;
    const unsigned char data[] = {1, 2, 3};
    a.WriteBytes(data, 3);
    a.WriteObj(data, 3);
    unsigned char out[3] = {};
    int len = 0;
    // Byte blocks need exactly their payload size, 3 here, with no extra zero byte.
    EXPECT_FALSE(a.ReadBytes(out, 2, len));
    ASSERT_TRUE(a.ReadBytes(out, 3, len));
    EXPECT_EQ(len, 3);
    ASSERT_TRUE(a.ReadObj(out, 3, len));
    EXPECT_EQ(out[2], 3);
}

TEST(XVarArray, CutShortPayloadsFailWithoutReadingPastTheEnd) {
    // A string announcing 100 bytes with 2 present, and a truncated int.
    XVarArray s = fromRaw({3, 100, 0, 0, 0, 'a', 'b'});
    std::string text;
    char buf[200];
    int len = 0;
    // The size query accepts the announced 100, but the payload check refuses it, so both reads
    // fail with the cursor still at 0.
    EXPECT_FALSE(s.ReadStr(text));
    EXPECT_FALSE(s.ReadStr(buf, sizeof buf, len));
    EXPECT_EQ(s.GetRealPos(), 0);

    // A length of 0xFFFFFFFF is -1, which is refused even by a size query.
    XVarArray neg = fromRaw({4, 0xFF, 0xFF, 0xFF, 0xFF, 0x14});
    std::vector<unsigned char> v;
    EXPECT_FALSE(neg.ReadBytes(v));
    EXPECT_FALSE(neg.ReadBytes(nullptr, 0, len));

    // The int kind byte is followed by only two of its four payload bytes.
    XVarArray i = fromRaw({0, 1, 2});
    int32_t value = 0;
    EXPECT_FALSE(i.ReadInt(value));
    EXPECT_EQ(i.GetRealPos(), 1);  // just past the kind byte

    XVarArray past = intInt64Str();
    // A cursor beyond the end or a negative cursor fails before any byte is read.
    past.SetRealPos(1000);
    EXPECT_FALSE(past.ReadInt(value));
    past.SetRealPos(-3);
    EXPECT_FALSE(past.ReadInt(value));
}

TEST(XVarArray, WalkingElements) {
    XVarArray a = intInt64Str();
    EXPECT_EQ(a.GetElementCount(), 3);
    ASSERT_TRUE(a.SetOrderElementPos(2));
    // 14 = 5 for the int + 9 for the int64.
    EXPECT_EQ(a.GetRealPos(), 14);
    std::string s;
    EXPECT_TRUE(a.ReadStr(s));
    ASSERT_TRUE(a.SetOrderElementPos(3));
    // An n equal to the count lands on the terminator, while one more, or a negative n, fails.
    EXPECT_EQ(a.GetRealPos(), a.GetVarArrayBufSize() - 1);
    EXPECT_FALSE(a.SetOrderElementPos(4));
    EXPECT_FALSE(a.SetOrderElementPos(-1));
}

TEST(XVarArray, WalksStepOverStrayBytesWithoutCountingThem) {
    // 9 and 0x30 are no kinds, so they are one-byte strays on either side of the int at bytes 1 to
    // 5.
    XVarArray a = fromRaw({9, 0, 1, 0, 0, 0, 0x30, 0x14});
    EXPECT_EQ(a.GetElementCount(), 1);
    ASSERT_TRUE(a.SetOrderElementPos(1));
    // Element 1 is where the walk stands after the int, which is the stray byte at 6.
    EXPECT_EQ(a.GetRealPos(), 6);
}

TEST(XVarArray, ReadElementWalksWholeElements) {
    XVarArray a = intInt64Str();
    std::vector<unsigned char> payload;
    unsigned char kind = 0xFF;
    ASSERT_TRUE(a.ReadElement(payload, kind));
    EXPECT_EQ(kind, XVarArray::kInt);
    // Payloads come back without their kind or length bytes.
    EXPECT_EQ(payload, (Bytes{7, 0, 0, 0}));
    ASSERT_TRUE(a.ReadElement(payload, kind));
    EXPECT_EQ(kind, XVarArray::kInt64);
    EXPECT_EQ(payload.size(), 8u);
    unsigned char buf[8];
    int len = 0;
    EXPECT_FALSE(a.ReadElement(buf, 2, kind, len));  // "xyz" does not fit in 2
    EXPECT_EQ(len, 3);
    ASSERT_TRUE(a.ReadElement(buf, sizeof buf, kind, len));
    EXPECT_EQ(kind, XVarArray::kStr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "xyz");
    EXPECT_FALSE(a.ReadElement(payload, kind));  // terminator: kind 0x14
}

// A negative or overlong length must end a walk as a cut-short one would,
// never move it backwards or beyond the buffer.
TEST(XVarArray, BrokenLengthsEndEveryWalk) {
    const std::vector<Bytes> cases = {
        {0, 1, 0, 0, 0, 3, 0xFB, 0xFF, 0xFF, 0xFF, 0x14},  // length -5
        {0, 1, 0, 0, 0, 4, 0x00, 0x00, 0x00, 0x80, 0x14},  // INT_MIN
        {0, 1, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0x7F, 0x14},  // runs far past the end
        {0, 1, 0, 0, 0, 3, 2, 0},                          // length field cut short
    };
    for (const Bytes& raw : cases) {
        XVarArray a = fromRaw(raw);
        // Any broken element makes the count 0.
        EXPECT_EQ(a.GetElementCount(), 0);
        // Offset 5 is reached before the broken element's size is needed.
        EXPECT_TRUE(a.SetOrderElementPos(1));  // the int is fine
        EXPECT_FALSE(a.SetOrderElementPos(2));
        EXPECT_FALSE(a.RemoveElementAt(1));
        // A failed removal leaves the bytes as they were.
        EXPECT_EQ(a.Bytes(), raw);
    }
}

TEST(XVarArray, RemovingElements) {
    XVarArray a = intInt64Str();
    ASSERT_TRUE(a.RemoveElementAt(1));
    // The cursor stays at the removed int64's offset, which now holds the string.
    EXPECT_EQ(a.GetRealPos(), 5);
    EXPECT_EQ(a.GetElementCount(), 2);
    std::string s;
    EXPECT_TRUE(a.ReadStr(s));
    EXPECT_EQ(s, "xyz");
    EXPECT_FALSE(a.RemoveElementAt(2));  // cursor would be on the terminator
    ASSERT_TRUE(a.RemoveElementAt(1));
    ASSERT_TRUE(a.RemoveElementAt(0));
    EXPECT_EQ(a.GetVarArrayBufSize(), 0);  // the lone terminator went too
    EXPECT_EQ(a.GetRealPos(), 0);
}

TEST(XVarArray, WritingDropsTheLastRawByte) {
    XVarArray a;
    const unsigned char raw[] = {0x31, 0x32, 0x33};
    a.AddRealBytes(raw, 3);
    a.WriteInt(0);
    // WriteInt popped 0x33 as if it were a terminator.
    EXPECT_EQ(a.Bytes(), (Bytes{0x31, 0x32, 0, 0, 0, 0, 0, 0x14}));
    a.DelEnd();
    a.WriteEnd();
    EXPECT_TRUE(a.AddRealByte(0x40));
    // The array is still 8 bytes after DelEnd and WriteEnd swap its last byte, and one raw byte
    // makes 9.
    EXPECT_EQ(a.GetVarArrayBufSize(), 9);
}

TEST(XVarArray, CopiesTakeTheBytesAndResetTheCursor) {
    XVarArray a = intInt64Str();
    int32_t v;
    a.ReadInt(v);
    XVarArray b(a);
    XVarArray c;
    c = a;
    XVarArray d;
    d.Copy(a);
    for (XVarArray* x : {&b, &c, &d}) {
        EXPECT_EQ(x->Bytes(), a.Bytes());
        // Every form of copy starts reading at 0, even though the cursor of a was at 5.
        EXPECT_EQ(x->GetRealPos(), 0);
    }
    a.ClearArray();
    EXPECT_EQ(a.GetVarArrayBufSize(), 0);
    // Copies own their bytes, so clearing a leaves b with its three elements.
    EXPECT_EQ(b.GetElementCount(), 3);
}

TEST(XVarArray, BufferCopyRespectsCapacity) {
    XVarArray a = intInt64Str();
    int len = 0;
    EXPECT_TRUE(a.GetVarArrayBuffer(nullptr, 0, len));
    EXPECT_EQ(len, a.GetVarArrayBufSize());
    std::vector<unsigned char> out(static_cast<std::size_t>(len) + 1, 0xEE);
    // All three buffer getters behave alike, and a capacity one short fails before anything is
    // written.
    EXPECT_FALSE(a.GetXVarBuffer(out.data(), len - 1, len));
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(a.RealRealBytes(out.data(), len, len));
    EXPECT_TRUE(std::equal(a.Bytes().begin(), a.Bytes().end(), out.begin()));
    // Exactly len bytes are copied, and the byte after them is untouched.
    EXPECT_EQ(out[static_cast<std::size_t>(len)], 0xEE);
}
