#include "panel/edge_monitor.h"

bool WaitPumpingSent(HANDLE object, DWORD timeoutMs) {
    if (!object) return true;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        DWORD left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        DWORD r = MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;
        // Delivers the sent messages without taking any posted one.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

CSlideEdgeMonitor::CSlideEdgeMonitor(SlideHost* host) : host_(host) {
    InitializeCriticalSection(&lock_);
    endEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CSlideEdgeMonitor::~CSlideEdgeMonitor() {
    Stop();
    if (endEvent_) CloseHandle(endEvent_);
    DeleteCriticalSection(&lock_);
}

bool CSlideEdgeMonitor::Start() {
    if (thread_ || !endEvent_) return false;
    stop_ = false;
    ResetEvent(endEvent_);
    thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr);
    return thread_ != nullptr;
}

bool CSlideEdgeMonitor::Stop(DWORD timeoutMs) {
    if (!thread_) return true;
    stop_ = true;
    bool ended = WaitPumpingSent(endEvent_, timeoutMs);
    if (ended) WaitForSingleObject(thread_, timeoutMs);
    CloseHandle(thread_);
    thread_ = nullptr;
    return ended;
}

DWORD WINAPI CSlideEdgeMonitor::ThreadEntry(void* self) {
    auto* m = static_cast<CSlideEdgeMonitor*>(self);
    m->SlideThreadProc();
    SetEvent(m->endEvent_);
    return 0;
}

void CSlideEdgeMonitor::SetState(State s) {
    EnterCriticalSection(&lock_);
    state_ = s;
    LeaveCriticalSection(&lock_);
}

RECT CSlideEdgeMonitor::BarRect() const {
    EnterCriticalSection(&lock_);
    RECT r = bar_;
    LeaveCriticalSection(&lock_);
    return r;
}

void CSlideEdgeMonitor::SetBarRect(const RECT& r) {
    EnterCriticalSection(&lock_);
    bar_ = r;
    LeaveCriticalSection(&lock_);
}

void CSlideEdgeMonitor::ShowPanelAtEdge() {
    // A window made active while the bar was away may lie above it on the
    // screen: put back on top before it moves in, the bar never shows under
    // one.
    host_->RaiseBar();
    for (int tries = 0; tries < 3; ++tries) {
        EnterCriticalSection(&lock_);
        int width = host_->ScreenWidth();
        LONG shift = width - bar_.right;
        bar_.right += shift;
        bar_.left += shift;
        RECT r = bar_;
        LeaveCriticalSection(&lock_);
        host_->MoveBar(r);
        // From the slide thread the move waits for the window's thread, which
        // may place the bar anew meanwhile (a screen-size report); the late
        // move must not put it back where it was.
        RECT now = BarRect();
        if (EqualRect(&now, &r)) return;
    }
}

void CSlideEdgeMonitor::OnEdgeMouseMove(const POINT* pt) {
    if (!pt || GetState() == Shown) return;
    SetState(Shown);
    RECT r = BarRect();
    OffsetRect(&r, -kReportMargin, 0);
    if (PtInRect(&r, *pt)) ShowPanelAtEdge();
}

// The idle time starts again whenever the cursor is seen on the bar, so the
// bar leaves three seconds after the cursor did, and it does not run while
// the bar is not shown at all (a start-up message box can keep the panel's
// window hidden for longer than that after the first screen-size report).
bool CSlideEdgeMonitor::WaitUntilIdle() {
    DWORD start = host_->TickCount();
    DWORD looked = start;
    for (;;) {
        if (StopRequested()) return false;
        DWORD now = host_->TickCount();
        bool expired = now - start > kIdleBeforeHide;
        if (expired || now - looked >= kCursorLookMs) {
            looked = now;
            if (!host_->BarVisible() || host_->CursorOnPanel())
                start = now;
            else if (expired)
                return true;
        }
        host_->Sleep(1);
    }
}

void CSlideEdgeMonitor::SlideThreadProc() {
    while (!StopRequested()) {
        if (GetState() == Shown) {
            if (!WaitUntilIdle()) return;

            // Slide out until the bar lies wholly beyond where it stood.
            EnterCriticalSection(&lock_);
            bool stillShown = GetState() == Shown;
            if (stillShown) state_ = Hiding;
            LONG startRight = bar_.right;
            LeaveCriticalSection(&lock_);
            if (!stillShown) continue;
            for (;;) {
                if (StopRequested()) return;
                if (GetState() == Shown) break;
                EnterCriticalSection(&lock_);
                OffsetRect(&bar_, kSlideStep, 0);
                RECT r = bar_;
                LeaveCriticalSection(&lock_);
                host_->MoveBar(r);
                host_->Sleep(1);
                if (r.left >= startRight) break;
            }
            // A report during the slide puts the bar back at once.
            EnterCriticalSection(&lock_);
            bool reported = GetState() == Shown;
            if (!reported) state_ = Hidden;
            LeaveCriticalSection(&lock_);
            if (reported) {
                ShowPanelAtEdge();
                continue;
            }
        }
        // Hidden or hiding: come back within a millisecond of a report.
        for (int i = 0; i < 100; ++i) {
            if (StopRequested()) return;
            if (GetState() == Shown) {
                ShowPanelAtEdge();
                break;
            }
            host_->Sleep(1);
        }
    }
}

CResolutionNotification::CResolutionNotification(ResolutionHost* host) : host_(host) {}

CResolutionNotification::~CResolutionNotification() {
    Stop();
    if (endEvent_) CloseHandle(endEvent_);
}

bool CResolutionNotification::Start(HWND window, UINT message) {
    if (thread_) return false;
    window_ = window;
    message_ = message;
    if (!endEvent_) endEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!endEvent_) return false;
    ResetEvent(endEvent_);
    stop_ = false;
    thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr);
    return thread_ != nullptr;
}

bool CResolutionNotification::Stop(DWORD timeoutMs) {
    if (!thread_) return true;
    stop_ = true;
    bool ended = WaitPumpingSent(endEvent_, timeoutMs);
    if (ended) WaitForSingleObject(thread_, timeoutMs);
    CloseHandle(thread_);
    thread_ = nullptr;
    return ended;
}

DWORD WINAPI CResolutionNotification::ThreadEntry(void* self) {
    auto* n = static_cast<CResolutionNotification*>(self);
    n->ResolutionWatchThread();
    SetEvent(n->endEvent_);
    return 0;
}

void CResolutionNotification::ResolutionWatchThread() {
    while (!stop_) {
        SIZE s = host_->ScreenSize();
        if (s.cx != lastWidth_ || s.cy != lastHeight_) {
            host_->Report(window_, message_, s.cx, s.cy);
            lastWidth_ = s.cx;
            lastHeight_ = s.cy;
        }
        host_->Sleep(100);
    }
}
