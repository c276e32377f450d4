// Edge auto-hide of the launcher bar and the screen-size watcher.
#pragma once

#include <windows.h>

#include <atomic>

// What the slide thread needs of the world; the panel gives the real one,
// tests a scripted clock and cursor.
class SlideHost {
public:
    virtual ~SlideHost() = default;
    virtual DWORD TickCount() = 0;
    virtual void Sleep(DWORD ms) = 0;
    virtual bool CursorOnPanel() = 0;  // the window under the cursor is the bar
    virtual bool BarVisible() = 0;     // the bar's window is shown (it may lie off the screen)
    virtual int ScreenWidth() = 0;
    virtual void MoveBar(const RECT& r) = 0;  // MoveWindow with repaint
    // Puts the bar back on top of every other window, without activating it.
    virtual void RaiseBar() = 0;
};

class CSlideEdgeMonitor {
public:
    enum State : LONG { Hidden = 0, Hiding = 1, Shown = 2 };

    static constexpr DWORD kIdleBeforeHide = 3000;
    static constexpr int kSlideStep = 2;
    static constexpr int kReportMargin = 5;
    // How often the idle wait looks for the cursor on the bar.
    static constexpr DWORD kCursorLookMs = 50;

    explicit CSlideEdgeMonitor(SlideHost* host);
    virtual ~CSlideEdgeMonitor();
    CSlideEdgeMonitor(const CSlideEdgeMonitor&) = delete;
    CSlideEdgeMonitor& operator=(const CSlideEdgeMonitor&) = delete;

    // Starts the slide thread. Start is separate from construction so the
    // panel starts it only once its window exists.
    bool Start();
    // Raises stop and waits (bounded) for the thread; true when it ended.
    bool Stop(DWORD timeoutMs = 5000);

    State GetState() const { return static_cast<State>(state_.load()); }
    void SetState(State s);

    RECT BarRect() const;
    void SetBarRect(const RECT& r);

    // Cursor report of the mouse hook (screen coordinates); pt is null when no
    // usable data came. Shows the bar again when it is hidden or hiding.
    void OnEdgeMouseMove(const POINT* pt);

    // Moves the bar wholly back to the right edge, on top of the other
    // windows; does not change the state.
    void ShowPanelAtEdge();

    // The thread's loop; public so tests can run it on their own thread.
    void SlideThreadProc();
    void RequestStop() { stop_ = true; }

private:
    static DWORD WINAPI ThreadEntry(void* self);
    bool StopRequested() const { return stop_.load(); }
    // Waits until the bar has been idle for kIdleBeforeHide; false at stop.
    bool WaitUntilIdle();

    SlideHost* host_;
    mutable CRITICAL_SECTION lock_;
    std::atomic<LONG> state_{Hidden};
    std::atomic<bool> stop_{false};
    RECT bar_ = {};
    HANDLE endEvent_ = nullptr;
    HANDLE thread_ = nullptr;
};

// What the watcher needs of the world.
class ResolutionHost {
public:
    virtual ~ResolutionHost() = default;
    virtual SIZE ScreenSize() = 0;
    virtual void Report(HWND window, UINT message, int width, int height) = 0;  // PostMessage
    virtual void Sleep(DWORD ms) = 0;
};

class CResolutionNotification {
public:
    explicit CResolutionNotification(ResolutionHost* host);
    virtual ~CResolutionNotification();
    CResolutionNotification(const CResolutionNotification&) = delete;
    CResolutionNotification& operator=(const CResolutionNotification&) = delete;

    bool Start(HWND window, UINT message);
    bool Stop(DWORD timeoutMs = 5000);

    // Reports (width, height) whenever the screen size differs from the last report.
    void ResolutionWatchThread();
    void RequestStop() { stop_ = true; }

private:
    static DWORD WINAPI ThreadEntry(void* self);

    ResolutionHost* host_;
    HWND window_ = nullptr;
    UINT message_ = 0;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    std::atomic<bool> stop_{false};
    HANDLE endEvent_ = nullptr;
    HANDLE thread_ = nullptr;
};

// Waits for an object while still answering messages sent to this thread's
// windows, so a worker that moves a window of this thread cannot deadlock
// the wait. True when the object was signalled.
bool WaitPumpingSent(HANDLE object, DWORD timeoutMs);
