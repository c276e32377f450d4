/*
 * Shows the running clocks in an owner-drawn static control and keeps the target number above each
 * slider current. PostReading copies a reading to the heap and posts it, so the clock thread never
 * waits for the window thread; OnReading takes over the copy, turns it into texts and invalidates
 * the control, and DrawClock paints from those texts. Destroying the viewer first drains the
 * readings still queued. The slider class draws no number itself: it invalidates a band of its
 * parent, which draws the value there.
 */
#include "oc_tool/clock_viewer.h"

#include <memory>
#include <vector>

#include "oc_tool/paint_util.h"
#include "oc_tool/tool_state.h"

namespace {

// Payload of one kReadingMessage: PostReading allocates it and whoever takes the message off the
// queue frees it.
struct ReadingMessage {
    oc::ClockReading reading;
    std::wstring cpuName;
};

// A COLORREF is 0x00BBGGRR, so this is red 200, green 255, blue 0.
const COLORREF kTextColour = 0x00FFC8;

}  // namespace

// ---- CClockViewer ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CClockViewer, CStatic)

BEGIN_MESSAGE_MAP(CClockViewer, CStatic)
    ON_WM_ERASEBKGND()
    ON_MESSAGE(CClockViewer::kReadingMessage, &CClockViewer::OnReading)
END_MESSAGE_MAP()

CClockViewer::CClockViewer() = default;

CClockViewer::~CClockViewer() {
    if (m_hWnd) DestroyWindow();
}

BOOL CClockViewer::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CStatic::Create(text, style, rect, parent, id)) return FALSE;
    HDC dc = ::GetDC(m_hWnd);
    m_font.Attach(octool::CreateVerdana(dc, 12));
    ::ReleaseDC(m_hWnd, dc);
    return TRUE;
}

BOOL CClockViewer::DestroyWindow() {
    // The font goes before the window check, so it is released even when the window is already
    // gone.
    m_font.DeleteObject();
    if (!m_hWnd) return FALSE;
    DropPendingReadings();
    return CStatic::DestroyWindow();
}

void CClockViewer::DropPendingReadings() {
    // Each queued message owns a heap copy that would leak if the window went with it unread. A
    // reading posted after this loop is not caught, so the posting thread should be stopped before
    // the viewer is destroyed.
    MSG msg;
    while (::PeekMessageW(&msg, m_hWnd, kReadingMessage, kReadingMessage, PM_REMOVE))
        delete reinterpret_cast<ReadingMessage*>(msg.lParam);
}

bool CClockViewer::PostReading(const oc::ClockReading& reading, const std::wstring& cpuName) {
    HWND hwnd = m_hWnd;
    if (!hwnd) return false;
    auto* copy = new ReadingMessage{reading, cpuName};
    // A failed post leaves the copy owned here. After a successful one it must not be touched: the
    // window thread may already have freed it.
    if (!::PostMessageW(hwnd, kReadingMessage, 0, reinterpret_cast<LPARAM>(copy))) {
        delete copy;
        return false;
    }
    return true;
}

LRESULT CClockViewer::OnReading(WPARAM, LPARAM lParam) {
    std::unique_ptr<ReadingMessage> copy(reinterpret_cast<ReadingMessage*>(lParam));
    if (copy) UpdateClockViewer(copy->reading, copy->cpuName);
    return 0;
}

void CClockViewer::UpdateClockViewer(const oc::ClockReading& reading, const std::wstring& cpuName) {
    if (!m_hWnd) return;
    octool::ApplyReading(&m_texts, reading, cpuName);
    const octool::ToolState& tool = octool::Tool();
    ::SetWindowTextW(m_hWnd, octool::ViewerText(m_texts, tool.memoryLabel, tool.pcieLabels[0], m_pcieRows).c_str());
    Invalidate(FALSE);
}

BOOL CClockViewer::OnEraseBkgnd(CDC*) { return TRUE; }

void CClockViewer::DrawItem(LPDRAWITEMSTRUCT dis) { DrawClock(dis->hDC); }

void CClockViewer::DrawClock(HDC target) {
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    MemoryCanvas canvas(target, w, h);
    if (!canvas.ok()) return;
    HDC dc = canvas.dc();
    octool::DrawBodyStrip(dc, m_hWnd, w, h);

    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kTextColour);
    const octool::ToolState& tool = octool::Tool();
    struct Line {
        const std::wstring* text;
        int points;
        RECT rect;
        UINT format;
    };
    const UINT row = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    std::vector<Line> lines = {
        {&m_texts.name, 11, {0, 0, w, 40}, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX},
        {&m_texts.cpu, 24, {0, 40, 220, 66}, centred},
        {&m_texts.base, 12, {0, 66, 220, 86}, centred},
        {&tool.memoryLabel, 12, {0, 96, 100, 116}, row},
        {&m_texts.memory, 12, {100, 96, 220, 116}, row},
    };
    // Row 0 spans 126 to 166 and row 1 spans 171 to 211. LayoutFor makes the viewer 121 pixels
    // high plus 45 per PCIe slider, so with one slider it ends at 166, just under row 0.
    for (int i = 0; i < m_pcieRows && i < 2; ++i) {
        lines.push_back({&tool.pcieLabels[i], 12, {0, 126 + 45 * i, 100, 166 + 45 * i}, row});
        lines.push_back({&m_texts.pcie[i], 12, {100, 126 + 45 * i, 220, 166 + 45 * i}, row});
    }
    for (const Line& line : lines) {
        HFONT font = octool::ResizedFont(m_font, dc, line.points);
        if (!font) return;  // nothing copied: the last picture stays
        HGDIOBJ old = ::SelectObject(dc, font);
        RECT r = line.rect;
        ::DrawTextW(dc, line.text->c_str(), -1, &r, line.format);
        ::SelectObject(dc, old);
        ::DeleteObject(font);
    }
    canvas.CopyTo(target);
}

// ---- COCSliderCtrl ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(COCSliderCtrl, CSliderCtrl)

BEGIN_MESSAGE_MAP(COCSliderCtrl, CSliderCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

RECT COCSliderCtrl::ValueBandInParent() const {
    RECT r = {};
    ::GetWindowRect(m_hWnd, &r);
    HWND parent = ::GetParent(m_hWnd);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return octool::ValueBand(r);
}

void COCSliderCtrl::InvalidateBand() {
    RECT band = ValueBandInParent();
    ::InvalidateRect(::GetParent(m_hWnd), &band, TRUE);
}

void COCSliderCtrl::OnLButtonDown(UINT, CPoint) {
    m_dragging = true;
    Default();
}

void COCSliderCtrl::OnMouseMove(UINT, CPoint) {
    // Invalidating only marks the band. The parent repaints later, after Default has moved the
    // thumb, and so reads the new position.
    if (m_dragging) InvalidateBand();
    Default();
}

void COCSliderCtrl::OnLButtonUp(UINT, CPoint) {
    if (m_dragging) {
        m_dragging = false;
        InvalidateBand();
    }
    Default();
}

// Keys and the wheel move the thumb without any mouse button: the band must
// show the pending target all the same.
void COCSliderCtrl::HScroll(UINT, UINT) { InvalidateBand(); }
