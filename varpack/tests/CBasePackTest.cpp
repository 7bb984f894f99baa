/*
 * Exercises CBasePack end to end: the header and body layout of the builders, frame numbering and
 * capacity checks. It also covers the receive side, where AddBuffer queues bytes and each UnPack
 * call either takes out at most one packet, split into argument arrays, or discards bad input.
 * Helpers build raw headers, event packets and feeds, so each test can check both the bytes
 * produced and the amount of data left buffered.
 */
#include <gtest/gtest.h>
#include <varpack/CBasePack.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A header announcing `length` bytes followed by `body`.
Bytes rawPacket(int32_t length, const Bytes& body = {}, int32_t frame = 9) {
    // WriteHead fills the 11-byte header, and the body bytes follow unchanged whatever the length
    // field says.
    Bytes p(11);
    _BASE_COM_HEAD h;
    h.marker = 0x26;
    h.frame = frame;
    h.length = length;
    h.command = 5;
    CBasePack::WriteHead(h, p.data());
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// Each call draws the next frame number from pack, so packets built here are numbered in order.
Bytes eventPacket(CBasePack& pack, const char* event, int argument) {
    XVarArray args;
    args.WriteInt(argument);
    Bytes out;
    int frame = 0;
    pack.PackSoarkEvent(out, frame, "game", "obj", 1, event, args);
    return out;
}

bool feed(CBasePack& pack, const Bytes& bytes) {
    return pack.AddBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

struct Taken {
    bool ok;
    bool discarded;
    _BASE_COM_HEAD head;
    std::vector<XVarArray> arrays;
};

Taken take(CBasePack& pack) {
    // Value-initialising the struct starts both flags as false before UnPack reports into them.
    Taken t{};
    t.ok = pack.UnPack(t.head, t.arrays, t.discarded);
    return t;
}

}  // namespace

TEST(CBasePack, GetOneAppForGameIsTwentyOneBytes) {
    CBasePack pack;
    unsigned char out[64];
    int frame = 0;
    const int n = pack.PackGetOneApp(out, sizeof out, frame, "game");
    // 21 = 11 header bytes + 10 for the string "game": the kind, a four-byte length, four letters
    // and the terminator.
    ASSERT_EQ(n, 21);
    EXPECT_EQ(frame, 1);
    // The header bytes are marker 0x26, frame 1, length 0x15 = 21, command 1 and response 0, with
    // every number little-endian.
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x26, 1, 0, 0, 0, 0x15, 0,    0,    0,    1,   0,
                                          3,    4, 0, 0, 0, 0x67, 0x61, 0x6D, 0x65, 0x14}));
}

TEST(CBasePack, RequestsAndResponsesCarryTheirBodies) {
    CBasePack pack;
    XVarArray args;
    args.WriteInt(42);
    Bytes out;
    int frame = 0;

    pack.PackGetOneShareObject(out, frame, "game", "obj", true);
    _BASE_COM_HEAD h = CBasePack::ReadHead(out.data());
    // Requests carry response 0 and take the next frame number from the pack.
    EXPECT_EQ(h.command, 2);
    EXPECT_EQ(h.response, 0);
    EXPECT_EQ(h.frame, 1);
    XVarArray expected;
    expected.WriteStr("game");
    expected.WriteStr("obj");
    // The boolean flag true is written as the int 1.
    expected.WriteInt(1);
    EXPECT_EQ(Bytes(out.begin() + 11, out.end()), expected.Bytes());

    const int n = pack.PackRunFunc(out, frame, "game", "obj", false, "f", args);
    EXPECT_EQ(frame, 2);
    std::vector<XVarArray> arrays;
    // A call with arguments has a two-array body: the names and flag first, then the caller's
    // arguments unchanged.
    ASSERT_TRUE(XVarArray::AttachBytes(out.data() + 11, n - 11, arrays));
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[1].Bytes(), args.Bytes());
    int32_t flag = -1;
    // Element 2 of the first array is the flag, and false becomes 0.
    arrays[0].SetOrderElementPos(2);
    arrays[0].ReadInt(flag);
    EXPECT_EQ(flag, 0);

    // Response builders are static and take the frame number they answer instead of drawing a new
    // one.
    CBasePack::PackRetRunFunc(out, 77, "game", "obj", true, "f", args);
    h = CBasePack::ReadHead(out.data());
    EXPECT_EQ(h.frame, 77);
    EXPECT_EQ(h.command, 3);
    EXPECT_EQ(h.response, 1);
    // length counts the whole packet, header included.
    EXPECT_EQ(h.length, static_cast<int32_t>(out.size()));

    CBasePack::PackRetOneApp(out, 5, "game", true);
    XVarArray app;
    app.WriteStr("game");
    app.WriteInt(1);
    EXPECT_EQ(Bytes(out.begin() + 11, out.end()), app.Bytes());

    pack.PackSoarkEvent(out, frame, "game", "obj", 7, "OnX", args);
    arrays.clear();
    ASSERT_TRUE(XVarArray::AttachBytes(out.data() + 11, static_cast<int>(out.size()) - 11, arrays));
    arrays[0].SetOrderElementPos(2);
    arrays[0].ReadInt(flag);
    EXPECT_EQ(flag, 7);  // the event's value is not reduced to 0 or 1
}

TEST(CBasePack, EmptyArgumentsMakeAOneArrayBody) {
    CBasePack pack;
    XVarArray none;
    Bytes out;
    int frame = 0;
    // An empty argument array adds no bytes, so the body holds only the first array.
    const int n = pack.PackRunFunc(out, frame, "game", "obj", false, "f", none);
    std::vector<XVarArray> arrays;
    ASSERT_TRUE(XVarArray::AttachBytes(out.data() + 11, n - 11, arrays));
    EXPECT_EQ(arrays.size(), 1u);
}

TEST(CBasePack, BuildersNeverWritePastTheCapacity) {
    CBasePack pack;
    XVarArray args;
    args.WriteStr(std::string(100, 'x'));
    int frame = 0;
    // A null output is a size query that returns the number of bytes needed.
    const int need = pack.PackRunFunc(nullptr, 0, frame, "game", "obj", false, "f", args);
    EXPECT_EQ(frame, 0);  // a size query draws no frame number
    Bytes out(static_cast<std::size_t>(need), 0xEE);
    // Being one byte short fails with -1 and leaves the output untouched.
    EXPECT_EQ(pack.PackRunFunc(out.data(), need - 1, frame, "game", "obj", false, "f", args), -1);
    EXPECT_EQ(out[0], 0xEE);
    // Five bytes cannot hold even the 11-byte header.
    EXPECT_EQ(CBasePack::PackRetOneApp(out.data(), 5, 1, "game", true), -1);
    EXPECT_EQ(pack.PackRunFunc(out.data(), need, frame, "game", "obj", false, "f", args), need);
    EXPECT_EQ(frame, 1);
}

TEST(CBasePack, FrameNumbersWrapAfterTheLimit) {
    CBasePack pack;
    EXPECT_EQ(pack.GetFrameNum(), 1);
    Bytes out;
    int frame = 0;
    // With numbers counting up from 1, the loop draws 2 through kMaxFrame - 1. The next call must
    // therefore yield 16777200, and the draw after it wraps back to 1.
    for (int i = 2; i < CBasePack::kMaxFrame; ++i) pack.GetFrameNum();
    EXPECT_EQ(pack.GetFrameNum(), 16777200);
    pack.PackGetOneApp(out, frame, "g");
    EXPECT_EQ(frame, 1);
}

TEST(CBasePack, TwoPacketsInOneChunkAndOneSplitOverMany) {
    CBasePack pack;
    Bytes stream = eventPacket(pack, "OnA", 1);
    const Bytes second = eventPacket(pack, "OnB", 2);
    stream.insert(stream.end(), second.begin(), second.end());
    // Both packets arrive in one chunk. Each UnPack takes one of them, and a third call finds
    // nothing, which is not reported as a discard.
    ASSERT_TRUE(feed(pack, stream));
    Taken a = take(pack), b = take(pack), none = take(pack);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.discarded);
    EXPECT_EQ(a.arrays.size(), 2u);
    int32_t v = 0;
    b.arrays[1].ReadInt(v);
    EXPECT_EQ(v, 2);

    const Bytes p = eventPacket(pack, "OnC", 3);
    // When the packet is fed one byte at a time, nothing comes out until its last byte is in.
    for (std::size_t i = 0; i < p.size(); ++i) {
        ASSERT_FALSE(take(pack).ok) << i;
        ASSERT_TRUE(pack.AddBuffer(&p[i], 1));
    }
    Taken c = take(pack);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.head.length, static_cast<int32_t>(p.size()));
    // Taking the packet frees its bytes from the receive buffer.
    EXPECT_EQ(pack.BufferedBytes(), 0);
}

TEST(CBasePack, AWrongMarkerDropsTheChunkAndTheNextOneParses) {
    CBasePack pack;
    Bytes junk = eventPacket(pack, "OnA", 1);
    // Only the marker byte is changed, so the rest still has a packet's shape.
    junk[0] = 0x27;
    ASSERT_TRUE(feed(pack, junk));
    Taken t = take(pack);
    EXPECT_FALSE(t.ok);
    // The whole chunk is dropped rather than searched for a later marker.
    EXPECT_EQ(pack.BufferedBytes(), 0);
    ASSERT_TRUE(feed(pack, eventPacket(pack, "OnB", 2)));
    EXPECT_TRUE(take(pack).ok);
}

TEST(CBasePack, ImpossibleLengthsAreDiscarded) {
    // Shorter than the header (0 would spin, 1..10 would lose alignment),
    // negative, or longer than any packet.
    for (int32_t length : {0, 1, 10, -1, 20481}) {
        CBasePack pack;
        // The body is forty terminator bytes, so only the length check can reject these headers.
        ASSERT_TRUE(feed(pack, rawPacket(length, Bytes(40, 0x14))));
        Taken t = take(pack);
        EXPECT_FALSE(t.ok) << length;
        EXPECT_TRUE(t.discarded) << length;
        EXPECT_EQ(pack.BufferedBytes(), 0) << length;
    }
}

TEST(CBasePack, IncompleteLargePacketsAreDroppedAndSmallerOnesWait) {
    struct Case {
        int32_t length;
        bool discarded;
    };
    // Here, with 2011 bytes buffered, incomplete packets announcing 8000 or 11263 bytes wait for
    // more data, while those announcing 11264 or 20480 are dropped at once.
    for (Case c : {Case{11263, false}, Case{8000, false}, Case{11264, true}, Case{20480, true}}) {
        CBasePack pack;
        ASSERT_TRUE(feed(pack, rawPacket(c.length, Bytes(2000, 0))));
        Taken t = take(pack);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.discarded, c.discarded) << c.length;
        // 2011 = 11 header bytes + 2000 body bytes, all kept while the packet waits.
        EXPECT_EQ(pack.BufferedBytes(), c.discarded ? 0 : 2011) << c.length;
    }
}

TEST(CBasePack, CompleteLargePacketIsAccepted) {
    CBasePack pack;
    XVarArray big;
    // 15000 payload bytes make a 15006-byte array and a 15017-byte packet. That is above the size
    // at which incomplete packets are dropped, yet it is accepted because it arrives whole.
    big.WriteBytes(Bytes(15000, 7).data(), 15000);
    Bytes p = rawPacket(11 + big.GetVarArrayBufSize(), big.Bytes());
    ASSERT_TRUE(feed(pack, p));
    Taken t = take(pack);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.arrays.size(), 1u);
    EXPECT_EQ(t.arrays[0].Bytes(), big.Bytes());
}

TEST(CBasePack, HeaderOnlyPacketHasNoArrays) {
    CBasePack pack;
    // A length of 11 means a header with no body.
    ASSERT_TRUE(feed(pack, rawPacket(11)));
    Taken t = take(pack);
    ASSERT_TRUE(t.ok);
    EXPECT_TRUE(t.arrays.empty());
    EXPECT_EQ(t.head.command, 5);
}

TEST(CBasePack, UnsplittableBodyIsDiscarded) {
    CBasePack pack;
    // The leading 0x14 closes an empty array, and then a string with a negative length makes the
    // split fail.
    const Bytes body = {0x14, 3, 0xFF, 0xFF, 0xFF, 0xFF};
    // 17 = 11 header bytes + 6 body bytes.
    ASSERT_TRUE(feed(pack, rawPacket(17, body)));
    Taken t = take(pack);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.discarded);
    EXPECT_TRUE(t.arrays.empty());
}

TEST(CBasePack, ReceiveBufferHoldsExactly62464Bytes) {
    CBasePack pack;
    const Bytes chunk(2560, 0x26);
    // 24 × 2560 = 61440 bytes, and another 2560 would make 64000, beyond 62464.
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(feed(pack, chunk));
    EXPECT_EQ(pack.BufferedBytes(), 61440);
    EXPECT_FALSE(feed(pack, chunk));  // would overflow: refused, earlier bytes kept
    EXPECT_EQ(pack.BufferedBytes(), 61440);
    // 1024 more bytes fill the buffer exactly: 61440 + 1024 = 62464.
    EXPECT_TRUE(feed(pack, Bytes(1024, 0x26)));
    EXPECT_EQ(pack.BufferedBytes(), CBasePack::kBufferSize);

    // CopyBuffer replaces the contents. An oversize copy fails and leaves the buffer empty, while
    // one that fits leaves just its own bytes.
    EXPECT_FALSE(pack.CopyBuffer(chunk.data(), CBasePack::kBufferSize + 1));
    EXPECT_EQ(pack.BufferedBytes(), 0);
    EXPECT_TRUE(pack.CopyBuffer(chunk.data(), 100));
    EXPECT_EQ(pack.BufferedBytes(), 100);
}

// A long stream in odd-sized chunks crosses the end of the receive buffer many
// times; every packet must come out whole and in order.
TEST(CBasePack, LongStreamSurvivesCompaction) {
    CBasePack sender, receiver;
    Bytes stream;
    constexpr int kPackets = 3000;
    for (int i = 0; i < kPackets; ++i) {
        const Bytes p = eventPacket(sender, "OnTick", i);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    int next = 0;
    // Packets straddle the 2557-byte chunk boundaries. Each chunk is drained of every complete
    // packet before the next chunk is fed.
    for (std::size_t at = 0; at < stream.size(); at += 2557) {
        const std::size_t n = std::min<std::size_t>(2557, stream.size() - at);
        ASSERT_TRUE(receiver.AddBuffer(stream.data() + at, static_cast<int>(n)));
        for (Taken t = take(receiver); t.ok; t = take(receiver)) {
            int32_t v = -1;
            // The second array holds the event's argument, which is the packet's sequence number
            // here.
            ASSERT_TRUE(t.arrays[1].ReadInt(v));
            ASSERT_EQ(v, next++);
        }
    }
    EXPECT_EQ(next, kPackets);
}
