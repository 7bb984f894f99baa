// Playback of a timeline: its display list, current frame and the frame
// actions, with every placed sprite running its own timeline.
#pragma once

#include <map>
#include <memory>

#include "flickmote/Movie.h"

namespace flickmote {

class TimelineState;

struct Instance {
    uint16_t character = 0;
    int placedFrame = 0;  // frame that placed this character at its depth
    QTransform matrix;
    ColorTransform cxform;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    std::shared_ptr<TimelineState> sprite;
    bool fresh = false;  // placed during the current tick: starts advancing next tick
};

class TimelineState {
public:
    // Enters frame 0: its display list is built and its actions run.
    // Sprites nest at most kMaxNesting deep and a movie has at most
    // kMaxInstances sprite timelines, so a file placing a sprite inside itself
    // or multiplying sprites stays bounded; what lies beyond is not drawn.
    static constexpr int kMaxNesting = 16;
    static constexpr int kMaxInstances = 4096;
    TimelineState(const Movie& movie, const Timeline& timeline, bool loops, int nesting = 0,
                  std::shared_ptr<int> budget = nullptr);

    // One tick: the next frame (wrapping when the timeline loops, stopping at
    // the end otherwise), then one tick of every sprite placed before it.
    void advance();

    int currentFrame() const { return current_; }
    int frameCount() const { return int(timeline_.frames.size()); }
    bool isPlaying() const { return playing_; }
    const std::map<int, Instance>& displayList() const { return list_; }

private:
    void applyOps(std::map<int, Instance>& list, int frame, bool createSprites) const;
    std::shared_ptr<TimelineState> spriteFor(uint16_t character) const;
    void goTo(int frame);
    void runActions(int frame);

    const Movie& movie_;
    const Timeline& timeline_;
    bool loops_;
    int nesting_;
    std::shared_ptr<int> budget_;  // sprite timelines the movie may still create
    int current_ = 0;
    bool playing_ = true;
    int jumps_ = 0;
    std::map<int, Instance> list_;
};

// The main timeline of a movie, played once.
class Stage {
public:
    explicit Stage(const Movie& movie) : root_(movie, movie.main, false) {}

    void advance() { root_.advance(); }
    // The last frame is showing, or an action stopped the movie.
    bool finished() const {
        return root_.currentFrame() == root_.frameCount() - 1 || !root_.isPlaying();
    }
    const TimelineState& root() const { return root_; }

private:
    TimelineState root_;
};

}  // namespace flickmote
