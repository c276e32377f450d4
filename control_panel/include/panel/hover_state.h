// Hover state of the launcher bar, shared by the window thread (mouse moves,
// clicks, painting) and the animation thread. Every change goes through one
// lock, so a paint or a test sees a whole state and no row can be left
// unhoverable by a half-applied change.
#pragma once

#include "panel/bar_layout.h"

#include <windows.h>

#include <atomic>
#include <functional>

class HoverState {
public:
    HoverState();
    ~HoverState();
    HoverState(const HoverState&) = delete;
    HoverState& operator=(const HoverState&) = delete;

    // Mouse move over the bar. inIdle(s) and inHover(s) tell whether the point
    // lies in slot s's idle or hover region. A row becomes hovered only when no
    // row is, and stays hovered until the point leaves its hover region.
    // Returns the slot that has just become hovered (its sound plays), or -1.
    int OnMouseMove(const bool visible[bar::kSlotCount], const std::function<bool(int)>& inIdle,
                    const std::function<bool(int)>& inHover);

    bool IsActive() const;
    int HoveredSlot() const;
    bar::HoverView Snapshot() const;

    // One animation step: grow, then mark grown, then cycle the highlight.
    // Returns whether the row is grown after the step (the next pause is longer).
    bool Advance();

    // The cursor left the panel: hover ends, the slot is forgotten by Reset.
    void Deactivate();
    // Ends any hover at once.
    void Reset();
    // Clears the remembered slot and counters only when no hover started in
    // the meantime; true when it cleared.
    bool ResetIfInactive();

private:
    mutable CRITICAL_SECTION lock_;
    bool active_ = false;
    int slot_ = -1;
    int growth_ = 0;
    bool grown_ = false;
    int highlight_ = 0;
    bool rising_ = true;

    void ClearLocked();
    // The hover test of one row, under the lock: true when no row is hovered
    // and the point is in this row's idle region; when this row is the
    // hovered one and the point has left its hover region, the hover ends.
    bool HitTestItem(int slot, const std::function<bool(int)>& inIdle, const std::function<bool(int)>& inHover);
};

// What the animation thread needs of the world, so the loop can be driven
// by a test with its own clock.
class AnimationHost {
public:
    virtual ~AnimationHost() = default;
    virtual bool BarShown() = 0;        // the edge monitor's state is "shown"
    virtual bool CursorOnPanel() = 0;   // the window under the cursor is the panel dialog
    virtual void InvalidateRows() = 0;  // row column and caption
    virtual void Sleep(DWORD ms) = 0;
};

// The animation loop; returns when stop is seen, which every inner loop checks.
void RunHoverAnimation(HoverState& state, AnimationHost& host, const std::atomic<bool>& stop);
