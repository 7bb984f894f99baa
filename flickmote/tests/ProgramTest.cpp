// The Flickmote program as a user or the messenger starts it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "DemoMovies.h"
#include "SwfWriter.h"

namespace {

// exitCode is -1 when the process crashed or had to be killed.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Runs the built program with an offscreen display, so no window system is needed. The player
// reports its start and end on stderr, which several tests parse.
Outcome flickmote(const QStringList& args, const QByteArray& playerDir = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FLICKMOTE_REPORT_START", "1");
    // Points the player at a fallback folder; the tests pass one that does not exist.
    if (!playerDir.isEmpty()) env.insert("FLICKMOTE_PLAYER_DIR", QString::fromUtf8(playerDir));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FLICKMOTE_BIN), args);
    // A process still running after 30 seconds is killed, and its exit status then turns into -1.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the milliseconds from the "ended after N ms" line, or -1 when the player printed none.
int endedAfterMs(const Outcome& r) {
    const auto m = QRegularExpression(QStringLiteral("ended after (\\d+) ms")).match(r.err);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A lower-case folder of its own: the player lower-cases its command line.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id, and any leftover from an earlier run with the same id
        // is removed first.
        dir_ = QDir::temp().filePath(
            QStringLiteral("flickmote-test-%1").arg(QCoreApplication::applicationPid()));
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_));
    }
    void TearDown() override { QDir(dir_).removeRecursively(); }

    // Returns the path even if opening fails; the failure is recorded by EXPECT_TRUE.
    QString write(const QString& name, const QByteArray& data) {
        const QString path = QDir(dir_).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    QString dir_;
};

TEST_F(Program, RenderFramesWritesTransparentRgbaFramesUpToTheStop) {
    // The stop on frame 3 ends the rendering, so only three of the ten frames are written, named
    // with four zero-padded digits.
    const QString movie = write("stop.swf", fixture::countingMovie(10, 12, 3));
    const QString out = QDir(dir_).filePath("frames");
    const Outcome r = flickmote({"--render-frames", out, movie});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              QStringList({"frame-0001.png", "frame-0002.png", "frame-0003.png"}));

    const QString face = write("face.swf", fixture::demoEmoticon());
    const Outcome f = flickmote({"--render-frames", out + "/face", face});
    ASSERT_EQ(f.exitCode, 0) << f.err.toStdString();
    // Sorted by name, so the last entry is frame 12.
    const QStringList frames = QDir(out + "/face").entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(frames.size(), 12);
    const QImage last(out + "/face/" + frames.last());
    EXPECT_EQ(last.size(), QSize(200, 200));
    EXPECT_TRUE(last.hasAlphaChannel());
    // Pixel (2, 2) is twips (40, 40), outside the head, which starts at 140. The white background
    // is not drawn, so the pixel stays transparent.
    EXPECT_EQ(qAlpha(last.pixel(2, 2)), 0) << "the stage background is not drawn";
    // Pixel (100, 60) is twips (2000, 1200), 800 from the head centre and inside its 1800 radius.
    // By frame 12 the head's alpha multiplier is 1.
    EXPECT_EQ(qAlpha(last.pixel(100, 60)), 255);
}

TEST_F(Program, InfoDescribesTheMovieAndItsPlayer) {
    const Outcome native = flickmote({"--info", write("face.swf", fixture::demoEmoticon())});
    ASSERT_EQ(native.exitCode, 0);
    // CWS because demoEmoticon compresses by default.
    EXPECT_TRUE(native.out.contains("signature CWS, version 8"));
    EXPECT_TRUE(native.out.contains("frame rate 12, frames 12 declared"));
    EXPECT_TRUE(native.out.contains("DefineMorphShape (46)"));
    EXPECT_TRUE(native.out.contains("player: native"));
    const Outcome as3 = flickmote({"--info", write("as3.swf", fixture::as3Movie())});
    EXPECT_TRUE(as3.out.contains("player: fallback (ActionScript 3)")) << as3.out.toStdString();
}

TEST_F(Program, BrokenFilesExitWithAMessage) {
    // Uncompressed, so cutting 40 bytes cuts tag data itself rather than a compressed stream.
    QByteArray cut = fixture::demoEmoticon(false);
    cut.chop(40);
    const QString broken = write("broken.swf", cut);
    const QString noMovie = write("words.swf", "these are words, not a movie");
    // Each command line must fail with a message naming the program. The last one also gives
    // --ticks 0.
    for (const QStringList& args :
         {QStringList{"--info", broken}, QStringList{"--render-frames", dir_ + "/x", broken},
          QStringList{noMovie}, QStringList{dir_ + "/missing.swf"},
          QStringList{"--render-frames", dir_ + "/x", broken, "--ticks", "0"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = flickmote(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("Flickmote: ")) << r.err.toStdString();
    }
    // Only the --info case is also checked for the reader's own reason.
    EXPECT_TRUE(flickmote({"--info", broken}).err.contains("truncated"));
}

// Other players make something of many files the native reader refuses, so
// playing one hands it to the fallback program (here not installed).
TEST_F(Program, AMalformedMovieGoesToTheFallbackPlayer) {
    QByteArray cut = fixture::demoEmoticon(false);
    cut.chop(40);
    const Outcome r =
        flickmote({write("broken.swf", cut)}, QDir(dir_).filePath("nowhere").toUtf8());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("truncated")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("handing it to the fallback player")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("fallback player is not installed")) << r.err.toStdString();
    // No "first frame" report means nothing was shown before the handover.
    EXPECT_FALSE(r.err.contains("first frame")) << r.err.toStdString();

    // A script calling what the native player lacks is found before anything is shown.
    fixture::SwfWriter w(QSize(20, 20));
    fixture::Script s;
    // Pushes its values and calls createEmptyMovieClip by name, with the opcodes as written. The
    // reader finds this call before playing.
    s.integer(0).str("_root").op(0x1C).str("createEmptyMovieClip").op(0x52).op(0x17);
    w.action(s.bytes());
    w.showFrame();
    const Outcome scripted =
        flickmote({write("scripted.swf", w.finish())}, QDir(dir_).filePath("nowhere").toUtf8());
    EXPECT_TRUE(
        scripted.err.contains("createEmptyMovieClip of a movie clip; handing it to the "
                              "fallback player"))
        << scripted.err.toStdString();
    EXPECT_FALSE(scripted.err.contains("first frame")) << scripted.err.toStdString();

    const Outcome words = flickmote({write("words.swf", "not a movie at all")},
                                    QDir(dir_).filePath("nowhere").toUtf8());
    // Exit code 2 for a file that is not a movie at all; such a file is not handed to the
    // fallback.
    EXPECT_EQ(words.exitCode, 2);
    EXPECT_TRUE(words.err.contains("not a movie")) << words.err.toStdString();
    EXPECT_FALSE(words.err.contains("fallback")) << words.err.toStdString();
}

// A one-frame movie whose sprite moves a square between two places: frames
// rendered by ticks keep following the sprite after the main timeline ended.
TEST_F(Program, RenderFramesByTicksKeepsNestedClipsAnimating) {
    // 40 x 20 pixels is 800 x 400 twips, and the 200-twip square is 10 pixels.
    fixture::SwfWriter w(QSize(40, 20));
    fixture::ShapeBuilder s(1);
    s.rect(QRect(0, 0, 200, 200), s.solid(Qt::red));
    w.shape(1, 1, s, QRect(0, 0, 200, 200));
    fixture::Tags inner;
    // At x = 50 twips the square covers pixels 2.5..12.5 across and 5..15 down, which includes (7,
    // 10).
    inner.place(1, 1, QTransform::fromTranslate(50, 100));
    inner.showFrame();
    // At x = 550 twips it covers pixels 27.5..37.5, which includes (32, 10).
    inner.move(1, QTransform::fromTranslate(550, 100));
    inner.showFrame();
    w.sprite(2, 2, inner);
    w.place(1, 2);
    w.showFrame();
    const QString movie = write("sprite.swf", w.finish());
    const QString out = QDir(dir_).filePath("ticks");
    // Without --ticks only the main timeline's single frame is written.
    const Outcome once = flickmote({"--render-frames", out + "/once", movie});
    ASSERT_EQ(once.exitCode, 0) << once.err.toStdString();
    EXPECT_EQ(QDir(out + "/once").entryList(QDir::Files).size(), 1);

    const Outcome r = flickmote({"--render-frames", out, movie, "--ticks", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList frames = QDir(out).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(frames.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QImage img(out + "/" + frames[i]);
        // The two-frame sprite loops, so even ticks show it on the left and odd ticks on the
        // right.
        const bool left = i % 2 == 0;
        EXPECT_EQ(qAlpha(img.pixel(7, 10)), left ? 255 : 0);
        EXPECT_EQ(qAlpha(img.pixel(32, 10)), left ? 0 : 255);
    }
}

TEST_F(Program, ACommandLineWithoutAMovieEndsAtOnce) {
    // A non-movie path ends at once with exit 0 and no timing report.
    const Outcome r = flickmote({"/tmp/picture.png"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(endedAfterMs(r), -1);
    EXPECT_FALSE(r.err.contains("first frame"));
}

TEST_F(Program, EndsOnTheFrameCheckAfterTheLastFrameOrTheStop) {
    const struct {
        const char* name;
        QByteArray movie;
        int earliestMs, latestMs;
    } table[] = {
        // Checks run 450 ms after start and every 200 ms after that.
        {"one frame", fixture::countingMovie(1, 12), 450, 640},
        {"stop() on frame 3 of 10 at 12 fps", fixture::countingMovie(10, 12, 3), 450, 640},
        {"ten frames at 12 fps (last frame at 750 ms)", fixture::countingMovie(10, 12), 840, 1040},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Upper case on the command line: the player reads it in lower case.
        const QString path = write("movie.swf", row.movie).toUpper();
        const Outcome r = flickmote({path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("first frame after"));
        const int ms = endedAfterMs(r);
        EXPECT_GE(ms, row.earliestMs) << r.err.toStdString();
        EXPECT_LT(ms, row.latestMs) << r.err.toStdString();
    }
}

TEST_F(Program, AnActionScript3MovieGoesToTheFallbackPlayer) {
    // With no fallback player installed where it is looked for, the choice shows in the message.
    const Outcome r =
        flickmote({write("as3.swf", fixture::as3Movie())}, QDir(dir_).filePath("nowhere").toUtf8());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("fallback player is not installed")) << r.err.toStdString();
}

// A virtual display of its own; returns its name, empty when it did not start.
QString startXvfb(QProcess& xvfb) {
    // -displayfd 1 makes the server write its display number to stdout once it is ready.
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    // An empty name means no number came within 20 seconds.
    if (!xvfb.waitForReadyRead(20000)) return {};
    return ":" + QString::fromUtf8(xvfb.readAllStandardOutput()).trimmed();
}

// Asks the window system: without a compositing manager the player is
// opaque over a copy of the screen, with one it is translucent.
TEST_F(Program, TranslucencyFollowsTheCompositingManager) {
    // Skips when either tool is missing.
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xcompmgr").isEmpty())
        GTEST_SKIP() << "Xvfb and xcompmgr are needed";
    QProcess xvfb;
    const QString display = startXvfb(xvfb);
    ASSERT_FALSE(display.isEmpty());
    const QString movie = write("one.swf", fixture::countingMovie(1, 12));
    auto play = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform is dropped so that the player uses the virtual X display.
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display);
        env.insert("FLICKMOTE_REPORT_START", "1");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(FLICKMOTE_BIN), {movie});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardError());
    };
    const QString without = play();
    EXPECT_TRUE(without.contains("opaque")) << without.toStdString();

    QProcess compositor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    compositor.setProcessEnvironment(env);
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted());
    // The compositor owns its selection shortly after it starts.
    QString with;
    // Retries up to 20 times, 100 ms apart, until the player reports translucent, since the
    // compositor takes its selection only after starting.
    for (int attempt = 0; attempt < 20 && !with.contains("translucent"); ++attempt) {
        QThread::msleep(100);
        with = play();
    }
    EXPECT_TRUE(with.contains("translucent")) << with.toStdString();
    // The compositor is stopped before the display it runs on.
    compositor.kill();
    compositor.waitForFinished();
    xvfb.kill();
    xvfb.waitForFinished();
}

// The whole fallback path: a movie with a script action is handed to the
// fallback program, plays in the web view and ends at its traced last frame.
TEST_F(Program, AScriptedMoviePlaysThroughTheFallbackPlayerToItsLastFrame) {
    // The fallback player is looked for in a folder next to the program's binary.
    const QString playerDir = QFileInfo(QStringLiteral(FLICKMOTE_BIN)).dir().filePath("ruffle");
    if (!QFileInfo::exists(playerDir + "/ruffle.js") ||
        QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "the fallback player (scripts/install-deps) and Xvfb are needed";
    QProcess xvfb;
    const QString display = startXvfb(xvfb);
    ASSERT_FALSE(display.isEmpty());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", display);
    env.insert("FLICKMOTE_REPORT_START", "1");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");  // the tests may run as root
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FLICKMOTE_BIN),
            {write("scripted.swf", fixture::demoEmoticon(true, true))});
    // Up to two minutes, because the web view starts slowly.
    const bool finished = p.waitForFinished(120000);
    // stderr is read before any kill, so the message survives a timeout.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (!finished) p.kill();
    xvfb.kill();
    xvfb.waitForFinished();
    // Asserted only after the display is stopped, so a failure does not leave Xvfb running.
    ASSERT_TRUE(finished) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("fallback")) << err.toStdString();
    EXPECT_TRUE(err.contains("first frame after")) << err.toStdString();
    EXPECT_TRUE(err.contains("last frame traced")) << err.toStdString();
}

}  // namespace
