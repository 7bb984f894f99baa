// Playback of a timeline: its display list, current frame and the frame
// actions, with every placed sprite running its own timeline.
#pragma once

#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "flickmote/Movie.h"
#include "flickmote/ScriptValue.h"

namespace flickmote {

class TimelineState;

struct Instance {
    uint16_t character = 0;
    int placedFrame = 0;  // frame that placed this character at its depth
    QTransform matrix;
    ColorTransform cxform;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    QString name;
    bool visible = true;
    bool scripted = false;  // a script moved or tinted it: the timeline no longer does
    std::shared_ptr<TimelineState> sprite;
    bool fresh = false;  // placed during the current tick: starts advancing next tick
};

// What the scripts of one stage share: the trace output, and the first thing a
// script needed that the native player does not have (the movie then belongs
// to the fallback player).
struct ScriptWorld {
    int version = 0;
    double frameRate = 12;
    QStringList traces;
    QString unsupported;
    int ticks = 0;
    int depth = 0;  // scripts running inside scripts (a goto on another clip)
    std::mt19937 random{20061};
};

class TimelineState : public std::enable_shared_from_this<TimelineState> {
public:
    // Sprites nest at most kMaxNesting deep and a movie has at most
    // kMaxInstances sprite timelines, so a file placing a sprite inside itself
    // or multiplying sprites stays bounded; what lies beyond is not drawn.
    static constexpr int kMaxNesting = 16;
    static constexpr int kMaxInstances = 4096;
    TimelineState(const Movie& movie, const Timeline& timeline, bool loops, int nesting = 0,
                  std::shared_ptr<int> budget = nullptr,
                  std::shared_ptr<ScriptWorld> world = nullptr);

    // Enters frame 0: runs its actions (its display list is built already).
    void start();

    // One tick: the next frame (wrapping when the timeline loops, stopping at
    // the end otherwise), then one tick of every sprite placed before it.
    void advance();

    int currentFrame() const { return current_; }
    int frameCount() const { return int(timeline_.frames.size()); }
    bool isPlaying() const { return playing_; }
    const std::map<int, Instance>& displayList() const { return list_; }

    // --- What scripts see of a clip.
    ScriptWorld& world() { return *world_; }
    const Movie& movie() const { return movie_; }
    std::shared_ptr<TimelineState> parentClip() const { return parent_.lock(); }
    std::shared_ptr<TimelineState> childClip(const QString& name) const;
    std::map<QString, ScriptValue>& variables() { return variables_; }
    // A clip property (_x, _alpha, _currentframe, ...); nullopt for a name
    // that is no property. Setting one the player cannot set records it as
    // unsupported.
    std::optional<ScriptValue> property(const QString& name);
    bool isProperty(const QString& name) const;
    void setProperty(const QString& name, const ScriptValue& v);
    // Goes to a frame (0-based) and plays or stops there; its actions run
    // after the running script's when this clip's own script asked for it.
    void scriptGoto(int frame, bool play);
    void scriptGotoLabel(const QString& label, bool play);
    void setPlaying(bool playing) { playing_ = playing; }
    // The clip's own event scripts (onClipEvent), set before start().
    void setClipActions(std::shared_ptr<const std::vector<ClipAction>> a) {
        clipActions_ = std::move(a);
    }

private:
    void applyOps(std::map<int, Instance>& list, int frame, bool createSprites);
    std::shared_ptr<TimelineState> spriteFor(uint16_t character, int depth);
    void goTo(int frame);
    void runActions(int frame);
    Instance* ownInstance() const;
    void runClipEvent(uint32_t events);
    std::shared_ptr<const std::vector<ClipAction>> placedActions(int depth, int frame) const;

    const Movie& movie_;
    const Timeline& timeline_;
    bool loops_;
    int nesting_;
    std::shared_ptr<int> budget_;  // sprite timelines the movie may still create
    std::shared_ptr<ScriptWorld> world_;
    std::weak_ptr<TimelineState> parent_;
    int depth_ = 0;  // in the parent's display list
    int current_ = 0;
    bool playing_ = true;
    int jumps_ = 0;
    bool running_ = false;  // this clip's frame actions are running
    int pending_ = -1;      // frame whose actions run after the running ones
    std::map<int, Instance> list_;
    std::map<QString, ScriptValue> variables_;
    std::shared_ptr<const std::vector<ClipAction>> clipActions_;
};

// The main timeline of a movie, played once.
class Stage {
public:
    explicit Stage(const Movie& movie);

    void advance();
    // The last frame is showing, or an action stopped the movie.
    bool finished() const {
        return root_->currentFrame() == root_->frameCount() - 1 || !root_->isPlaying();
    }
    const TimelineState& root() const { return *root_; }
    // Lines traced by the scripts so far.
    const QStringList& traces() const { return world_->traces; }
    // What a script needed that the native player lacks; empty when nothing.
    const QString& unsupported() const { return world_->unsupported; }

private:
    std::shared_ptr<ScriptWorld> world_;
    std::shared_ptr<TimelineState> root_;
};

// Plays `movie` for up to `ticks` ticks without drawing it and returns what
// its scripts needed that the native player lacks (empty when nothing): the
// check made before anything is shown.
QString scriptNeedsFallback(const Movie& movie, int ticks);

}  // namespace flickmote
