// Frame scripts run by the native player: the lines they trace and the
// frames they go to are checked, and what they need that the player lacks
// is reported so the movie goes to the fallback player.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "SwfWriter.h"
#include "flickmote/MovieReader.h"
#include "flickmote/Timeline.h"

using namespace fixture;

namespace {

// Action codes used below.
enum : int {
    // Only these codes have names here; a few others are written inline as numbers.
    Multiply = 0x0C,
    Divide = 0x0D,
    Not = 0x12,
    Pop = 0x17,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    Modulo = 0x3F,
    Add2 = 0x47,
    Less2 = 0x48,
    GetMember = 0x4E,
    SetMember = 0x4F,
    Increment = 0x50,
    CallMethod = 0x52,
    CallFunction = 0x3D,
    Stop = 0x07,
    Jump = 0x99,
    If = 0x9D,
    GotoFrame2 = 0x9F,
};

// A one-frame movie running `script`.
QByteArray scriptMovie(const Script& script, int version = 8) {
    // 20 x 20 pixel stage with a single frame whose DoAction holds the script.
    SwfWriter w(QSize(20, 20), 12, version);
    w.action(script.bytes());
    w.showFrame();
    return w.finish();
}

QStringList tracesOf(const QByteArray& movie, int ticks = 0) {
    const flickmote::Movie m = flickmote::readMovie(movie);
    // The first frame's scripts have already run when the Stage is built, which is why the tests
    // with no ticks still see traces.
    EXPECT_TRUE(m.playsNatively()) << m.unsupported.join(", ").toStdString();
    flickmote::Stage stage(m);
    for (int i = 0; i < ticks; ++i) stage.advance();
    // An empty string means nothing was met that needs the fallback player.
    EXPECT_EQ(stage.unsupported(), QString());
    return stage.traces();
}

// obj.method(arg): arguments, their count, the object, the name.
void callOn(Script& s, const QString& clip, const QString& method, const QString& arg) {
    // CallMethod pops the name, the object, the count and the arguments in turn; Pop drops the
    // returned value.
    s.str(arg).integer(1).str(clip).op(GetVariable).str(method).op(CallMethod).op(Pop);
}

TEST(Scripts, ConstantPoolRegistersVariablesAndArithmetic) {
    Script s;
    s.pool({"a", "b"});
    s.constant(0).integer(3).op(SetVariable);
    s.constant(1).str("x").op(SetVariable);
    // Storing to a register leaves the value on the stack, hence the Pop.
    s.constant(0).op(GetVariable).integer(4).op(Multiply).store(1).op(Pop);  // r1 = a * 4
    s.reg(1).str(" ").op(Add2).constant(1).op(GetVariable).op(Add2);         // "12 x"
    s.integer(7).integer(4).op(Modulo).op(Add2);                             // "12 x3"
    s.integer(10).integer(4).op(Divide).op(Add2);                            // "12 x32.5"
    s.trace();
    // The result must print as "0.3", not with the full binary error of 0.1 + 0.2.
    s.num(0.1).num(0.2).op(Add2).trace();
    // The string "2" is converted to a number before multiplying.
    s.str("2").integer(3).op(Multiply).trace();
    EXPECT_EQ(tracesOf(scriptMovie(s)), QStringList({"12 x32.5", "0.3", "6"}));
}

// Math.floor(Math.PI * 100), Math.max(3, 8), int(-2.7), parseInt("42px"),
// and a random number within its range.
TEST(Scripts, BuiltInFunctionsAndMath) {
    Script s;
    s.str("Math").op(GetVariable).str("PI").op(GetMember).integer(100).op(Multiply);
    // 3.14159... * 100 = 314.159..., which floors to 314.
    s.integer(1).str("Math").op(GetVariable).str("floor").op(CallMethod).trace();
    // Arguments are pushed last first, then their count; the maximum is 8 whichever order they are
    // read in.
    s.integer(8)
        .integer(3)
        .integer(2)
        .str("Math")
        .op(GetVariable)
        .str("max")
        .op(CallMethod)
        .trace();
    // int() cuts toward zero, so -2.7 becomes -2 rather than -3; parseInt stops at the first
    // non-digit.
    s.num(-2.7).integer(1).str("int").op(CallFunction).trace();
    s.str("42px").integer(1).str("parseInt").op(CallFunction).trace();
    // The random value is kept in register 0 and still left on the stack for the first comparison.
    s.integer(0).str("Math").op(GetVariable).str("random").op(CallMethod).store(0).integer(0);
    s.op(Less2).op(Not).reg(0).integer(1).op(Less2).op(0x10).trace();  // 0 <= r && r < 1
    EXPECT_EQ(tracesOf(scriptMovie(s)), QStringList({"314", "8", "-2", "42", "true"}));
}

TEST(Scripts, BranchesMakeALoop) {
    Script s;
    s.str("s").str("").op(SetVariable);
    s.str("i").integer(0).op(SetVariable);
    // The loop's start offset, which the backward jump targets.
    const size_t top = s.here();
    s.str("i").op(GetVariable).integer(5).op(Less2).op(Not);
    // If jumps when i < 5 is false; the returned position is patched by land() once the exit point
    // is known.
    const size_t done = s.branch(If);
    // s + i concatenates because s starts as a string, so the five passes trace "01234".
    s.str("s").str("s").op(GetVariable).str("i").op(GetVariable).op(Add2).op(SetVariable);
    s.str("i").str("i").op(GetVariable).op(Increment).op(SetVariable);
    s.branchBack(Jump, top);
    s.land(done);
    s.str("s").op(GetVariable).trace();
    EXPECT_EQ(tracesOf(scriptMovie(s)), QStringList{"01234"});
}

TEST(Scripts, UndefinedReadsAsTheMovieVersionWants) {
    // Version 6 shows an undefined variable as an empty string, version 7 as "undefined".
    for (const auto& [version, text] : {std::pair{6, ""}, std::pair{7, "undefined"}}) {
        Script s;
        s.str("nothing").op(GetVariable).trace();
        EXPECT_EQ(tracesOf(scriptMovie(s, version)), QStringList{text}) << version;
    }
}

// Main timeline of three frames; a three-frame sprite "face" with the label
// "blink" on its second frame.
TEST(Scripts, GotoOnAClipByNameAndOnTheOwnTimeline) {
    SwfWriter w(QSize(20, 20));
    Tags face;
    face.showFrame();
    face.label("blink");
    face.showFrame();
    face.showFrame();
    w.sprite(2, 3, face);
    w.placeNamed(1, 2, "face");
    Script first;
    callOn(first, "face", "gotoAndStop", "blink");
    // Traces "2": _currentframe counts from 1, and "blink" is on the sprite's second frame.
    first.str("face").op(GetVariable).str("_currentframe").op(GetMember).trace();
    first.integer(3).op(GotoFrame2, QByteArray(1, '\x01'));  // gotoAndPlay(3)
    w.action(first.bytes());
    w.showFrame();
    w.showFrame();
    Script third;
    // Traces "3" and stops here, so after the ticks below the root is still not playing.
    third.str("_currentframe").op(GetVariable).trace().op(Stop);
    w.action(third.bytes());
    w.showFrame();

    const flickmote::Movie m = flickmote::readMovie(w.finish());
    flickmote::Stage stage(m);
    EXPECT_EQ(stage.traces(), QStringList({"2", "3"}));
    // currentFrame() counts from 0, so 2 is the third frame reached by the goto.
    EXPECT_EQ(stage.root().currentFrame(), 2);
    for (int i = 0; i < 3; ++i) stage.advance();
    EXPECT_FALSE(stage.root().isPlaying());
    // Entry at depth 1, the face sprite placed above.
    const auto& face0 = stage.root().displayList().at(1);
    ASSERT_TRUE(face0.sprite);
    // Index 1 from 0 is the "blink" frame, where the sprite stopped.
    EXPECT_EQ(face0.sprite->currentFrame(), 1) << "stopped on its label";
    EXPECT_EQ(stage.unsupported(), QString());
}

// A red 10-pixel square in a sprite, placed as "sq" and moved, faded and
// read back by a script; a second one hidden. The timeline's own move on
// the next frame no longer applies to the scripted clip.
TEST(Scripts, ClipPropertiesMoveFadeAndHide) {
    const QSize stageSize(40, 40);
    SwfWriter w(stageSize);
    ShapeBuilder square(3);
    square.rect(QRect(0, 0, 200, 200), square.solid(Qt::red));
    w.shape(1, 3, square, QRect(0, 0, 200, 200));
    Tags inner;
    inner.place(1, 1);
    inner.showFrame();
    w.sprite(2, 1, inner);
    w.placeNamed(1, 2, "sq");
    w.placeNamed(2, 2, "gone", QTransform::fromTranslate(400, 400));
    Script s;
    // _x is in pixels: 20 pixels is 400 twips, where the reference draws the square.
    s.str("sq").op(GetVariable).str("_x").integer(20).op(SetMember);
    s.str("sq").op(GetVariable).str("_alpha").integer(50).op(SetMember);
    // A dotted path in SetVariable reaches the property of the clip named "gone".
    s.str("gone._visible").boolean(false).op(SetVariable);
    s.str("sq").op(GetVariable).str("_x").op(GetMember).trace();
    s.str("sq").op(GetVariable).str("_xscale").op(GetMember).trace();
    w.action(s.bytes());
    w.showFrame();
    // This timeline move at depth 1 must be ignored once a script has moved the clip, so both
    // frames match the same picture.
    w.move(1, QTransform::fromTranslate(0, 400));
    w.showFrame();
    const QByteArray movie = w.finish();
    EXPECT_EQ(tracesOf(movie), QStringList({"20", "100"}));

    Reference ref(stageSize);
    // _alpha 50 halves the red square's opacity to 128.
    ref.painter.fillRect(QRect(400, 0, 200, 200), QColor(255, 0, 0, 128));
    const QImage expected = ref.done();
    for (int frame : {0, 1}) {
        const Difference d = compare(renderFrame(movie, frame), expected, 12);
        EXPECT_EQ(d.overTolerance, 0) << "frame " << frame << ", largest " << d.maxLevel;
    }
}

// onClipEvent(load) traces, onClipEvent(enterFrame) moves the clip on every
// tick, also after the one-frame main timeline has ended; a mouse event
// never happens. A DoInitAction runs before the frame's own script.
TEST(Scripts, ClipEventsAndInitActions) {
    SwfWriter w(QSize(20, 20));
    Tags inner;
    inner.showFrame();
    w.sprite(2, 1, inner);
    Script load, enter, mouse, init, frame;
    load.str("load").trace();
    enter.str("_x").str("_x").op(GetVariable).integer(5).op(Add2).op(SetVariable);
    enter.str("_x").op(GetVariable).trace();
    mouse.str("mouse").trace();
    init.str("init").trace();
    frame.str("frame").trace();
    // Tag 59 carries the sprite id, the init actions and a closing zero byte; its trace comes
    // after the load event and before the frame script.
    w.tag(59, SwfWriter::u16(2) + init.bytes() + QByteArray(1, '\0'));
    w.placeNamed(1, 2, "sq", {},
                 {{0x01, load.bytes()}, {0x02, enter.bytes()}, {0x10, mouse.bytes()}});
    w.action(frame.bytes());
    w.showFrame();
    EXPECT_EQ(tracesOf(w.finish(), 2), QStringList({"load", "init", "frame", "5", "10"}));
}

TEST(Scripts, WhatThePlayerLacksIsReportedForTheFallback) {
    SwfWriter w(QSize(20, 20));
    Tags inner;
    inner.showFrame();
    w.sprite(2, 1, inner);
    w.placeNamed(1, 2, "sq");
    const struct {
        const char* name;
        std::function<void(Script&)> code;
        const char* reason;
    } table[] = {
        {"an unknown clip method", [](Script& s) { callOn(s, "sq", "attachMovie", "x"); },
         "attachMovie"},
        {"a member of a number", [](Script& s) { s.integer(1).str("foo").op(GetMember).op(Pop); },
         "foo of a number"},
        {"an unknown function",
         [](Script& s) { s.integer(0).str("setInterval").op(CallFunction).op(Pop); },
         "function setInterval"},
        {"a loop without end", [](Script& s) { s.branchBack(Jump, s.here()); }, "runs too long"},
        {"a branch out of the script", [](Script& s) { s.op(Jump, SwfWriter::u16(-100 & 0xFFFF)); },
         "outside"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A copy per row, so each movie starts from the same sprite setup without the scripts of
        // earlier rows.
        SwfWriter movie = w;
        Script s;
        row.code(s);
        // The native run must halt at the unsupported step, so this line is never traced and the
        // trace list stays empty.
        s.str("not reached").trace();
        movie.action(s.bytes());
        movie.showFrame();
        const flickmote::Movie m = flickmote::readMovie(movie.finish());
        ASSERT_TRUE(m.playsNatively());
        const QString reason = flickmote::scriptNeedsFallback(m, 4);
        // Only a part of the reason text is matched.
        EXPECT_TRUE(reason.contains(row.reason)) << reason.toStdString();
        flickmote::Stage stage(m);
        EXPECT_TRUE(stage.traces().isEmpty());
    }
}

}  // namespace
