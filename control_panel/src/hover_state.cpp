/*
 * Keeps which bar row is hovered and how far its animation has run. Mouse moves start and end a
 * hover through OnMouseMove, while RunHoverAnimation advances the frames on a worker thread and
 * asks for repaints, which read a Snapshot. Both sides share the fields under lock_.
 */
#include "panel/hover_state.h"

namespace {

class Lock {
public:
    explicit Lock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Lock() { LeaveCriticalSection(cs_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

// Steps before the thread starts checking that the cursor is still on the panel.
constexpr unsigned kStepsBeforeCursorCheck = 50;

}  // namespace

HoverState::HoverState() { InitializeCriticalSection(&lock_); }
HoverState::~HoverState() { DeleteCriticalSection(&lock_); }

// The caller must hold lock_.
void HoverState::ClearLocked() {
    active_ = false;
    slot_ = -1;
    growth_ = 0;
    grown_ = false;
    highlight_ = 0;
    rising_ = true;
}

// Ending a hover returns false, but later slots in the same pass already see the idle state.
// Moving from slot 1 to 2 therefore switches in one pass; from 2 to 1, slot 1 is passed over while
// 2 is still active, and the next mouse move enters it.
bool HoverState::HitTestItem(int slot, const std::function<bool(int)>& inIdle,
                             const std::function<bool(int)>& inHover) {
    if (!active_) return inIdle(slot);
    if (slot_ == slot && !inHover(slot)) ClearLocked();
    return false;
}

int HoverState::OnMouseMove(const bool visible[bar::kSlotCount], const std::function<bool(int)>& inIdle,
                            const std::function<bool(int)>& inHover) {
    Lock l(&lock_);
    int entered = -1;
    for (int s = 0; s < bar::kSlotCount; ++s) {
        if (!visible[s]) continue;
        if (HitTestItem(s, inIdle, inHover)) {
            // A new hover always starts from the first frame.
            ClearLocked();
            active_ = true;
            slot_ = s;
            entered = s;
        }
    }
    return entered;
}

bool HoverState::IsActive() const {
    Lock l(&lock_);
    return active_;
}

int HoverState::HoveredSlot() const {
    Lock l(&lock_);
    return slot_;
}

bar::HoverView HoverState::Snapshot() const {
    Lock l(&lock_);
    bar::HoverView v;
    v.hoveredSlot = slot_;
    v.growthCount = growth_;
    v.grown = grown_;
    v.highlightIndex = highlight_;
    return v;
}

// One step per call: growth up to the last frame, one step to set grown_, then the highlight runs
// up and down. Turning round takes a step of its own, so each end frame lasts two steps.
bool HoverState::Advance() {
    Lock l(&lock_);
    if (growth_ < bar::kFrameCount - 1) {
        ++growth_;
    } else if (!grown_) {
        grown_ = true;
    } else if (rising_) {
        if (highlight_ >= bar::kFrameCount - 1)
            rising_ = false;
        else
            ++highlight_;
    } else {
        if (highlight_ <= 0)
            rising_ = true;
        else
            --highlight_;
    }
    return grown_;
}

// Leaves the slot and frame counters for ResetIfInactive to clear.
void HoverState::Deactivate() {
    Lock l(&lock_);
    active_ = false;
    grown_ = false;
}

void HoverState::Reset() {
    Lock l(&lock_);
    ClearLocked();
}

// Test and clear share one lock, so a hover that began after the caller's IsActive check is not
// wiped out.
bool HoverState::ResetIfInactive() {
    Lock l(&lock_);
    if (active_) return false;
    ClearLocked();
    return true;
}

void RunHoverAnimation(HoverState& state, AnimationHost& host, const std::atomic<bool>& stop) {
    bool animated = false;
    unsigned steps = 0;
    while (!stop) {
        while (!host.BarShown()) {
            if (stop) return;
            host.Sleep(1);
        }
        while (state.IsActive()) {
            if (stop) return;
            animated = true;
            if (steps >= kStepsBeforeCursorCheck && !host.CursorOnPanel()) {
                state.Deactivate();
                break;
            }
            bool grown = state.Advance();
            host.InvalidateRows();
            host.Sleep(grown ? 100 : 10);
            ++steps;
            host.Sleep(1);
        }
        if (!state.IsActive()) {
            // If a new hover has begun meanwhile, animated stays set and the final repaint waits
            // until that one ends.
            if (animated && state.ResetIfInactive()) {
                animated = false;
                host.InvalidateRows();
            }
            host.Sleep(1);
        }
    }
}
