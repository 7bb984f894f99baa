/*
 * Checks that AttachBytes splits concatenated arrays at their terminators and appends them to the
 * list it is given. It also checks that an unfinished tail produces nothing, that broken length
 * fields are refused and that stray bytes stay with the array that follows them.
 */
#include <gtest/gtest.h>
#include <varpack/XVarArray.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds the byte stream that two written arrays make when sent back to back.
Bytes concat(const XVarArray& a, const XVarArray& b) {
    Bytes out = a.Bytes();
    out.insert(out.end(), b.Bytes().begin(), b.Bytes().end());
    return out;
}

}  // namespace

TEST(AttachBytes, SplitsArraysLaidEndToEnd) {
    XVarArray first, second;
    first.WriteInt(3);
    first.WriteStr("a\x14z");  // a terminator byte inside a string does not split
    second.WriteBytes("\x14\x14", 2);
    const Bytes both = concat(first, second);

    std::vector<XVarArray> list(1);  // the list is appended to, not cleared
    ASSERT_TRUE(XVarArray::AttachBytes(both.data(), static_cast<int>(both.size()), list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].Bytes(), first.Bytes());
    EXPECT_EQ(list[2].Bytes(), second.Bytes());
    // Split arrays start reading from offset 0.
    EXPECT_EQ(list[2].GetRealPos(), 0);
}

TEST(AttachBytes, IncompleteTailMakesNoArray) {
    XVarArray first, second;
    first.WriteStr("one");
    second.WriteStr("two");
    const Bytes both = concat(first, second);
    std::vector<XVarArray> list;
    // Cutting two bytes removes the last letter of "two" and its terminator, so only the first
    // array comes out.
    ASSERT_TRUE(XVarArray::AttachBytes(both.data(), static_cast<int>(both.size()) - 2, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Bytes(), first.Bytes());
}

TEST(AttachBytes, RefusesBrokenLengthFields) {
    const std::vector<Bytes> cases = {
        {3, 0xFF, 0xFF, 0xFF, 0xFF, 0x14},  // negative length
        {0x14, 4, 1, 0},                    // length field cut short
    };
    for (const Bytes& raw : cases) {
        std::vector<XVarArray> list;
        EXPECT_FALSE(XVarArray::AttachBytes(raw.data(), static_cast<int>(raw.size()), list));
    }
}

TEST(AttachBytes, StrayBytesBelongToTheArrayTheyPrecede) {
    const Bytes raw = {0x40, 0x14, 0x14};
    std::vector<XVarArray> list;
    // 0x40 is no kind, so it is a one-byte stray. Each 0x14 ends an array, and the second array
    // holds only its terminator.
    ASSERT_TRUE(XVarArray::AttachBytes(raw.data(), 3, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Bytes(), (Bytes{0x40, 0x14}));
    EXPECT_EQ(list[1].Bytes(), (Bytes{0x14}));
}
