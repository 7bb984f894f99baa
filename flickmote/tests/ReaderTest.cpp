// Reading movie files: the header of each compression, malformed files
// refused with their reason, and what sends a movie to the fallback player.
#include <gtest/gtest.h>

#include <functional>

#include "SwfWriter.h"
#include "flickmote/Inspect.h"
#include "flickmote/MovieReader.h"
#include "flickmote/Timeline.h"

using namespace fixture;
using flickmote::readMovie;
using flickmote::SwfError;

namespace {

// A red square on a dark stage, shown for `frames` frames.
SwfWriter redSquare(int version, int frames) {
    // 120 x 90 pixels is 2400 x 1800 twips, the frameRect the header tests expect.
    SwfWriter w(QSize(120, 90), 12.5, version);
    w.background(QColor(10, 20, 30));
    ShapeBuilder s(1);
    s.rect(QRect(0, 0, 400, 400), s.solid(Qt::red));
    w.shape(1, 1, s, QRect(0, 0, 400, 400));
    w.place(1, 1);
    // The tests count seven tags for three frames and five for one: four fixed tags plus one per
    // frame.
    for (int i = 0; i < frames; ++i) w.showFrame();
    return w;
}

QByteArray smallMovie(bool compressed = false) {
    return redSquare(9, 3).finish(compressed);
}

void setU32(QByteArray& b, qsizetype at, uint32_t v) {
    // Little-endian. At offset 4 it overwrites the header's declared file length; for example,
    // 0x40000000 becomes bytes 00 00 00 40.
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

TEST(MovieHeader, UncompressedAndZlibFilesReadTheSame) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        // Both compressions must give the same header fields, tags and player choice.
        const flickmote::Movie m = readMovie(smallMovie(compressed));
        EXPECT_EQ(m.signature, compressed ? "CWS" : "FWS");
        EXPECT_EQ(m.version, 9);
        EXPECT_EQ(m.frameRect, QRectF(0, 0, 2400, 1800));
        EXPECT_EQ(m.pixelSize(), QSize(120, 90));
        EXPECT_DOUBLE_EQ(m.frameRate, 12.5);
        EXPECT_EQ(m.declaredFrames, 3);
        EXPECT_EQ(m.frameCount(), 3);
        ASSERT_TRUE(m.background.has_value());
        EXPECT_EQ(*m.background, QColor(10, 20, 30));
        EXPECT_TRUE(m.playsNatively());
        ASSERT_EQ(m.tags.size(), 7u);
        EXPECT_EQ(m.tags[1].name, "DefineShape");
    }
}

SwfWriter lzmaWriter() {
    return redSquare(13, 1);
}

QByteArray lzmaMovie() {
    return lzmaWriter().finishLzma();
}

TEST(MovieHeader, LzmaFilesPlayNatively) {
    const QByteArray zws = lzmaMovie();
    ASSERT_TRUE(zws.startsWith("ZWS"));
    const flickmote::Movie m = readMovie(zws);
    EXPECT_EQ(m.signature, "ZWS");
    EXPECT_EQ(m.frameRect, QRectF(0, 0, 2400, 1800));
    EXPECT_EQ(m.frameCount(), 1);
    EXPECT_TRUE(m.playsNatively()) << m.unsupported.join(", ").toStdString();
    // Decompressing the LZMA file must give, byte for byte, what the same writer produces
    // uncompressed.
    EXPECT_EQ(flickmote::uncompressedFile(zws), lzmaWriter().finish(false));
    ASSERT_EQ(m.tags.size(), 5u);
    EXPECT_EQ(m.tags[1].name, "DefineShape");
}

TEST(MovieHeader, TheFirstBackgroundColourCountsAndSoundIsNoted) {
    SwfWriter w(QSize(20, 20));
    w.background(QColor(1, 2, 3));
    w.background(QColor(200, 100, 50));
    w.showFrame();
    const flickmote::Movie silent = readMovie(w.finish());
    ASSERT_TRUE(silent.background.has_value());
    // The second background tag is ignored; only the first counts.
    EXPECT_EQ(*silent.background, QColor(1, 2, 3));
    EXPECT_FALSE(flickmote::describe(silent).contains("sound"));

    // The second read holds both frames and the sound tag; the background report still shows the
    // first colour, as #010203.
    w.tag(15, SwfWriter::u16(1) + QByteArray(1, '\0'));  // StartSound
    w.showFrame();
    const QString text = flickmote::describe(readMovie(w.finish()));
    EXPECT_TRUE(text.contains("background #010203")) << text.toStdString();
    EXPECT_TRUE(text.contains("sound: present")) << text.toStdString();
}

TEST(MovieHeader, DamagedLzmaFilesAreRefused) {
    const QByteArray zws = lzmaMovie();
    QByteArray bigger = zws;
    // The declared length is 5000 over, so the LZMA stream holds too little.
    setU32(bigger, 4, uint32_t(zws.size()) + 5000);  // declares more than the stream holds
    QByteArray damaged = zws;
    damaged[12] = char(0xFF);  // properties out of range
    // The file cut by 10 bytes, a 15-byte stub, the overstated length and the bad properties. Any
    // of the three reasons is accepted for each.
    for (const QByteArray& file : {zws.left(zws.size() - 10), zws.left(15), bigger, damaged}) {
        try {
            readMovie(file);
            ADD_FAILURE() << "accepted";
        } catch (const SwfError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("truncated") ||
                        QString::fromUtf8(e.what()).contains("LZMA") ||
                        QString::fromUtf8(e.what()).contains("declared"))
                << e.what();
        }
    }
}

struct Broken {
    const char* name;
    std::function<QByteArray()> file;
    const char* reason;
};

// Wraps a raw body in one tag of `code` followed by one frame.
QByteArray shapeMovie(const QByteArray& shapeBody, int code = 32) {
    SwfWriter w(QSize(20, 20));
    w.tag(code, shapeBody);
    w.showFrame();
    return w.finish();
}

std::vector<Broken> brokenFiles() {
    return {
        {"shorter than a header", [] { return QByteArray("FWS\x0a\x10", 5); }, "8-byte header"},
        {"unknown signature", [] { return QByteArray("GIF89a\x10\x00\x00\x00", 10); },
         "unknown signature"},
        {"truncated file",
         [] {
             QByteArray b = smallMovie();
             b.chop(10);
             return b;
         },
         "truncated"},
        {"length field larger than the file",
         [] {
             QByteArray b = smallMovie();
             setU32(b, 4, uint32_t(b.size() + 100));
             return b;
         },
         "truncated"},
        {"absurd declared length",
         [] {
             QByteArray b = smallMovie(true);
             // 0x40000000 is 1,073,741,824 bytes declared, refused before inflating.
             setU32(b, 4, 0x40000000);
             return b;
         },
         "too large"},
        {"compressed body shorter than declared",
         [] {
             QByteArray b = smallMovie(true);
             // Declares 50 bytes more than the real uncompressed movie, so inflation runs short.
             setU32(b, 4, uint32_t(readMovie(smallMovie()).fileLength + 50));
             return b;
         },
         "inflated"},
        {"damaged zlib stream",
         [] {
             QByteArray b = smallMovie(true);
             // Flips bits in every byte from offset 12 to the end and leaves the header intact.
             for (qsizetype i = 12; i < b.size(); ++i) b[i] = char(b[i] ^ 0x5A);
             return b;
         },
         "zlib"},
        {"tag length beyond the data",
         [] {
             SwfWriter w(QSize(20, 20));
             BitWriter t;
             // Code 2 in the upper ten bits and all six length bits set, which says a 32-bit
             // length follows; here it is 1000, while only 10 bytes follow.
             t.u16((2 << 6) | 0x3F);
             t.u32(1000);
             t.raw("0123456789");
             QByteArray b = w.finish();
             // Drops the finished file's last two bytes and appends the oversized tag. The length
             // is then rewritten, so only the tag is at fault.
             b.chop(2);
             b += t.bytes();
             setU32(b, 4, uint32_t(b.size()));
             return b;
         },
         "1000 bytes"},
        {"fill style count larger than the data",
         [] {
             BitWriter b;
             b.u16(1);
             b.rect(QRect(0, 0, 20, 20));
             b.u8(200);  // 200 fill styles in three bytes
             b.u8(0);
             b.u8(0);
             return shapeMovie(b.bytes());
         },
         "style count"},
        {"edge record cut short",
         [] {
             ShapeBuilder s(3);
             s.rect(QRect(0, 0, 400, 400), s.solid(Qt::red));
             BitWriter b;
             b.u16(1);
             b.rect(QRect(0, 0, 400, 400));
             QByteArray body = b.bytes() + s.build();
             // Cutting four bytes leaves the last edge records incomplete.
             body.chop(4);
             return shapeMovie(body);
         },
         "truncated"},
        {"fill style index beyond the styles",
         [] {
             BitWriter b;
             b.u16(1);
             b.rect(QRect(0, 0, 400, 400));
             b.u8(1);  // one solid fill style
             b.u8(0);
             b.rgba(Qt::red);
             b.u8(0);  // no line styles
             b.ub(2, 4);
             b.ub(0, 4);
             b.ub(0, 1);
             b.ub(0x05, 5);  // move and fill style 1
             b.ub(2, 5);
             b.sb(0, 2);
             b.sb(0, 2);
             b.ub(3, 2);  // style 3 of 1
             b.ub(0, 6);
             return shapeMovie(b.bytes());
         },
         "fill style 3 of 1"},
        {"bitmap data shorter than the picture",
         [] {
             BitWriter b;
             b.u16(2);
             b.u8(5);
             b.u16(100);
             // A 100 x 100 picture whose data inflates to only 400 bytes.
             b.u16(100);
             b.raw(zlib(QByteArray(400, '\x7f')));
             SwfWriter w(QSize(20, 20));
             w.tag(36, b.bytes());
             w.showFrame();
             return w.finish();
         },
         "bitmap data"},
        {"alpha offset beyond the tag",
         [] {
             BitWriter b;
             b.u16(2);
             // An alpha offset of 5000 in a tag holding four bytes of picture data.
             b.u32(5000);
             b.raw("\xFF\xD8\xFF\xD9");
             SwfWriter w(QSize(20, 20));
             w.tag(35, b.bytes());
             w.showFrame();
             return w.finish();
         },
         "alpha offset"},
        {"morph end edges beyond the tag",
         [] {
             BitWriter b;
             b.u16(1);
             b.rect(QRect(0, 0, 20, 20));
             b.rect(QRect(0, 0, 20, 20));
             // An end-edge offset of 900 in a body of only a few bytes.
             b.u32(900);
             b.u8(0);
             b.u8(0);
             return shapeMovie(b.bytes(), 46);
         },
         "end edge offset"},
        {"sprite tag running past its sprite",
         [] {
             const QByteArray body = SwfWriter::u16(5) + SwfWriter::u16(1) +
                                     QByteArray::fromHex("ff00") +
                                     QByteArray::fromHex("40000000");  // a tag claiming 64 bytes
             SwfWriter w(QSize(20, 20));
             w.tag(39, body);
             w.showFrame();
             return w.finish();
         },
         "bytes with"},
        {"goto action without its frame number",
         [] {
             SwfWriter w(QSize(20, 20));
             w.action(QByteArray::fromHex("810100") + QByteArray(1, '\x05'));
             w.showFrame();
             return w.finish();
         },
         "truncated"},
        {"bitmaps inflating to too many pixels together",
         [] {
             BitWriter b;
             b.u8(3);
             // Each picture is 4096 x 4096 = 16,777,216 pixels; three of them under ids 1 to 3
             // make 50,331,648 together.
             b.u16(4096);
             b.u16(4096);
             b.u8(0);
             b.raw(zlib(QByteArray(3 + 4096 * 4096, '\0')));
             const QByteArray body = b.bytes();
             SwfWriter w(QSize(20, 20));
             for (int id = 1; id <= 3; ++id) w.tag(20, SwfWriter::u16(id) + body);
             w.showFrame();
             return w.finish();
         },
         "too large in total"},
        {"empty stage",
         [] {
             // Zero width makes the stage empty.
             SwfWriter w(QSize(0, 20));
             w.showFrame();
             return w.finish();
         },
         "empty stage"},
    };
}

TEST(BrokenMovies, AreRefusedWithTheirReason) {
    for (const Broken& b : brokenFiles()) {
        SCOPED_TRACE(b.name);
        try {
            readMovie(b.file());
            ADD_FAILURE() << b.name << " was accepted";
        } catch (const SwfError& e) {
            // The reason only has to appear somewhere in the message.
            EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
        }
    }
}

struct Fallback {
    const char* name;
    std::function<void(SwfWriter&)> add;
    const char* reason;
};

TEST(PlayerChoice, MoviesWithWhatTheNativeRendererLacksGoToTheFallback) {
    const Fallback table[] = {
        {"ActionScript 3",
         [](SwfWriter& w) {
             w.tag(69, QByteArray::fromHex("08000000"));
             w.tag(82, QByteArray::fromHex("0100000000") + QByteArray(20, '\0'));
         },
         "ActionScript 3"},
        {"text", [](SwfWriter& w) { w.tag(11, QByteArray(30, '\0')); }, "tag DefineText"},
        {"an unknown tag", [](SwfWriter& w) { w.tag(200, QByteArray(3, '\0')); }, "tag Tag200"},
        {"a function definition",
         [](SwfWriter& w) { w.action(QByteArray::fromHex("9b0600660000000000")); }, "action 0x9b"},
        {"filters",
         [](SwfWriter& w) {
             ShapeBuilder s(1);
             s.rect(QRect(0, 0, 20, 20), s.solid(Qt::red));
             w.shape(1, 1, s, QRect(0, 0, 20, 20));
             w.tag(70, QByteArray::fromHex("0201") + SwfWriter::u16(1) + SwfWriter::u16(1) +
                           QByteArray::fromHex("0100"));
         },
         "filters"},
    };
    for (const Fallback& f : table) {
        SCOPED_TRACE(f.name);
        SwfWriter w(QSize(20, 20));
        // Each row adds its content to a fresh 20 x 20 movie with one frame.
        f.add(w);
        w.showFrame();
        const flickmote::Movie m = readMovie(w.finish(true));
        EXPECT_FALSE(m.playsNatively());
        // The reason is matched as a whole entry of the unsupported list.
        EXPECT_TRUE(m.unsupported.contains(f.reason)) << m.unsupported.join(", ").toStdString();
        EXPECT_TRUE(flickmote::describe(m).contains("player: fallback"))
            << flickmote::describe(m).toStdString();
    }
    // A plain movie still plays natively.
    EXPECT_TRUE(readMovie(smallMovie()).playsNatively());
}

TEST(EndTrace, IsInsertedBeforeTheLastFrameOfACompressedMovie) {
    const QByteArray traced = flickmote::withEndTrace(smallMovie(true), "flickmote:end");
    // The trace is added to a compressed movie, and the result comes out uncompressed.
    ASSERT_TRUE(traced.startsWith("FWS"));
    const flickmote::Movie m = readMovie(traced);
    // The header's file length is rewritten to match the grown file.
    EXPECT_EQ(m.fileLength, uint32_t(traced.size()));
    EXPECT_EQ(m.frameCount(), 3);
    std::vector<QString> names;
    for (const auto& t : m.tags) names.push_back(t.name);
    ASSERT_GE(names.size(), 3u);
    // The trace action sits just before the last ShowFrame.
    EXPECT_EQ(names[names.size() - 3], "DoAction");
    EXPECT_EQ(names[names.size() - 2], "ShowFrame");
    EXPECT_TRUE(traced.contains("flickmote:end"));
    // The native player runs the trace as well.
    ASSERT_TRUE(m.playsNatively());
    flickmote::Stage stage(m);
    stage.advance();
    // After one advance the movie is on frame 2 of 3, so no trace has run yet.
    EXPECT_TRUE(stage.traces().isEmpty());
    stage.advance();
    // The second advance reaches frame 3 and runs the trace once.
    EXPECT_EQ(stage.traces(), QStringList{"flickmote:end"});
}

}  // namespace
