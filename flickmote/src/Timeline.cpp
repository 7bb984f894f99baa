/*
 * Runs a movie timeline and its nested sprite timelines frame by frame. Each TimelineState keeps a
 * display list keyed by depth, applies every frame's place and remove operations to it, and runs
 * frame actions and clip-event scripts. Child states share their parent's instance budget and
 * ScriptWorld and keep a weak link back to the parent. Jumps requested while actions run are
 * deferred until that frame's actions finish, and a per-tick counter limits how many jumps run
 * actions. Stage owns the root timeline and the shared world and counts ticks; scriptNeedsFallback
 * plays a movie without drawing to find unsupported script features.
 */
#include "flickmote/Timeline.h"

#include <algorithm>

#include "Interpreter.h"
#include "flickmote/ScriptValue.h"

namespace flickmote {

namespace {
// Frame actions that keep jumping (a goto to a frame whose actions go back)
// are cut off after this many jumps in one tick.
constexpr int kMaxJumpsPerTick = 32;
}  // namespace

// A null budget or world starts fresh ones, so the root gets its own, and spriteFor hands the
// parent's to each child.
TimelineState::TimelineState(const Movie& movie, const Timeline& timeline, bool loops, int nesting,
                             std::shared_ptr<int> budget, std::shared_ptr<ScriptWorld> world)
    : movie_(movie),
      timeline_(timeline),
      loops_(loops),
      nesting_(nesting),
      budget_(budget ? std::move(budget) : std::make_shared<int>(kMaxInstances)),
      world_(world ? std::move(world) : std::make_shared<ScriptWorld>()) {}

void TimelineState::start() {
    // Frame 0 is placed with sprites created. Its instances are marked not fresh at once, so the
    // first advance also steps the clips placed here.
    applyOps(list_, 0, true);
    for (auto& [depth, inst] : list_) inst.fresh = false;
    // Events run in this order: initialize and construct, then frame 0's actions, then load.
    runClipEvent(ClipAction::Initialize | ClipAction::Construct);
    runActions(0);
    runClipEvent(ClipAction::Load);
}

// Runs each script whose event mask shares a bit with `events`; when no clip actions are set,
// nothing runs.
void TimelineState::runClipEvent(uint32_t events) {
    if (!clipActions_) return;
    for (const ClipAction& a : *clipActions_)
        if (a.events & events) runScript(a.code, *this);
}

std::shared_ptr<TimelineState> TimelineState::spriteFor(uint16_t character, int depth) {
    // Returns null once nesting reaches kMaxNesting or the shared budget is spent. Each child
    // created takes one unit from the budget.
    if (nesting_ >= kMaxNesting || *budget_ <= 0) return nullptr;
    const auto it = movie_.characters.find(character);
    if (it == movie_.characters.end()) return nullptr;
    if (const auto* s = std::get_if<std::shared_ptr<SpriteDef>>(&it->second)) {
        --*budget_;
        auto child = std::make_shared<TimelineState>(movie_, (*s)->timeline, true, nesting_ + 1,
                                                     budget_, world_);
        // weak_from_this requires this state to be owned by a shared_ptr; the child does not keep
        // its parent alive.
        child->parent_ = weak_from_this();
        child->depth_ = depth;
        return child;
    }
    return nullptr;
}

void TimelineState::applyOps(std::map<int, Instance>& list, int frame, bool createSprites) {
    // Sprites are started only when ops apply to the live list; goTo's rebuild passes a separate
    // map and starts its own new clips.
    std::vector<std::shared_ptr<TimelineState>> started;
    // Ops apply in stored order, so a remove and a place at the same depth in one frame take
    // effect one after the other.
    for (const DisplayOp& op : timeline_.frames[size_t(frame)].ops) {
        if (const auto* rm = std::get_if<RemoveOp>(&op)) {
            list.erase(rm->depth);
            continue;
        }
        const auto& p = std::get<PlaceOp>(op);
        auto it = list.find(p.depth);
        // A new placement, or a non-move place onto an occupied depth, replaces the instance. Such
        // an op without a character is skipped.
        if (it == list.end() || !p.move) {
            if (!p.character) continue;  // nothing to modify
            Instance in;
            in.character = *p.character;
            in.placedFrame = frame;
            in.fresh = true;
            if (createSprites) in.sprite = spriteFor(in.character, p.depth);
            if (in.sprite) in.sprite->setClipActions(p.clipActions);
            it = list.insert_or_assign(p.depth, std::move(in)).first;
            if (it->second.sprite) started.push_back(it->second.sprite);
        } else if (p.character && *p.character != it->second.character) {
            it->second.character = *p.character;
            it->second.placedFrame = frame;
            it->second.fresh = true;
            it->second.sprite = createSprites ? spriteFor(*p.character, p.depth) : nullptr;
            if (it->second.sprite) {
                it->second.sprite->setClipActions(p.clipActions);
                started.push_back(it->second.sprite);
            }
        }
        Instance& in = it->second;
        // Once a script has set an instance's matrix or colour transform, timeline placements no
        // longer override them.
        if (p.matrix && !in.scripted) in.matrix = *p.matrix;
        if (p.cxform && !in.scripted) in.cxform = *p.cxform;
        if (p.ratio) in.ratio = *p.ratio;
        if (p.clipDepth) in.clipDepth = *p.clipDepth;
        if (p.name) in.name = *p.name;
    }
    // New clips enter their first frame once the frame's display list is
    // complete, so their scripts find their siblings.
    if (&list == &list_)
        for (const auto& clip : started) clip->start();
}

void TimelineState::goTo(int frame) {
    // Targets outside the timeline clamp to the first or last frame, and a jump to the current
    // frame does nothing.
    frame = std::clamp(frame, 0, frameCount() - 1);
    if (frame == current_) return;
    if (frame > current_) {
        // Going forward applies the ops of each frame passed, without running their actions.
        for (int f = current_ + 1; f <= frame; ++f) applyOps(list_, f, true);
    } else {
        // Going back: replay from the start, keeping the instances (and their
        // sprite timelines) that the target frame still shows from the same placement.
        std::map<int, Instance> rebuilt;
        // The rebuild creates no sprites, so spriteFor runs only for instances that do not
        // survive.
        for (int f = 0; f <= frame; ++f) applyOps(rebuilt, f, false);
        std::vector<std::shared_ptr<TimelineState>> started;
        for (auto& [depth, in] : rebuilt) {
            const auto old = list_.find(depth);
            if (old != list_.end() && old->second.character == in.character &&
                old->second.placedFrame == in.placedFrame) {
                in.sprite = old->second.sprite;
                in.fresh = false;
                if (old->second.scripted) {
                    in.matrix = old->second.matrix;
                    in.cxform = old->second.cxform;
                    in.visible = old->second.visible;
                    in.scripted = true;
                }
            } else {
                in.sprite = spriteFor(in.character, depth);
                if (in.sprite) started.push_back(in.sprite);
                // The rebuild did not attach clip actions, so they are looked up from the placing
                // op.
                if (in.sprite) in.sprite->setClipActions(placedActions(depth, frame));
            }
        }
        list_ = std::move(rebuilt);
        // New clips start only after list_ holds the whole rebuilt list.
        for (const auto& clip : started) clip->start();
    }
    current_ = frame;
}

void TimelineState::scriptGoto(int frame, bool play) {
    // The play state changes even when the jump goes nowhere.
    playing_ = play;
    const int before = current_;
    goTo(frame);
    // A goto to the frame already showing does not run that frame's actions again.
    if (current_ == before) return;
    // While actions run, only the latest target is kept, and it overwrites any earlier pending
    // jump from the same run.
    if (running_)
        pending_ = current_;
    else if (++jumps_ <= kMaxJumpsPerTick)
        runActions(current_);
}

void TimelineState::scriptGotoLabel(const QString& label, bool play) {
    // An unknown label gives a negative frame and leaves the state, including the play flag,
    // unchanged.
    const int frame = timeline_.frameOfLabel(label);
    if (frame >= 0) scriptGoto(frame, play);
}

void TimelineState::runActions(int frame) {
    // Only the outermost call clears running_ and runs the pending jump, so a goto inside the
    // actions does not recurse.
    const bool outer = !running_;
    running_ = true;
    for (const Action& a : timeline_.frames[size_t(frame)].actions) {
        switch (a.op) {
            case Action::Stop:
                playing_ = false;
                break;
            case Action::Play:
                playing_ = true;
                break;
            case Action::GotoFrame:
                scriptGoto(a.frame, false);
                break;
            case Action::GotoLabel:
                scriptGotoLabel(a.label, false);
                break;
            case Action::NextFrame:
                // At the last frame, the clamped target equals the current frame and nothing
                // happens.
                scriptGoto(std::min(current_ + 1, frameCount() - 1), false);
                break;
            case Action::PrevFrame:
                scriptGoto(std::max(current_ - 1, 0), false);
                break;
            case Action::Script:
                runScript(a.code, *this);
                break;
        }
    }
    if (!outer) return;
    running_ = false;
    // The target frame's own actions run after the rest of this frame's.
    const int queued = pending_;
    pending_ = -1;
    // jumps_ is reset each tick. A frame whose actions keep jumping back to itself runs its
    // actions at most kMaxJumpsPerTick times per tick in total.
    if (queued >= 0 && ++jumps_ <= kMaxJumpsPerTick) runActions(queued);
}

void TimelineState::advance() {
    jumps_ = 0;
    if (playing_) {
        if (current_ + 1 < frameCount()) {
            goTo(current_ + 1);
            runActions(current_);
        } else if (loops_ && frameCount() > 1) {
            goTo(0);
            runActions(0);
        } else if (!loops_) {
            playing_ = false;
        }
    }
    // A script may remove clips while they advance: advance a copy.
    std::vector<std::shared_ptr<TimelineState>> children;
    for (auto& [depth, in] : list_) {
        if (!in.sprite) continue;
        // Clips placed this tick were started by applyOps and skip their first advance.
        if (in.fresh)
            in.fresh = false;
        else
            children.push_back(in.sprite);
    }
    for (const auto& child : children) child->advance();
    // Enter-frame events run after all children have advanced.
    runClipEvent(ClipAction::EnterFrame);
}

// Scans frames backward from `frame`, and each frame's ops in reverse, so the latest placing op
// wins; returns null if none is found.
std::shared_ptr<const std::vector<ClipAction>> TimelineState::placedActions(int depth,
                                                                            int frame) const {
    // The last placement of a character at `depth` up to `frame` carries them.
    for (int f = frame; f >= 0; --f)
        for (auto op = timeline_.frames[size_t(f)].ops.rbegin();
             op != timeline_.frames[size_t(f)].ops.rend(); ++op)
            if (const auto* p = std::get_if<PlaceOp>(&*op); p && p->depth == depth && p->character)
                return p->clipActions;
    return nullptr;
}

std::shared_ptr<TimelineState> TimelineState::childClip(const QString& name) const {
    // The first sprite in depth order whose instance name matches, ignoring case, wins. Names on
    // non-sprite instances are never matched.
    for (const auto& [depth, in] : list_)
        if (in.sprite && in.name.compare(name, Qt::CaseInsensitive) == 0) return in.sprite;
    return nullptr;
}

// Returns null when the parent is gone or when its entry at this depth now holds a different
// sprite.
Instance* TimelineState::ownInstance() const {
    const auto parent = parent_.lock();
    if (!parent) return nullptr;
    const auto it = parent->list_.find(depth_);
    if (it == parent->list_.end() || it->second.sprite.get() != this) return nullptr;
    return &it->second;
}

Stage::Stage(const Movie& movie) : world_(std::make_shared<ScriptWorld>()) {
    world_->version = movie.version;
    // A zero or negative frame rate falls back to 12, which keeps getTimer from dividing by zero.
    world_->frameRate = movie.frameRate > 0 ? movie.frameRate : 12;
    // The main timeline does not loop.
    root_ = std::make_shared<TimelineState>(movie, movie.main, false, 0, nullptr, world_);
    root_->start();
}

void Stage::advance() {
    ++world_->ticks;
    root_->advance();
}

QString scriptNeedsFallback(const Movie& movie, int ticks) {
    Stage stage(movie);
    // Stops at the first tick that records an unsupported feature. An empty result means none was
    // met within `ticks` ticks.
    for (int i = 0; i < ticks && stage.unsupported().isEmpty(); ++i) stage.advance();
    return stage.unsupported();
}

}  // namespace flickmote
