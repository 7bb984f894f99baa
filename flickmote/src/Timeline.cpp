#include "flickmote/Timeline.h"

#include <algorithm>

namespace flickmote {

namespace {
// Frame actions that keep jumping (a goto to a frame whose actions go back)
// are cut off after this many jumps in one tick.
constexpr int kMaxJumpsPerTick = 32;
}  // namespace

TimelineState::TimelineState(const Movie& movie, const Timeline& timeline, bool loops, int nesting,
                             std::shared_ptr<int> budget)
    : movie_(movie),
      timeline_(timeline),
      loops_(loops),
      nesting_(nesting),
      budget_(budget ? std::move(budget) : std::make_shared<int>(kMaxInstances)) {
    applyOps(list_, 0, true);
    for (auto& [depth, inst] : list_) inst.fresh = false;
    runActions(0);
}

std::shared_ptr<TimelineState> TimelineState::spriteFor(uint16_t character) const {
    if (nesting_ >= kMaxNesting || *budget_ <= 0) return nullptr;
    const auto it = movie_.characters.find(character);
    if (it == movie_.characters.end()) return nullptr;
    if (const auto* s = std::get_if<std::shared_ptr<SpriteDef>>(&it->second)) {
        --*budget_;
        return std::make_shared<TimelineState>(movie_, (*s)->timeline, true, nesting_ + 1, budget_);
    }
    return nullptr;
}

void TimelineState::applyOps(std::map<int, Instance>& list, int frame, bool createSprites) const {
    for (const DisplayOp& op : timeline_.frames[size_t(frame)].ops) {
        if (const auto* rm = std::get_if<RemoveOp>(&op)) {
            list.erase(rm->depth);
            continue;
        }
        const auto& p = std::get<PlaceOp>(op);
        auto it = list.find(p.depth);
        if (it == list.end() || !p.move) {
            if (!p.character) continue;  // nothing to modify
            Instance in;
            in.character = *p.character;
            in.placedFrame = frame;
            in.fresh = true;
            if (createSprites) in.sprite = spriteFor(in.character);
            it = list.insert_or_assign(p.depth, std::move(in)).first;
        } else if (p.character && *p.character != it->second.character) {
            it->second.character = *p.character;
            it->second.placedFrame = frame;
            it->second.fresh = true;
            it->second.sprite = createSprites ? spriteFor(*p.character) : nullptr;
        }
        Instance& in = it->second;
        if (p.matrix) in.matrix = *p.matrix;
        if (p.cxform) in.cxform = *p.cxform;
        if (p.ratio) in.ratio = *p.ratio;
        if (p.clipDepth) in.clipDepth = *p.clipDepth;
    }
}

void TimelineState::goTo(int frame) {
    frame = std::clamp(frame, 0, frameCount() - 1);
    if (frame == current_) return;
    if (frame > current_) {
        for (int f = current_ + 1; f <= frame; ++f) applyOps(list_, f, true);
    } else {
        // Going back: replay from the start, keeping the instances (and their
        // sprite timelines) that the target frame still shows from the same placement.
        std::map<int, Instance> rebuilt;
        for (int f = 0; f <= frame; ++f) applyOps(rebuilt, f, false);
        for (auto& [depth, in] : rebuilt) {
            const auto old = list_.find(depth);
            if (old != list_.end() && old->second.character == in.character &&
                old->second.placedFrame == in.placedFrame) {
                in.sprite = old->second.sprite;
                in.fresh = false;
            } else {
                in.sprite = spriteFor(in.character);
            }
        }
        list_ = std::move(rebuilt);
    }
    current_ = frame;
}

void TimelineState::runActions(int frame) {
    int queued = -1;
    for (const Action& a : timeline_.frames[size_t(frame)].actions) {
        int target = -1;
        switch (a.op) {
            case Action::Stop:
                playing_ = false;
                break;
            case Action::Play:
                playing_ = true;
                break;
            case Action::GotoFrame:
                target = a.frame;
                break;
            case Action::GotoLabel:
                target = timeline_.frameOfLabel(a.label);
                if (target < 0) continue;
                break;
            case Action::NextFrame:
                target = std::min(current_ + 1, frameCount() - 1);
                break;
            case Action::PrevFrame:
                target = std::max(current_ - 1, 0);
                break;
        }
        if (target < 0) continue;
        playing_ = false;
        const int before = current_;
        goTo(target);
        if (current_ != before) queued = current_;
    }
    // The target frame's own actions run after the rest of this frame's.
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
    for (auto& [depth, in] : list_) {
        if (!in.sprite) continue;
        if (in.fresh)
            in.fresh = false;
        else
            in.sprite->advance();
    }
}

}  // namespace flickmote
