// Playback: sprites keep their own frame counters, frame actions move the
// timeline, and the movie ends on its last frame or where it stops.
#include <gtest/gtest.h>

#include "SwfWriter.h"
#include "flickmote/MovieReader.h"
#include "flickmote/Timeline.h"

using namespace fixture;

namespace {

// Returns the state of the sprite placed at `depth` in this timeline's display list, or null when
// nothing is placed at that depth.
const flickmote::TimelineState* spriteAt(const flickmote::TimelineState& t, int depth) {
    const auto it = t.displayList().find(depth);
    return it == t.displayList().end() ? nullptr : it->second.sprite.get();
}

// Nesting test: sprite 3 holds sprite 2 at its depth 1 and sits at main depth 1 from the first
// frame, while sprite 4 goes to main depth 2 later, so each counter can be checked against its own
// length.
TEST(Sprites, KeepTheirOwnFrameCounters) {
    SwfWriter w(QSize(20, 20));
    ShapeBuilder s(1);
    s.rect(QRect(0, 0, 20, 20), s.solid(Qt::red));
    w.shape(1, 1, s, QRect(0, 0, 20, 20));
    Tags inner;  // sprite 2: two frames
    inner.place(1, 1);
    inner.showFrame();
    inner.showFrame();
    w.sprite(2, 2, inner);
    Tags outer;  // sprite 3: three frames, holding sprite 2
    outer.place(1, 2);
    outer.showFrame();
    outer.showFrame();
    outer.showFrame();
    w.sprite(3, 3, outer);
    Tags late;  // sprite 4: four frames, placed on the main timeline's third frame
    late.showFrame();
    late.showFrame();
    late.showFrame();
    late.showFrame();
    w.sprite(4, 4, late);
    // Depth 1 of the main timeline gets sprite 3 in frame 0; sprite 4 is placed after two shown
    // frames, so it first appears in frame 2, and the six more frames make 8 in all.
    w.place(1, 3);
    w.showFrame();
    w.showFrame();
    w.place(2, 4);
    for (int i = 0; i < 6; ++i) w.showFrame();
    const flickmote::Movie movie = flickmote::readMovie(w.finish());
    ASSERT_EQ(movie.frameCount(), 8);

    flickmote::Stage stage(movie);
    // Each sprite wraps at its own frame count, whatever the parent does: at tick 5 the main
    // timeline is on 5, sprite 3 on 5 % 3 = 2, sprite 2 on 5 % 2 = 1 and sprite 4 on (5 - 2) % 4 =
    // 3.
    for (int tick = 0; tick < 8; ++tick) {
        SCOPED_TRACE(tick);
        const auto* outerState = spriteAt(stage.root(), 1);
        ASSERT_NE(outerState, nullptr);
        EXPECT_EQ(stage.root().currentFrame(), tick);
        EXPECT_EQ(outerState->currentFrame(), tick % 3);
        const auto* innerState = spriteAt(*outerState, 1);
        ASSERT_NE(innerState, nullptr);
        EXPECT_EQ(innerState->currentFrame(), tick % 2);
        const auto* lateState = spriteAt(stage.root(), 2);
        // Sprite 4 is placed in main frame 2, so at ticks 0 and 1 nothing sits at depth 2.
        if (tick < 2) {
            EXPECT_EQ(lateState, nullptr);
        } else {
            ASSERT_NE(lateState, nullptr);
            EXPECT_EQ(lateState->currentFrame(), (tick - 2) % 4);
        }
        // Advancing after the checks makes tick 0 check the state the stage starts in.
        stage.advance();
    }
}

// A movie of `frames` empty frames with the given actions on some of them.
flickmote::Movie withActions(int frames, const std::map<int, QByteArray>& actions,
                             const std::map<int, QString>& labels = {}) {
    // The label and action are written before the showFrame that closes frame f, so they belong to
    // frame f.
    SwfWriter w(QSize(20, 20));
    for (int f = 0; f < frames; ++f) {
        if (labels.count(f)) w.label(labels.at(f));
        if (actions.count(f)) w.action(actions.at(f));
        w.showFrame();
    }
    return flickmote::readMovie(w.finish());
}

// Each row gives the current frame before any advance and then after each one. Example, "next
// frame": frame 1's action steps to frame 2, and the timeline stays there; "jumping back": frame 4
// jumps to 1 and plays on, giving 0, 1, 2, 3, 1, 2.
TEST(FrameActions, MoveTheTimelineAsWritten) {
    const struct {
        const char* name;
        int frames;
        std::map<int, QByteArray> actions;
        std::vector<int> expected;  // current frame after each tick, from the start
    } table[] = {
        {"plays through once and stays", 4, {}, {0, 1, 2, 3, 3}},
        {"stop on frame 3 of 10", 10, {{2, act::stop()}}, {0, 1, 2, 2, 2}},
        {"goto stops at its target", 8, {{1, act::gotoFrame(5)}}, {0, 5, 5, 5}},
        {"goto then play continues from the target",
         8,
         {{1, act::gotoFrame(5) + act::play()}},
         {0, 5, 6, 7, 7}},
        {"next frame", 6, {{1, act::next()}}, {0, 2, 2}},
        {"previous frame", 6, {{3, act::prev()}}, {0, 1, 2, 2, 2}},
        {"goto runs the target frame's actions",
         8,
         {{1, act::gotoFrame(4)}, {4, act::play()}},
         {0, 4, 5, 6}},
        {"jumping back to a stop",
         6,
         {{4, act::gotoFrame(1) + act::play()}, {2, QByteArray()}},
         {0, 1, 2, 3, 1, 2}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Every row gets a fresh movie and stage, so no row depends on the one before it.
        const flickmote::Movie movie = withActions(row.frames, row.actions);
        flickmote::Stage stage(movie);
        std::vector<int> seen;
        for (size_t i = 0; i < row.expected.size(); ++i) {
            // The frame is recorded before advancing, so the first entry is the frame the stage
            // starts on.
            seen.push_back(stage.root().currentFrame());
            stage.advance();
        }
        EXPECT_EQ(seen, row.expected);
    }
}

// The label is written as "wave" and looked up as "Wave": frame 4 is still expected. The action of
// frame 0 runs when the stage is built, so the jump has happened before any advance, and the stage
// is no longer playing afterwards.
TEST(FrameActions, GotoLabelFindsTheLabelledFrame) {
    const flickmote::Movie movie = withActions(6, {{0, act::gotoLabel("Wave")}}, {{4, "wave"}});
    flickmote::Stage stage(movie);
    EXPECT_EQ(stage.root().currentFrame(), 4);
    EXPECT_FALSE(stage.root().isPlaying());
}

TEST(Ending, LastFrameOrAStopEndsTheMovie) {
    {
        const flickmote::Movie one = withActions(1, {});
        // A one-frame movie is on its last frame from the start, so it counts as finished before
        // any advance.
        EXPECT_TRUE(flickmote::Stage(one).finished());
    }
    {
        const flickmote::Movie movie = withActions(10, {{2, act::stop()}});
        flickmote::Stage stage(movie);
        stage.advance();
        EXPECT_FALSE(stage.finished());
        // The second advance enters frame 2, whose stop ends the movie with nine frames still
        // unplayed.
        stage.advance();
        EXPECT_TRUE(stage.finished());
        EXPECT_EQ(stage.root().currentFrame(), 2);
    }
    {
        const flickmote::Movie movie = withActions(3, {});
        flickmote::Stage stage(movie);
        stage.advance();
        EXPECT_FALSE(stage.finished());
        // Two advances reach frame 2, the last of three, which ends the movie.
        stage.advance();
        EXPECT_TRUE(stage.finished());
    }
}

// The goto in frame 2 targets frame 1, after the place in frame 0, so the sprite is not placed
// again.
TEST(Sprites, JumpingBackKeepsASpritePlacedBeforeTheTarget) {
    SwfWriter w(QSize(20, 20));
    Tags counter;
    for (int i = 0; i < 10; ++i) counter.showFrame();
    w.sprite(1, 10, counter);
    w.place(1, 1);
    w.showFrame();
    w.showFrame();
    w.action(act::gotoFrame(1) + act::play());
    w.showFrame();
    w.showFrame();
    const flickmote::Movie movie = flickmote::readMovie(w.finish());
    flickmote::Stage stage(movie);
    // After four ticks the sprite shows 4 only if its state was kept through the jump; a newly
    // created sprite would have counted from 0 again.
    for (int i = 0; i < 4; ++i) stage.advance();
    // Main: 0, 1, 2 -> back to 1, 2 -> ...; the sprite kept counting throughout.
    EXPECT_EQ(spriteAt(stage.root(), 1)->currentFrame(), 4);
}

// Sprite 1 places itself twice, so building its display list recurses into itself; the test only
// requires that building and one advance return and that depth 1 holds a sprite.
TEST(Sprites, ASpriteInsideItselfStaysBounded) {
    SwfWriter w(QSize(20, 20));
    Tags inner;
    inner.place(1, 1);
    inner.place(2, 1);
    inner.showFrame();
    w.sprite(1, 1, inner);
    w.place(1, 1);
    w.showFrame();
    const flickmote::Movie movie = flickmote::readMovie(w.finish());
    flickmote::Stage stage(movie);  // must return
    stage.advance();
    EXPECT_NE(spriteAt(stage.root(), 1), nullptr);
}

}  // namespace
