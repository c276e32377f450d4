/*
 * Shows CPU, chipset and memory rails as three lists in a scrolling inner window and lets the user
 * step their targets with arrows. CVolAdjPanelWnd owns the windows and the rail model; its timer
 * copies sensor readings and model targets into the rows, which the lists draw while erasing. An
 * arrow click goes back to the panel as a posted message, and the panel steps the model and
 * rereads the targets. The model source has to be set before Create, and FillFromRegistry needs
 * the list windows that Create makes.
 */
#include "oc_tool/voltage_panel.h"

#include "common_ui/helpers.h"
#include "common_ui/tool_window.h"
#include "oc_tool/dialog_logic.h"
#include "oc_tool/paint_util.h"
#include "oc_tool/resource.h"
#include "oc_tool/tool_state.h"
#include "panel_shared.h"

namespace {

// COLORREF keeps red in the low byte, so this is red 200, green 255, blue 0, and the header colour
// below is red 100, green 100, blue 255.
const COLORREF kTextColour = 0x00FFC8;
const COLORREF kHeaderColour = 0x00FF6464;
const UINT kListIds[3] = {IDC_CPU_LIST, IDC_CHIPSET_LIST, IDC_MEMORY_LIST};
// The order matters because Paint picks pictures by index: 0 to 2 are the down arrow as normal,
// hovered and pressed, and 3 to 5 are the up arrow in the same order.
const wchar_t* const kArrowFiles[6] = {L"Skin\\labn.kch", L"Skin\\labh.kch", L"Skin\\labc.kch",
                                       L"Skin\\rabn.kch", L"Skin\\rabh.kch", L"Skin\\rabc.kch"};

int Thumb() { return ::GetSystemMetrics(SM_CYVTHUMB); }

int ClientHeight(HWND wnd) {
    RECT r = {};
    ::GetClientRect(wnd, &r);
    return r.bottom;
}

// A missing window counts as height 0, so the height sums can run over lists that were not
// created.
int WindowHeight(const CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd) return 0;
    RECT r = {};
    ::GetWindowRect(wnd->m_hWnd, &r);
    return r.bottom - r.top;
}

// Moves a child to (x, y) in its parent with the given width, keeping its height.
void PlaceKeepingHeight(CWnd* wnd, int x, int y, int width) {
    if (!wnd || !wnd->m_hWnd) return;
    ::SetWindowPos(wnd->m_hWnd, nullptr, x, y, width, WindowHeight(wnd), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CursorOver(HWND wnd) {
    POINT cursor;
    return ::GetCursorPos(&cursor) && ::WindowFromPoint(cursor) == wnd;
}

}  // namespace

// ---- CVoltageListView ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CVoltageListView, CWnd)

BEGIN_MESSAGE_MAP(CVoltageListView, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CVoltageListView::CVoltageListView() = default;

CVoltageListView::~CVoltageListView() {
    // Virtual calls from the CWnd destructor would no longer reach this class's DestroyWindow, so
    // a live window is destroyed here while the rows and pictures still exist.
    if (m_hWnd) DestroyWindow();
    FreeImages();
}

// Both DestroyWindow and the destructor come here, so each pointer is cleared after freeing to
// keep a second pass from freeing the same picture again.
void CVoltageListView::FreeImages() {
    for (PngImage*& image : m_arrows) {
        FreePngImage(image);
        image = nullptr;
    }
}

BOOL CVoltageListView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create(nullptr, L"", style, rect, parent, id)) return FALSE;
    const std::wstring& folder = octool::Tool().toolFolder;
    // The paths are joined without adding a separator, so a folder that is not empty must end with
    // one. An arrow left null here is skipped by Paint.
    for (int i = 0; i < 6; ++i) m_arrows[i] = LoadPngImage((folder + kArrowFiles[i]).c_str());
    return TRUE;
}

// Rows and pictures are dropped even when there is no window; the FALSE result then only says that
// no window was destroyed.
BOOL CVoltageListView::DestroyWindow() {
    m_title.clear();
    m_rows.clear();
    FreeImages();
    if (!m_hWnd) return FALSE;
    return CWnd::DestroyWindow();
}

int CVoltageListView::Width() const {
    RECT r = {};
    ::GetClientRect(m_hWnd, &r);
    return r.right;
}

void CVoltageListView::SetHeaderTitle() {
    m_title = L"Temperature";
    // The temperature stays at -1 until the first matching sensor reading arrives through
    // SetHeaderTemperature.
    m_headerTemperature = -1.0f;
}

void CVoltageListView::SetHeaderTemperature(float value) {
    m_headerTemperature = value;
    RECT header = {0, 0, Width(), octool::kRowHeight};
    InvalidateRect(&header, TRUE);
}

// Grows the window to fit the new row without moving it and returns the row's zero-based index.
// The window must already exist, because its current width is read back and kept.
int CVoltageListView::AddItem(const std::wstring& name) {
    VoltageRow row;
    row.name = name;
    m_rows.push_back(row);
    RECT r = {};
    ::GetWindowRect(m_hWnd, &r);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, octool::ListHeight(RowCount()),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return RowCount() - 1;
}

void CVoltageListView::InvalidateRow(int row) {
    octool::RowBoxes b = octool::RowBoxesOf(row, Width(), Thumb());
    // Only the name box needs redrawing for a new reading, because RowNameText puts the measured
    // value in the same text as the name.
    InvalidateRect(&b.name, TRUE);
}

void CVoltageListView::InvalidateArrow(int row, bool up) {
    octool::RowBoxes b = octool::RowBoxesOf(row, Width(), Thumb());
    InvalidateRect(up ? &b.up : &b.down, TRUE);
}

void CVoltageListView::SetMeasuredValue(int row, float value) {
    if (row < 0 || row >= RowCount()) return;
    m_rows[static_cast<size_t>(row)].measured = value;
    InvalidateRow(row);
}

// namesRail decides whether Paint draws a target at all, while known is handed on to TargetText to
// choose the wording. A row outside the list is ignored.
void CVoltageListView::SetTargetValue(int row, float value, bool namesRail, bool known) {
    if (row < 0 || row >= RowCount()) return;
    VoltageRow& r = m_rows[static_cast<size_t>(row)];
    r.target = value;
    r.namesRail = namesRail;
    r.known = known;
    octool::RowBoxes b = octool::RowBoxesOf(row, Width(), Thumb());
    InvalidateRect(&b.target, TRUE);
}

// Returns hovered arrows to their normal picture and stops the polling timer. Setting m_hoverTimer
// to 0 is what lets OnMouseMove pick up the next hover; the remembered hover rows are left for the
// callers to reset.
void CVoltageListView::ClearArrowStates() {
    for (int i = 0; i < RowCount(); ++i) {
        VoltageRow& r = m_rows[static_cast<size_t>(i)];
        if (r.downHover) {
            r.downHover = r.downPressed = false;
            InvalidateArrow(i, false);
        }
        if (r.upHover) {
            r.upHover = r.upPressed = false;
            InvalidateArrow(i, true);
        }
    }
    if (m_hoverTimer) KillTimer(m_hoverTimer);
    m_hoverTimer = 0;
}

BOOL CVoltageListView::OnEraseBkgnd(CDC* dc) {
    // The whole list is drawn here, as the message map has no WM_PAINT handler. That is why the
    // invalidations in this class ask for an erase: without it a changed row would keep its old
    // picture.
    if (dc) Paint(dc->GetSafeHdc());
    return TRUE;
}

void CVoltageListView::Paint(HDC target) {
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    // Drawing goes to an off-screen canvas and reaches the window in one copy at the end, which
    // avoids flicker. If the canvas cannot be made, nothing is drawn.
    MemoryCanvas canvas(target, w, h);
    if (!canvas.ok()) return;
    HDC dc = canvas.dc();
    octool::DrawBodyStrip(dc, m_hWnd, w, h);

    RECT header = {0, 0, w, octool::kRowHeight};
    ::FillRect(dc, &header, ::GetSysColorBrush(COLOR_BTNFACE));
    HPEN pen = ::CreatePen(PS_SOLID, 2, ::GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);

    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kHeaderColour);
    const UINT line = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    std::wstring title = octool::HeaderText(m_title, m_headerTemperature);
    ::DrawTextW(dc, title.c_str(), -1, &header, line);

    ::SetTextColor(dc, kTextColour);
    octool::TargetStyle style;
    style.boardType = octool::Tool().BoardType();
    // The list sits in the inner window and that sits in the panel, so the panel is the
    // grandparent. The class check guards the cast, and without a panel or model the style keeps
    // its initial vcore settings.
    CWnd* panel = GetParent() ? GetParent()->GetParent() : nullptr;
    auto* adj = panel && panel->IsKindOf(RUNTIME_CLASS(CVolAdjPanelWnd)) ? static_cast<CVolAdjPanelWnd*>(panel) : nullptr;
    if (adj && adj->RailModel()) {
        style.vcoreDirect = adj->RailModel()->VcoreDirect();
        style.vcoreLocked = adj->RailModel()->VcoreLocked();
    }
    for (int i = 0; i < RowCount(); ++i) {
        const VoltageRow& r = m_rows[static_cast<size_t>(i)];
        octool::RowBoxes b = octool::RowBoxesOf(i, w, Thumb());
        std::wstring name = octool::RowNameText(r.name, r.measured);
        ::DrawTextW(dc, name.c_str(), -1, &b.name, line);
        // Rows beyond the model's rails for this group show their name and reading but no target.
        if (r.namesRail) {
            std::wstring target = octool::TargetText(style, r.name, r.target, r.known);
            ::DrawTextW(dc, target.c_str(), -1, &b.target, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // Pressed wins over hover, since an arrow being clicked normally has both flags set.
        const PngImage* down = r.downPressed ? m_arrows[2] : r.downHover ? m_arrows[1] : m_arrows[0];
        const PngImage* up = r.upPressed ? m_arrows[5] : r.upHover ? m_arrows[4] : m_arrows[3];
        if (down) DrawPngImage(dc, b.down.left, b.down.top, down->width, down->height, down, 0, 0);
        if (up) DrawPngImage(dc, b.up.left, b.up.top, up->width, up->height, up, 0, 0);
    }
    // The frame is drawn only once the list is taller than its header, so a list without rows
    // shows the header bar alone.
    if (h > octool::kRowHeight) {
        ::MoveToEx(dc, 1, 1, nullptr);
        ::LineTo(dc, w - 1, 1);
        ::LineTo(dc, w - 1, h - 1);
        ::LineTo(dc, 1, h - 1);
        ::LineTo(dc, 1, 1);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    canvas.CopyTo(target);
}

void CVoltageListView::OnLButtonDown(UINT, CPoint point) {
    bool up = false;
    int row = octool::HitArrow(RowCount(), point, Width(), Thumb(), &up);
    if (row >= 0) {
        VoltageRow& r = m_rows[static_cast<size_t>(row)];
        (up ? r.upPressed : r.downPressed) = true;
        InvalidateArrow(row, up);
    }
    Default();
}

// A double click counts as a second press, as on the skinned buttons.
void CVoltageListView::OnLButtonDblClk(UINT flags, CPoint point) {
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CVoltageListView::OnMouseMove(UINT, CPoint point) {
    // A running timer means an arrow is already hovered, so one arrow is tracked at a time.
    // Polling is needed because mouse moves stop arriving once the pointer leaves the window, and
    // OnTimer has to notice that.
    if (!m_hoverTimer) {
        bool up = false;
        int row = octool::HitArrow(RowCount(), point, Width(), Thumb(), &up);
        if (row >= 0) {
            VoltageRow& r = m_rows[static_cast<size_t>(row)];
            (up ? r.upHover : r.downHover) = true;
            (up ? m_hoverUpRow : m_hoverDownRow) = row;
            InvalidateArrow(row, up);
            m_hoverTimer = SetTimer(kHoverTimer, kHoverPeriodMs);
        }
    }
    Default();
}

// Packs the list's control id into the high word and the row into the low word, so id 1001 with
// row 2 becomes 0x03E90002; Step takes it apart again. Posting lets the mouse handler finish
// before the model is stepped.
void CVoltageListView::PostStep(UINT message, int row) {
    HWND inner = ::GetParent(m_hWnd);
    HWND panel = inner ? ::GetParent(inner) : nullptr;
    if (panel) ::PostMessageW(panel, message, 0, static_cast<LPARAM>((GetDlgCtrlID() << 16) | (row & 0xFFFF)));
}

void CVoltageListView::OnLButtonUp(UINT, CPoint point) {
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    if (::WindowFromPoint(screen) != m_hWnd) ClearArrowStates();
    const int w = Width(), shift = Thumb();
    // The row to step is the one OnMouseMove remembered, and the release must still fall inside
    // that arrow. Releasing elsewhere forgets the row and clears the arrows without a step.
    if (m_hoverDownRow >= 0) {
        octool::RowBoxes b = octool::RowBoxesOf(m_hoverDownRow, w, shift);
        if (PtInRect(&b.down, point)) {
            PostStep(CVolAdjPanelWnd::kStepDown, m_hoverDownRow);
        } else {
            m_hoverDownRow = -1;
            ClearArrowStates();
        }
    }
    if (m_hoverUpRow >= 0) {
        octool::RowBoxes b = octool::RowBoxesOf(m_hoverUpRow, w, shift);
        if (PtInRect(&b.up, point)) {
            PostStep(CVolAdjPanelWnd::kStepUp, m_hoverUpRow);
        } else {
            m_hoverUpRow = -1;
            ClearArrowStates();
        }
    }
    bool up = false;
    int row = octool::HitArrow(RowCount(), point, w, shift, &up);
    // Only the pressed flag is dropped, so an arrow still under the pointer goes back to its hover
    // picture and can be clicked again.
    if (row >= 0) {
        VoltageRow& r = m_rows[static_cast<size_t>(row)];
        (up ? r.upPressed : r.downPressed) = false;
        InvalidateArrow(row, up);
    }
    Default();
}

void CVoltageListView::OnTimer(UINT_PTR id) {
    if (id != kHoverTimer) {
        Default();
        return;
    }
    // With the pointer off this window, a hovered arrow loses its pressed flag too, so the checks
    // below also forget its row.
    if (!CursorOver(m_hWnd)) ClearArrowStates();
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_hWnd, &cursor);
    const int w = Width(), shift = Thumb();
    if (m_hoverDownRow >= 0 && m_hoverDownRow < RowCount()) {
        octool::RowBoxes b = octool::RowBoxesOf(m_hoverDownRow, w, shift);
        // While an arrow is held down it keeps its hover even if the pointer slides off it within
        // the list. Once it is not pressed, leaving its box ends the hover and stops the timer.
        if (!m_rows[static_cast<size_t>(m_hoverDownRow)].downPressed && !PtInRect(&b.down, cursor)) {
            m_hoverDownRow = -1;
            ClearArrowStates();
        }
    }
    if (m_hoverUpRow >= 0 && m_hoverUpRow < RowCount()) {
        octool::RowBoxes b = octool::RowBoxesOf(m_hoverUpRow, w, shift);
        if (!m_rows[static_cast<size_t>(m_hoverUpRow)].upPressed && !PtInRect(&b.up, cursor)) {
            m_hoverUpRow = -1;
            ClearArrowStates();
        }
    }
}

void CVoltageListView::OnSize(UINT, int cx, int) {
    Default();
    // True while the list is not at its full width, as when ShowListScrollBar has taken off the
    // thumb width to make room for the scroll bar.
    m_narrowed = cx != octool::kListWidth;
}

// ---- CInnerPanelWnd ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CInnerPanelWnd, CWnd)

BEGIN_MESSAGE_MAP(CInnerPanelWnd, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

// Gives null when the parent is missing or of another class, so callers can test the result
// instead of relying on an unchecked cast.
CVolAdjPanelWnd* PanelOf(const CWnd* inner) {
    CWnd* parent = inner->GetParent();
    return parent && parent->IsKindOf(RUNTIME_CLASS(CVolAdjPanelWnd)) ? static_cast<CVolAdjPanelWnd*>(parent) : nullptr;
}

}  // namespace

BOOL CInnerPanelWnd::OnEraseBkgnd(CDC* dc) {
    CVolAdjPanelWnd* panel = PanelOf(this);
    if (!dc || !panel) return TRUE;
    RECT client;
    GetClientRect(&client);
    HDC target = dc->GetSafeHdc();
    // The body row under the headings too: nothing of an earlier position
    // may stay behind when the panel scrolls.
    MemoryCanvas canvas(target, client.right, client.bottom);
    // If the canvas fails, the headings are drawn straight to the window, which may flicker but
    // still leaves it painted.
    HDC out = canvas.ok() ? canvas.dc() : target;
    octool::DrawBodyStrip(out, m_hWnd, client.right, client.bottom);
    ::SetBkMode(out, TRANSPARENT);
    ::SetTextColor(out, kTextColour);
    const UINT line = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    CVoltageListView* lists[3] = {panel->List(0), panel->List(1), panel->List(2)};
    // Only the CPU and chipset row counts are needed, because nothing is placed below the memory
    // list. The headings use the same PlaceLists result as the lists, which keeps each one above
    // its list.
    int c = lists[0] ? lists[0]->RowCount() : 0;
    int h = lists[1] ? lists[1]->RowCount() : 0;
    octool::ListPlacement p = octool::PlaceLists(c, h, 0);
    struct Heading {
        const wchar_t* text;
        RECT rect;
    } headings[3] = {{L"CPU", {0, 0, 400, 20}},
                     {L"Chipset", {0, p.chipsetHeadingTop, 400, p.chipsetHeadingTop + 20}},
                     {L"Memory", {0, p.memoryHeadingTop, 400, p.memoryHeadingTop + 20}}};
    for (int i = 0; i < 3; ++i) {
        if (!lists[i]) break;  // a heading needs its list and the lists above it
        ::DrawTextW(out, headings[i].text, -1, &headings[i].rect, line);
    }
    if (canvas.ok()) canvas.CopyTo(target);
    return TRUE;
}

void CInnerPanelWnd::OnSize(UINT, int, int cy) {
    Default();
    // The bar is wanted when the panel's client area is shorter than the inner window: 300 against
    // 360 shows it, while equal heights hide it. Resizing the inner window is therefore enough to
    // bring the list widths up to date.
    if (CVolAdjPanelWnd* panel = PanelOf(this)) panel->ShowListScrollBar(ClientHeight(panel->m_hWnd) < cy);
}

// ---- CVolAdjPanelWnd ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CVolAdjPanelWnd, CWnd)

BEGIN_MESSAGE_MAP(CVolAdjPanelWnd, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_VSCROLL()
    ON_WM_TIMER()
    ON_MESSAGE(CVolAdjPanelWnd::kStepDown, &CVolAdjPanelWnd::OnStepDown)
    ON_MESSAGE(CVolAdjPanelWnd::kStepUp, &CVolAdjPanelWnd::OnStepUp)
    ON_MESSAGE(CVolAdjPanelWnd::kRefreshAfterPreset, &CVolAdjPanelWnd::OnRefreshAfterPreset)
    ON_MESSAGE(CVolAdjPanelWnd::kRefreshAfterRemote, &CVolAdjPanelWnd::OnRefreshAfterRemote)
END_MESSAGE_MAP()

CVolAdjPanelWnd::CVolAdjPanelWnd() = default;

CVolAdjPanelWnd::~CVolAdjPanelWnd() {
    if (m_hWnd) DestroyWindow();
}

// Returns a list only while its window exists, and null for a group outside 0 to 2. Callers depend
// on this, for instance when Refresh passes -1 for a sensor name that belongs to no group.
CVoltageListView* CVolAdjPanelWnd::List(int group) const {
    if (group < 0 || group > 2) return nullptr;
    CVoltageListView* list = m_lists[group].get();
    return list && list->m_hWnd ? list : nullptr;
}

BOOL CVolAdjPanelWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create(nullptr, L"", style, rect, parent, id)) return FALSE;
    m_inner = std::make_unique<CInnerPanelWnd>();
    m_inner->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 0), this, 0);
    // Each list begins as a 20-pixel header strip with a 20-pixel gap above it for the heading;
    // AddItem makes it taller later.
    const RECT listRects[3] = {{0, 20, 400, 40}, {0, 60, 400, 80}, {0, 100, 400, 120}};
    int listsHeight = 0;
    for (int g = 0; g < 3; ++g) {
        m_lists[g] = std::make_unique<CVoltageListView>();
        if (m_inner->m_hWnd) m_lists[g]->Create(WS_CHILD | WS_VISIBLE, listRects[g], m_inner.get(), kListIds[g]);
        m_lists[g]->SetHeaderTitle();
        listsHeight += WindowHeight(m_lists[g].get());
    }
    // The extra 60 pixels are the three headings of 20 each, so three lists of 20 give 120, the
    // bottom edge of the last rectangle above.
    if (m_inner->m_hWnd)
        ::SetWindowPos(m_inner->m_hWnd, nullptr, 0, 0, 400, listsHeight + 60, SWP_NOZORDER | SWP_NOACTIVATE);
    m_scroll = std::make_unique<CScrollBar>();
    // Created without WS_VISIBLE, so the bar stays hidden until ShowListScrollBar finds it
    // necessary.
    m_scroll->Create(WS_CHILD | WS_TABSTOP | SBS_VERT | SBS_RIGHTALIGN,
                     CRect(400 - Thumb(), 0, 400, ClientHeight(m_hWnd)), this, 0);
    m_model.reset();
    // Without an io object there is no model. The panel then still shows names and readings, but
    // targets, steps and ApplyAllRails do nothing.
    if (m_source.io)
        m_model = std::make_unique<oc::CMBTypeManager>(m_source.side, *m_source.io, m_source.boardTypeView,
                                                       m_source.smbusBase0);
    SetTimer(kRefreshTimer, kRefreshPeriodMs);
    return TRUE;
}

// Stops the timer first, then takes the windows down from the inside out. Destroying the inner
// window first would take the list windows with it without going through their own DestroyWindow.
BOOL CVolAdjPanelWnd::DestroyWindow() {
    if (m_hWnd) KillTimer(kRefreshTimer);
    m_model.reset();
    for (int g = 0; g < 3; ++g) {
        if (m_lists[g] && m_lists[g]->m_hWnd) m_lists[g]->DestroyWindow();
        m_lists[g].reset();
    }
    if (m_inner && m_inner->m_hWnd) m_inner->DestroyWindow();
    m_inner.reset();
    if (m_scroll && m_scroll->m_hWnd) m_scroll->DestroyWindow();
    m_scroll.reset();
    if (!m_hWnd) return FALSE;
    return CWnd::DestroyWindow();
}

BOOL CVolAdjPanelWnd::OnCmdMsg(UINT id, UINT code) {
    // The CPU list gets the first chance at a command, and the panel handles what it does not
    // take.
    if (CVoltageListView* cpu = List(0))
        if (cpu->OnCmdMsg(id, code)) return TRUE;
    return CWnd::OnCmdMsg(id, code);
}

int CVolAdjPanelWnd::AddListRow(CVoltageListView* list, int, const std::wstring& name) { return list->AddItem(name); }

// Returns the new row's index, or -1 when the group has no list window. Only the next list down is
// moved here; ShowListScrollBar later places all three.
int CVolAdjPanelWnd::AddRailName(int group, const std::wstring& name) {
    CVoltageListView* list = List(group);
    if (!list) return -1;
    int row = AddListRow(list, group, name);
    int c = List(0) ? List(0)->RowCount() : 0;
    int h = List(1) ? List(1)->RowCount() : 0;
    octool::ListPlacement p = octool::PlaceLists(c, h, 0);
    if (group == 0) PlaceKeepingHeight(List(1), 0, p.chipsetTop, octool::kListWidth);
    if (group == 1) PlaceKeepingHeight(List(2), 0, p.memoryTop, octool::kListWidth);
    return row;
}

// The order of names in the registry matters: a row's index is what RefreshTargets and Step pass
// to the model, so each name must stand at its rail's position in the group. A second call would
// append the names again, since the lists are not cleared first.
void CVolAdjPanelWnd::FillFromRegistry() {
    const wchar_t* values[3] = {L"CPU", L"CHIPSET", L"MEMORY"};
    for (int g = 0; g < 3; ++g)
        for (const std::wstring& name : octool::SplitRailNames(ReadPanelRegValue(L"overclocking", values[g])))
            AddRailName(g, name);
    LayoutLists();
    RefreshTargets();
}

int CVolAdjPanelWnd::ListsHeight() const {
    int a = 0;
    for (int g = 0; g < 3; ++g) a += WindowHeight(List(g));
    return a;
}

void CVolAdjPanelWnd::LayoutLists() {
    if (!m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    int needed = ListsHeight() + 60;
    // With lists totalling 300 pixels, 360 are needed; in a client height of 300 the content is
    // narrowed by the thumb width and the scroll limit below becomes 60.
    int width = client.bottom < needed ? client.right - Thumb() : client.right;
    if (m_inner && m_inner->m_hWnd)
        ::SetWindowPos(m_inner->m_hWnd, nullptr, 0, 0, width, needed, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_scroll && m_scroll->m_hWnd) {
        int limit = needed - client.bottom;
        m_scroll->SetScrollRange(0, limit > 0 ? limit : 0, FALSE);
        // The inner window has just been put back at the top, so the scroll position must return
        // to 0 to agree with it.
        m_scroll->SetScrollPos(0);
    }
    UpdateWindow();
}

// Sets the position and width of the lists but leaves their heights alone, as those follow from
// the row counts through AddItem.
void CVolAdjPanelWnd::ShowListScrollBar(bool show) {
    int c = List(0) ? List(0)->RowCount() : 0;
    int h = List(1) ? List(1)->RowCount() : 0;
    octool::ListPlacement p = octool::PlaceLists(c, h, 0);
    int width = show ? octool::kListWidth - Thumb() : octool::kListWidth;
    PlaceKeepingHeight(List(0), 0, p.cpuTop, width);
    PlaceKeepingHeight(List(1), 0, p.chipsetTop, width);
    PlaceKeepingHeight(List(2), 0, p.memoryTop, width);
    if (m_scroll && m_scroll->m_hWnd) m_scroll->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CVolAdjPanelWnd::ScrollLists() {
    if (!m_scroll || !m_scroll->m_hWnd || !m_inner || !m_inner->m_hWnd) return;
    // Reads the position back from the bar, so the offset used is the one the control accepted. At
    // position 40 the inner window's top goes to -40.
    int p = m_scroll->GetScrollPos();
    RECT r = {};
    ::GetWindowRect(m_inner->m_hWnd, &r);
    ::SetWindowPos(m_inner->m_hWnd, nullptr, 0, -p, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (int g = 0; g < 3; ++g)
        if (CVoltageListView* list = List(g)) list->Invalidate(TRUE);
    Invalidate(FALSE);
}

void CVolAdjPanelWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (m_scroll && bar && bar->m_hWnd == m_scroll->m_hWnd) {
        int p = m_scroll->GetScrollPos();
        int limit = m_scroll->GetScrollLimit();
        bool known = true;
        // A step may overshoot, because the control keeps the stored position in range: with a
        // limit of 60, a line down from 50 asks for 70 and ends at 60. Codes not listed leave the
        // lists where they are.
        switch (code) {
            case SB_LINEUP:
            case SB_TOP:
                if (p > 0) p -= 20;
                break;
            case SB_LINEDOWN:
            case SB_BOTTOM:
                if (p < limit - 1) p += 20;
                break;
            case SB_PAGEUP:
                if (p > 0) p -= 80;
                break;
            case SB_PAGEDOWN:
                if (p < limit - 1) p += 80;
                break;
            case SB_THUMBTRACK:
                p = static_cast<int>(pos);
                break;
            default:
                known = false;
                break;
        }
        if (known) {
            m_scroll->SetScrollPos(p);
            ScrollLists();
        }
    }
    Default();
}

BOOL CVolAdjPanelWnd::OnEraseBkgnd(CDC* dc) {
    if (!dc) return FALSE;
    RECT client;
    GetClientRect(&client);
    HDC target = dc->GetSafeHdc();
    MemoryCanvas canvas(target, client.right, client.bottom);
    // FALSE tells Windows that the background is still not erased, so the window stays marked for
    // erasing.
    if (!canvas.ok() || !octool::DrawBodyStrip(canvas.dc(), m_hWnd, client.right, client.bottom)) return FALSE;
    return canvas.CopyTo(target) ? TRUE : FALSE;
}

void CVolAdjPanelWnd::OnTimer(UINT_PTR id) {
    if (id == kRefreshTimer) Refresh();
    Default();
}

void CVolAdjPanelWnd::Refresh() {
    const HwmShareBlock* block = octool::Tool().SensorBlockView;
    // Without sensor data the whole pass is skipped, including the targets at the end.
    if (!block) return;
    int temps = octool::TemperatureCount(*block);
    for (int i = 0; i < temps; ++i) {
        std::wstring name = octool::RecordName(block->temps[i].head);
        float value = static_cast<float>(block->temps[i].temperature);
        // The SYSTEM temperature goes to the chipset header. Other sensor names get -1, for which
        // List returns null, so they are passed over.
        int group = octool::SameName(name, L"CPU") ? 0 : octool::SameName(name, L"SYSTEM") ? 1
                                                   : octool::SameName(name, L"MEM")      ? 2 : -1;
        if (CVoltageListView* list = List(group)) list->SetHeaderTemperature(value);
    }
    for (int g = 0; g < 3; ++g) {
        CVoltageListView* list = List(g);
        if (!list) continue;
        for (int i = 0; i < list->RowCount(); ++i) {
            float volts = 0;
            // A name with no matching voltage keeps its last reading instead of falling to 0.
            if (octool::FindVoltage(block, list->Row(i).name, &volts)) list->SetMeasuredValue(i, volts);
        }
    }
    RefreshTargets();
}

// Copies the model's present values into the rows by index. A row at or past the group's rail
// count is marked as naming no rail, which makes Paint leave its target blank.
void CVolAdjPanelWnd::RefreshTargets() {
    if (!m_model) return;
    for (int g = 0; g < 3; ++g) {
        CVoltageListView* list = List(g);
        if (!list) continue;
        auto group = static_cast<oc::RailGroup>(g);
        for (int i = 0; i < list->RowCount(); ++i)
            list->SetTargetValue(i, m_model->GetRailValue(i, group), i < m_model->GroupRailCount(group),
                                 m_model->RailKnown(i, group));
    }
}

LRESULT CVolAdjPanelWnd::Step(LPARAM lParam, int up) {
    if (!m_model) return 0;
    // The cast to DWORD drops any sign extension a 64-bit LPARAM may carry, leaving the 32 bits
    // that PostStep packed.
    int id = HIWORD(static_cast<DWORD>(lParam));
    int row = LOWORD(static_cast<DWORD>(lParam));
    int group = id == IDC_CPU_LIST ? 0 : id == IDC_CHIPSET_LIST ? 1 : id == IDC_MEMORY_LIST ? 2 : -1;
    if (group >= 0) m_model->StepRail(row, static_cast<oc::RailGroup>(group), up);
    // The targets are read back from the model after the step, so the list shows what the model
    // holds and not an assumed result.
    RefreshTargets();
    return 1;
}

LRESULT CVolAdjPanelWnd::OnStepDown(WPARAM, LPARAM lParam) { return Step(lParam, 0); }

LRESULT CVolAdjPanelWnd::OnStepUp(WPARAM, LPARAM lParam) { return Step(lParam, 1); }

LRESULT CVolAdjPanelWnd::OnRefreshAfterPreset(WPARAM, LPARAM) {
    // Rereads the targets at once instead of leaving them stale until the next timer tick.
    RefreshTargets();
    return 1;
}

LRESULT CVolAdjPanelWnd::OnRefreshAfterRemote(WPARAM, LPARAM) {
    RefreshTargets();
    return 0;
}

void CVolAdjPanelWnd::ApplyAllRails() {
    if (!m_model) return;
    for (int g = 0; g < 3; ++g) {
        CVoltageListView* list = List(g);
        if (!list) continue;
        auto group = static_cast<oc::RailGroup>(g);
        // Row r of a group is the group's first rail + r; rows past the
        // group's rails name none and write nothing.
        int rows = list->RowCount();
        int rails = m_model->GroupRailCount(group);
        // Each rail costs at least 100 ms of sleep on the calling thread, so ten rails block it
        // for a second or more. Stopping at the smaller count keeps a surplus row from reaching
        // into the next group's rails.
        for (int r = 0; r < rows && r < rails; ++r) {
            ::Sleep(50);
            m_model->ApplyRail(m_model->GroupFirstRail(group) + r);
            ::Sleep(50);
        }
    }
    // A rail whose chip did not take the write shows what it holds, or N/A.
    RefreshTargets();
}

// Applies the preset for the current temperatures, with 0 as the starting value of both. The other
// window is notified even if there is no model, and by a posted message, so this call does not
// wait for its answer. The rows are not updated here; that happens with the next RefreshTargets.
void CVolAdjPanelWnd::OnVolChangeNotify() {
    const octool::ToolState& tool = octool::Tool();
    int32_t cpu = 0, system = 0;
    octool::PresetTemperatures(tool.SensorBlockView, &cpu, &system);
    if (m_model) m_model->ApplyTemperaturePreset(cpu, system);
    if (HWND calibration = FindToolMainWindow(HP_TITLE_VESTREL))
        ::PostMessageW(calibration, tool.vestrelExitMessage, 0, 0);
}
