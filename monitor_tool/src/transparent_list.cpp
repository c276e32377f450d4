/*
 * Draws the rows of a voltage, fan or temperature list over the main window's background strip and
 * handles clicks on the small controls inside them. The parent panel's control id selects the
 * kind. DrawSensorRow is the centre: it composes a row off screen and writes the rectangles of its
 * controls, relative to the row's top, into the sensor record, where HandleControlClick looks them
 * up. Clicks change limits, alarms and fan modes through the hwmtool calls and invalidate the
 * touched parts, while duty clicks are gathered and applied by OnTimer. RedrawItem turns requests
 * from other threads into posted messages.
 */
#include "monitor_tool/transparent_list.h"

#include <new>
#include <string>

#include "monitor_tool/hwm_exports.h"
#include "monitor_tool/resource.h"
#include "monitor_tool/tool_state.h"

using hwmtool::SensorKind;

IMPLEMENT_DYNAMIC(CTransparentListBox, CListBox)

BEGIN_MESSAGE_MAP(CTransparentListBox, CListBox)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
    ON_WM_VSCROLL()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_MOVE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_CONTROL_REFLECT(LBN_SELCHANGE, &CTransparentListBox::OnSelChange)
    ON_MESSAGE(CTransparentListBox::kRepaintRowMessage, &CTransparentListBox::OnRepaintRow)
END_MESSAGE_MAP()

namespace {

const COLORREF kCaptionColour = RGB(0xFA, 0xFA, 0xFA);
const COLORREF kAbsentColour = RGB(0x8C, 0x8C, 0x8C);
// COLORREF holds blue in the high byte and red in the low one: 0xFF0A0A is blue 255, green 10, red
// 10.
const COLORREF kLimitColour = 0xFF0A0A;  // blue
const COLORREF kValueColour = 0x0AFF0A;  // green
const COLORREF kNoReadingColour = 0x0A0AFF;  // red
const COLORREF kAbsentShadow = RGB(0xFF, 0xFF, 0xFF);

const UINT kTopLeft = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
const UINT kBottomRight = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX;
const UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
const UINT kTopCentred = DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;

RECT Moved(RECT r, int dx, int dy) {
    ::OffsetRect(&r, dx, dy);
    return r;
}

// An empty rectangle means the control has no area yet and cannot be hit. Stored areas start at
// the row's top: one from y 0 to 16 in a row at 40 covers 40 to 55 in the list, as PtInRect leaves
// out the bottom and right edges.
bool Hit(const RECT& stored, int rowTop, POINT pt) {
    if (::IsRectEmpty(&stored)) return false;
    RECT r = Moved(stored, 0, rowTop);
    return ::PtInRect(&r, pt) != FALSE;
}

void Text(HDC dc, const std::wstring& text, RECT r, UINT format, COLORREF colour) {
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FrameRect(dc, &r, brush);
    ::DeleteObject(brush);
}

int TextHeight(HDC dc, HFONT font, LPCWSTR text) {
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    if (old) ::SelectObject(dc, old);
    return size.cy;
}

}  // namespace

CTransparentListBox::CTransparentListBox()
    : m_textColour(::GetSysColor(COLOR_WINDOWTEXT)), m_highlightColour(::GetSysColor(COLOR_HIGHLIGHTTEXT)) {}

CTransparentListBox::~CTransparentListBox() { FreeItemData(); }

void CTransparentListBox::PreSubclassWindow() {
    CListBox::PreSubclassWindow();
    ModifyStyle(0, LBS_NOSEL | LBS_NOINTEGRALHEIGHT);
    // Read once here and relied on by AddItem: a list with variable row heights holds private
    // copies of the item data, other lists hold the caller's pointers.
    m_ownsItemData = (GetStyle() & LBS_OWNERDRAWVARIABLE) != 0;
    m_strip.LoadBitmap(IDB_FRAME_BODY);
    m_bmpMinus.LoadBitmap(IDB_STEP_MINUS);
    m_bmpMinusHot.LoadBitmap(IDB_STEP_MINUS_HOT);
    m_bmpMinusPressed.LoadBitmap(IDB_STEP_MINUS_PRESSED);
    m_bmpPlus.LoadBitmap(IDB_STEP_PLUS);
    m_bmpPlusHot.LoadBitmap(IDB_STEP_PLUS_HOT);
    m_bmpPlusPressed.LoadBitmap(IDB_STEP_PLUS_PRESSED);
}

// This override is not called when the parent takes its children down; OnDestroy covers that case
// for the item copies.
BOOL CTransparentListBox::DestroyWindow() {
    m_strip.DeleteObject();
    m_bmpMinus.DeleteObject();
    m_bmpMinusHot.DeleteObject();
    m_bmpMinusPressed.DeleteObject();
    m_bmpPlus.DeleteObject();
    m_bmpPlusHot.DeleteObject();
    m_bmpPlusPressed.DeleteObject();
    m_itemFont.DeleteObject();
    FreeItemData();
    return CListBox::DestroyWindow();
}

void CTransparentListBox::OnDestroy() {
    // Destroyed with its parent: the copies go with the window.
    FreeItemData();
    CListBox::OnDestroy();
}

// Reached from the destructor, DestroyWindow, OnDestroy and ResetContent, in some cases twice for
// one window. Clearing the vector makes the second pass a no-op instead of a double delete.
void CTransparentListBox::FreeItemData() {
    for (HwmInfo* p : m_ownedData) delete p;
    m_ownedData.clear();
    m_rowHeights.clear();
}

// The caller owns the returned handle; SetTextStyle hands it to m_itemFont. A positive height sets
// the cell height, internal leading included, unlike the negative form.
HFONT CTransparentListBox::CreateItemFont(LPCWSTR face) {
    LOGFONTW lf = {};
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
    lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lstrcpynW(lf.lfFaceName, face ? face : L"Arial", LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

void CTransparentListBox::SetTextStyle(LPCWSTR face, COLORREF text, COLORREF highlight, BOOL sensorMode,
                                       COLORREF shadow, int shadowOffset) {
    m_textColour = text;
    m_highlightColour = highlight;
    m_sensorMode = sensorMode;
    m_shadowColour = shadow;
    m_shadowOffset = shadowOffset;
    m_itemFont.DeleteObject();
    m_itemFont.Attach(CreateItemFont(face));
    if (m_hWnd && GetCount() > 0) {
        CString first;
        GetText(0, first);
        HDC dc = ::GetDC(m_hWnd);
        m_nItemHeight = TextHeight(dc, static_cast<HFONT>(m_itemFont.GetSafeHandle()), first);
        ::ReleaseDC(m_hWnd, dc);
        // Index 0 sets the height of the whole list when rows share one height, but just the first
        // row's in a list with variable heights.
        SetItemHeight(0, static_cast<UINT>(m_nItemHeight));
    }
}

CFont* CTransparentListBox::GetItemFont() {
    if (m_itemFont.GetSafeHandle()) return &m_itemFont;
    return GetFont();
}

// Measures the text for the first item alone, adds the string, attaches the data and records the
// row's height as the list reports it. Returns the new index, or the list's negative error code
// with nothing attached.
int CTransparentListBox::AddItem(LPCWSTR text, const HwmInfo* data) {
    if (GetCount() == 0) {
        HDC dc = ::GetDC(m_hWnd);
        CFont* font = GetItemFont();
        m_nItemHeight = TextHeight(dc, font ? static_cast<HFONT>(font->GetSafeHandle()) : nullptr, text);
        ::ReleaseDC(m_hWnd, dc);
    }
    int index = AddString(text);
    if (index < 0) return index;
    if (m_ownsItemData) {
        // A failed allocation or null data leaves a null pointer on the row, which DrawSensorRow
        // and HandleControlClick treat as a row with nothing to show or click.
        HwmInfo* copy = data ? new (std::nothrow) HwmInfo(*data) : nullptr;
        if (copy) m_ownedData.push_back(copy);
        SetItemDataPtr(index, copy);
    } else {
        // The list keeps the caller's pointer here, so the data must outlive the item.
        SetItemDataPtr(index, const_cast<HwmInfo*>(data));
    }
    if (static_cast<int>(m_rowHeights.size()) <= index) m_rowHeights.resize(static_cast<size_t>(index) + 1, 0);
    m_rowHeights[static_cast<size_t>(index)] = GetItemHeight(index);
    return index;
}

void CTransparentListBox::SetRowHeight(int row, int height) {
    SetItemHeight(row, static_cast<UINT>(height));
    if (row < 0) return;
    if (static_cast<int>(m_rowHeights.size()) <= row) m_rowHeights.resize(static_cast<size_t>(row) + 1, 0);
    m_rowHeights[static_cast<size_t>(row)] = height;
}

int CTransparentListBox::KeptRowHeight(int row) const {
    return row >= 0 && row < static_cast<int>(m_rowHeights.size()) ? m_rowHeights[static_cast<size_t>(row)] : 0;
}

void CTransparentListBox::ResetContent(BOOL redraw) {
    if (redraw) {
        Invalidate();
        UpdateWindow();
    }
    // The list drops its item pointers before the copies behind them are deleted.
    CListBox::ResetContent();
    FreeItemData();
}

void CTransparentListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    HDC dc = ::GetDC(m_hWnd);
    CFont* font = GetItemFont();
    int h = TextHeight(dc, font ? static_cast<HFONT>(font->GetSafeHandle()) : nullptr, L"XYZ");
    ::ReleaseDC(m_hWnd, dc);
    m_nItemHeight = h;
    mis->itemHeight = static_cast<UINT>(h);
}

void CTransparentListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // An empty list can send itemID -1 to have its focus drawn; there is no row to paint then.
    if (static_cast<int>(dis->itemID) < 0) return;
    CRect rect(dis->rcItem);
    DrawSensorRow(CDC::FromHandle(dis->hDC), static_cast<int>(dis->itemID), rect,
                  (dis->itemState & ODS_SELECTED) != 0);
}

int CTransparentListBox::PageIndex() const {
    CWnd* parent = GetParent();
    return parent ? hwmtool::PageOfPanelId(parent->GetDlgCtrlID()) : -1;
}

// An unknown panel also comes out as Voltage, so callers have to check PageIndex for -1
// themselves, as DrawSensorRow and HandleControlClick do.
SensorKind CTransparentListBox::Kind() const {
    int page = PageIndex();
    return page == 1 ? SensorKind::Fan : page == 2 ? SensorKind::Temperature : SensorKind::Voltage;
}

// GetItemData reports failure as LB_ERR, which would otherwise pass for a pointer. The result can
// still be null when the row carries no data.
HwmInfo* CTransparentListBox::RowInfo(int row) const {
    if (!m_hWnd || row < 0 || row >= GetCount()) return nullptr;
    DWORD_PTR data = GetItemData(row);
    if (data == static_cast<DWORD_PTR>(LB_ERR)) return nullptr;
    return reinterpret_cast<HwmInfo*>(data);
}

// Gives the list's x within the top-level window. The strip is sampled from that x on, so a list
// shows the part of the strip that belongs to its place.
int CTransparentListBox::ListLeftInMainWindow() const {
    RECT wr;
    ::GetWindowRect(m_hWnd, &wr);
    HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
    POINT p = {wr.left, wr.top};
    if (top) ::ScreenToClient(top, &p);
    return p.x;
}

void CTransparentListBox::DrawStepButton(HDC dc, HDC memDc, CBitmap& bitmap, int x, int y) {
    if (!bitmap.GetSafeHandle()) return;
    HGDIOBJ old = ::SelectObject(memDc, bitmap.GetSafeHandle());
    ::BitBlt(dc, x, y, hwmtool::kButtonSize, hwmtool::kButtonSize, memDc, 0, 0, SRCCOPY);
    ::SelectObject(memDc, old);
}

// Paints a row in passes on a memory bitmap, background, shadows, then texts and controls, and
// copies it over in one step, so no half-drawn state reaches the screen. On the way it refreshes
// the areas stored in the sensor record; a click is tested against what the last drawing left
// there.
void CTransparentListBox::DrawSensorRow(CDC* dc, int row, const CRect& rowRect, BOOL /*selected*/) {
    if (!dc || !m_hWnd || row < 0 || row >= GetCount()) return;
    HwmInfo* info = RowInfo(row);
    int page = PageIndex();
    if (!info || page < 0) return;
    SensorKind kind = Kind();

    // The record of this row; rows beyond the store's records draw nothing.
    HwmSensorHead* head = nullptr;
    VoltageSensor* volt = nullptr;
    FanSensor* fan = nullptr;
    TempSensor* temp = nullptr;
    if (kind == SensorKind::Voltage && info->voltages && row < info->voltageCount) {
        volt = &info->voltages[row];
        head = &volt->head;
    } else if (kind == SensorKind::Fan && info->fans && row < info->fanCount) {
        fan = &info->fans[row];
        head = &fan->head;
    } else if (kind == SensorKind::Temperature && info->temps && row < info->tempCount) {
        temp = &info->temps[row];
        head = &temp->head;
    }
    if (!head) return;

    const int L = rowRect.left, R = rowRect.right, H = rowRect.Height(), W = rowRect.Width();
    if (W <= 0 || H <= 0) return;

    HDC target = dc->GetSafeHdc();
    HDC mem = ::CreateCompatibleDC(target);
    // Compatible with the target, not with mem: a fresh memory context holds a 1 by 1 monochrome
    // bitmap and would give a monochrome one.
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, W, H);
    if (!mem || !bitmap) {
        if (mem) ::DeleteDC(mem);
        if (bitmap) ::DeleteObject(bitmap);
        return;
    }
    HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
    // Row coordinates: x from L, the row's top at 0.
    ::SetViewportOrgEx(mem, -L, 0, nullptr);
    HDC pictures = ::CreateCompatibleDC(target);

    // 1. Background: the body strip from the list's place in the main window.
    if (m_strip.GetSafeHandle()) {
        // A source one pixel high is stretched down the row, so the background varies from left to
        // right alone.
        HGDIOBJ old = ::SelectObject(pictures, m_strip.GetSafeHandle());
        ::SetStretchBltMode(mem, COLORONCOLOR);
        ::StretchBlt(mem, L, 0, W, H, pictures, L + ListLeftInMainWindow(), 0, W, 1, SRCCOPY);
        ::SelectObject(pictures, old);
    } else {
        RECT all = {L, 0, R, H};
        HBRUSH brush = ::CreateSolidBrush(RGB(0x22, 0x25, 0x29));
        ::FillRect(mem, &all, brush);
        ::DeleteObject(brush);
    }
    ::SetBkMode(mem, TRANSPARENT);
    CFont* font = GetItemFont();
    HGDIOBJ oldFont = font && font->GetSafeHandle() ? ::SelectObject(mem, font->GetSafeHandle()) : nullptr;

    // 2. Text part and detail columns.
    const hwmtool::PageDetail& detail = hwmtool::Tool().pages[page];
    const int d = static_cast<int>(detail.offset);
    const bool shown = detail.shown != 0;
    hwmtool::RowColumns cols = hwmtool::ComputeRowColumns(L, R, H, d, shown);
    const bool present = head->present != 0;
    const std::wstring name = head->name ? head->name : L"";

    // The value texts of the row.
    std::wstring value, valueRight;
    // A temperature of -1 stands for no reading and gives N/A in place of the two scales.
    // Otherwise Celsius goes to the middle and Fahrenheit to the bottom right, so both fit in the
    // text part.
    if (volt) {
        value = hwmtool::VoltageValueText(volt->value);
    } else if (fan) {
        value = hwmtool::FanValueText(fan->speed);
    } else if (temp->temperature == -1) {
        valueRight = L"N/A";
    } else {
        value = hwmtool::CelsiusText(temp->temperature);
        valueRight = hwmtool::FahrenheitText(temp->temperature);
    }
    const UINT valueFormat = volt ? kBottomRight : kCentred;

    // 3. Shadow pass.
    const COLORREF shadow = present ? m_shadowColour : kAbsentShadow;
    const int so = m_shadowOffset;
    Text(mem, name, Moved(cols.text, so, so), kTopLeft, shadow);
    if (!value.empty()) Text(mem, value, Moved(cols.text, so, so), valueFormat, shadow);
    if (!valueRight.empty()) Text(mem, valueRight, Moved(cols.text, so, so), kBottomRight, shadow);
    if (shown) {
        Text(mem, L"Min", Moved(cols.minCol, so, so), kTopCentred, shadow);
        Text(mem, L"Max", Moved(cols.maxCol, so, so), kTopCentred, shadow);
        Text(mem, L"EA", Moved(cols.alarmCol, so, so), kTopCentred, shadow);
    }

    // 4. Main pass.
    const COLORREF captions = present ? m_textColour : kAbsentColour;
    Text(mem, name, cols.text, kTopLeft, captions);
    if (shown) {
        Text(mem, L"Min", cols.minCol, kTopCentred, captions);
        Text(mem, L"Max", cols.maxCol, kTopCentred, captions);
        Text(mem, L"EA", cols.alarmCol, kTopCentred, captions);
        // The record found above decides the areas to fill; this is a reference into the store, so
        // the click code sees the rectangles of the latest drawing.
        HwmLimitAreas& areas = volt ? volt->areas : fan ? fan->areas : temp->areas;
        if (volt) {
            Text(mem, hwmtool::VoltageLimitText(volt->lowLimit), cols.minCol, kBottomRight, kLimitColour);
            Text(mem, hwmtool::VoltageLimitText(volt->highLimit), cols.maxCol, kBottomRight, kLimitColour);
        } else if (temp) {
            Text(mem, hwmtool::IntegerText(temp->lowLimit), cols.minCol, kBottomRight, kLimitColour);
            Text(mem, hwmtool::IntegerText(temp->highLimit), cols.maxCol, kBottomRight, kLimitColour);
        } else {
            // Fan limits sit in the middle, since ComputeRowControls gives the bottom third of a
            // fan row to the mode and duty controls.
            Text(mem, hwmtool::IntegerText(fan->lowLimit), Moved(cols.minCol, 0, 2), kCentred, kLimitColour);
            Text(mem, hwmtool::IntegerText(fan->highLimit), Moved(cols.maxCol, 0, 2), kCentred, kLimitColour);
        }
        areas.lowText = cols.minCol;
        areas.highText = cols.maxCol;

        // A row one pixel high is collapsed: it gets no buttons and a one pixel alarm area, and
        // HandleControlClick turns clicks on it away by the same height test.
        if (H > 1) {
            hwmtool::RowControls ctl = hwmtool::ComputeRowControls(kind, L, R, H, d);
            DrawStepButton(mem, pictures, m_bmpMinusHot, ctl.lowMinus.left, ctl.lowMinus.top + 1);
            DrawStepButton(mem, pictures, m_bmpPlusHot, ctl.lowPlus.left, ctl.lowPlus.top + 1);
            DrawStepButton(mem, pictures, m_bmpMinusHot, ctl.highMinus.left, ctl.highMinus.top + 1);
            DrawStepButton(mem, pictures, m_bmpPlusHot, ctl.highPlus.left, ctl.highPlus.top + 1);
            areas.lowMinus = ctl.lowMinus;
            areas.lowPlus = ctl.lowPlus;
            areas.highMinus = ctl.highMinus;
            areas.highPlus = ctl.highPlus;

            const RECT& e = ctl.alarmBox;
            Frame(mem, e, m_textColour);
            if (head->alarmOn) {
                HPEN pen = ::CreatePen(PS_SOLID, 2, m_textColour);
                HGDIOBJ oldPen = ::SelectObject(mem, pen);
                ::MoveToEx(mem, e.left + 3, e.top + 8, nullptr);
                ::LineTo(mem, e.left + 4, e.top + 8);
                ::LineTo(mem, e.left + 8, e.bottom);
                ::LineTo(mem, e.left + 12, e.top);
                ::SelectObject(mem, oldPen);
                ::DeleteObject(pen);
            }
            areas.alarmBox = e;

            if (fan) {
                // The mode is asked for at each drawing instead of being kept in the record, so a
                // change made elsewhere shows at the next paint.
                int mode = hwmtool::CallGetSmartFanMode(row);
                fan->modeText = ctl.modeBox;
                if (mode >= hwmtool::kFanModeSmart && mode <= hwmtool::kFanModeDutyCycle) {
                    Text(mem, hwmtool::FanModeText(mode), ctl.modeBox, kBottomRight, kLimitColour);
                    DrawStepButton(mem, pictures, m_bmpMinusHot, ctl.modeMinus.left, ctl.modeMinus.top);
                    DrawStepButton(mem, pictures, m_bmpPlusHot, ctl.modePlus.left, ctl.modePlus.top);
                    RECT around = {ctl.modeMinus.left, ctl.modeBox.top, ctl.modePlus.right, H};
                    Frame(mem, around, m_textColour);
                    fan->modeMinus = ctl.modeMinus;
                    fan->modePlus = ctl.modePlus;
                    // Stored in the other modes too, though drawn for duty cycle alone: a mode
                    // change has to invalidate the duty part even when it was not shown before.
                    fan->dutyMinus = ctl.dutyMinus;
                    fan->dutyPlus = ctl.dutyPlus;
                    fan->dutyText = ctl.dutyText;
                    if (mode == hwmtool::kFanModeDutyCycle) {
                        Text(mem, hwmtool::DutyText(hwmtool::CallGetSmartFanPWM(row)), ctl.dutyText, kCentred,
                             kLimitColour);
                        RECT box = {ctl.dutyBox.left, ctl.dutyBox.top, ctl.dutyBox.right, H};
                        Frame(mem, box, m_textColour);
                        DrawStepButton(mem, pictures, m_bmpMinusHot, ctl.dutyMinus.left, ctl.dutyMinus.top);
                        DrawStepButton(mem, pictures, m_bmpPlusHot, ctl.dutyPlus.left, ctl.dutyPlus.top);
                    }
                }
            }
        } else {
            areas.alarmBox = hwmtool::HiddenRowAlarmBox(cols);
        }
    }

    const COLORREF valueColour = present ? kValueColour : kAbsentColour;
    if (!value.empty()) Text(mem, value, cols.text, valueFormat, valueColour);
    if (!valueRight.empty()) {
        bool noReading = temp && temp->temperature == -1;
        Text(mem, valueRight, cols.text, kBottomRight,
             noReading ? (present ? kNoReadingColour : kAbsentColour) : valueColour);
    }

    // 5. Onto the row's place.
    ::BitBlt(target, rowRect.left, rowRect.top, W, H, mem, L, 0, SRCCOPY);

    if (oldFont) ::SelectObject(mem, oldFont);
    ::SelectObject(mem, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    ::DeleteDC(pictures);
}

// Paints the row at once on the list's own thread, without waiting for WM_PAINT. Another thread
// gets its request posted instead, because GetCount and GetItemRect send messages that would make
// it wait for the list's thread.
void CTransparentListBox::RedrawItem(int row) {
    if (!m_hWnd) return;
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
        RequestRowRepaint(row);
        return;
    }
    if (row < 0 || row >= GetCount()) return;
    RECT r;
    if (GetItemRect(row, &r) == LB_ERR) return;
    CDC* dc = GetDC();
    if (!dc) return;
    DrawSensorRow(dc, row, CRect(r), FALSE);
    ReleaseDC(dc);
}

void CTransparentListBox::RequestRowRepaint(int row) {
    // One read of m_hWnd serves both the test and the call, so both see the same value. Posting
    // returns without waiting for the list's thread.
    HWND hWnd = m_hWnd;
    if (hWnd) ::PostMessageW(hWnd, kRepaintRowMessage, static_cast<WPARAM>(row), 0);
}

LRESULT CTransparentListBox::OnRepaintRow(WPARAM wParam, LPARAM) {
    int row = static_cast<int>(wParam);
    // The row count may have changed while the message was queued, so the index is checked again.
    // Invalidating brings the row back through DrawItem.
    if (row < 0 || row >= GetCount()) return 0;
    RECT r;
    if (GetItemRect(row, &r) != LB_ERR) ::InvalidateRect(m_hWnd, &r, FALSE);
    return 0;
}

void CTransparentListBox::MoveMainWindow() {
    HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
    // SC_MOVE with HTCAPTION starts the drag that a press on a title bar would, so empty list area
    // moves the whole window. The call returns when the drag is over.
    if (top) ::SendMessageW(top, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void CTransparentListBox::InvalidateRowRect(const RECT& rect, int rowTop) {
    RECT r = Moved(rect, 0, rowTop);
    ::InvalidateRect(m_hWnd, &r, TRUE);
}

// Tries the rows in order until one takes the click; if none does, the press drags the main
// window. Rows scrolled out above have negative tops and so do not match points in the client
// area. The list box's own handling is not called, so a press selects nothing.
void CTransparentListBox::OnLButtonDown(UINT, CPoint point) {
    m_clickedRowTop = 0;
    int count = GetCount();
    if (count <= 0) {
        MoveMainWindow();
        return;
    }
    // Row tops from the list's own heights and scroll position.
    std::vector<int> heights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) heights[static_cast<size_t>(i)] = GetItemHeight(i);
    int topIndex = GetTopIndex();
    for (int i = 0; i < count; ++i) {
        int rowTop = hwmtool::RowTop(heights, topIndex, i);
        m_clickedRow = i;
        m_clickedRowTop = rowTop;
        if (HandleControlClick(i, point, rowTop)) return;
    }
    MoveMainWindow();
}

// The controls act only where the row draws them: with the page's detail
// view open, on rows of full height; the mode arrows for the modes that
// show them, the duty buttons in duty-cycle mode.
bool CTransparentListBox::HandleControlClick(int row, CPoint point, int rowTop) {
    int page = PageIndex();
    HwmInfo* info = RowInfo(row);
    if (page < 0 || !info || !hwmtool::Tool().pages[page].shown) return false;
    if (GetItemHeight(row) <= 1) return false;
    SensorKind kind = Kind();
    HwmInfo* store = info;  // the copy's pointers reach the store's records

    if (kind == SensorKind::Voltage) {
        if (!store->voltages || row >= store->voltageCount) return false;
        VoltageSensor& v = store->voltages[row];
        // Alarm clicks toggle the state. The branches below pass on a changed copy of the value
        // and invalidate the text it belongs to; the next paint reads the record again.
        if (Hit(v.areas.alarmBox, rowTop, point)) {
            hwmtool::ApplyVolAlarmState(store, row, v.head.alarmOn ? 0 : 1);
            InvalidateRowRect(v.areas.alarmBox, rowTop);
        } else if (Hit(v.areas.lowMinus, rowTop, point)) {
            // Voltage limits move by 0.01 V per click, temperature and fan limits by 1.
            hwmtool::ApplyVolLowLimit(store, row, v.lowLimit - 0.01f);
            InvalidateRowRect(v.areas.lowText, rowTop);
        } else if (Hit(v.areas.lowPlus, rowTop, point)) {
            hwmtool::ApplyVolLowLimit(store, row, v.lowLimit + 0.01f);
            InvalidateRowRect(v.areas.lowText, rowTop);
        } else if (Hit(v.areas.highMinus, rowTop, point)) {
            hwmtool::ApplyVolHighLimit(store, row, v.highLimit - 0.01f);
            InvalidateRowRect(v.areas.highText, rowTop);
        } else if (Hit(v.areas.highPlus, rowTop, point)) {
            hwmtool::ApplyVolHighLimit(store, row, v.highLimit + 0.01f);
            InvalidateRowRect(v.areas.highText, rowTop);
        } else {
            return false;
        }
        return true;
    }

    if (kind == SensorKind::Temperature) {
        if (!store->temps || row >= store->tempCount) return false;
        TempSensor& t = store->temps[row];
        if (Hit(t.areas.alarmBox, rowTop, point)) {
            hwmtool::ApplyTempAlarmState(store, row, t.head.alarmOn ? 0 : 1);
            InvalidateRowRect(t.areas.alarmBox, rowTop);
        } else if (Hit(t.areas.lowMinus, rowTop, point)) {
            hwmtool::ApplyTempLowLimit(store, row, t.lowLimit - 1);
            InvalidateRowRect(t.areas.lowText, rowTop);
        } else if (Hit(t.areas.lowPlus, rowTop, point)) {
            hwmtool::ApplyTempLowLimit(store, row, t.lowLimit + 1);
            InvalidateRowRect(t.areas.lowText, rowTop);
        } else if (Hit(t.areas.highMinus, rowTop, point)) {
            hwmtool::ApplyTempHighLimit(store, row, t.highLimit - 1);
            InvalidateRowRect(t.areas.highText, rowTop);
        } else if (Hit(t.areas.highPlus, rowTop, point)) {
            hwmtool::ApplyTempHighLimit(store, row, t.highLimit + 1);
            InvalidateRowRect(t.areas.highText, rowTop);
        } else {
            return false;
        }
        return true;
    }

    if (!store->fans || row >= store->fanCount) return false;
    FanSensor& f = store->fans[row];
    if (Hit(f.areas.alarmBox, rowTop, point)) {
        hwmtool::ApplyFanAlarmState(store, row, f.head.alarmOn ? 0 : 1);
        InvalidateRowRect(f.areas.alarmBox, rowTop);
        return true;
    }
    if (Hit(f.areas.lowMinus, rowTop, point)) {
        hwmtool::ApplyFanLowLimit(store, row, f.lowLimit - 1);
        InvalidateRowRect(f.areas.lowText, rowTop);
        return true;
    }
    if (Hit(f.areas.lowPlus, rowTop, point)) {
        hwmtool::ApplyFanLowLimit(store, row, f.lowLimit + 1);
        InvalidateRowRect(f.areas.lowText, rowTop);
        return true;
    }
    if (Hit(f.areas.highMinus, rowTop, point)) {
        hwmtool::ApplyFanHighLimit(store, row, f.highLimit - 1);
        InvalidateRowRect(f.areas.highText, rowTop);
        return true;
    }
    if (Hit(f.areas.highPlus, rowTop, point)) {
        hwmtool::ApplyFanHighLimit(store, row, f.highLimit + 1);
        InvalidateRowRect(f.areas.highText, rowTop);
        return true;
    }
    // Areas stored by an earlier drawing can outlive the mode they were drawn for, so the current
    // mode decides whether they count.
    int mode = hwmtool::CallGetSmartFanMode(row);
    if (mode < hwmtool::kFanModeSmart || mode > hwmtool::kFanModeDutyCycle) return false;
    bool modeMinus = Hit(f.modeMinus, rowTop, point);
    if (modeMinus || Hit(f.modePlus, rowTop, point)) {
        int next = (modeMinus ? mode - 1 : mode + 1) & 0xFF;
        hwmtool::CallSetSmartFanMode(row, next);
        // The duty part comes and goes with the mode, so it is invalidated along with the mode
        // text and arrows.
        InvalidateRowRect(f.modeText, rowTop);
        InvalidateRowRect(f.modeMinus, rowTop);
        InvalidateRowRect(f.modePlus, rowTop);
        InvalidateRowRect(f.dutyText, rowTop);
        InvalidateRowRect(f.dutyMinus, rowTop);
        InvalidateRowRect(f.dutyPlus, rowTop);
        return true;
    }
    if (mode != hwmtool::kFanModeDutyCycle) return false;
    bool dutyMinus = Hit(f.dutyMinus, rowTop, point);
    if (dutyMinus || Hit(f.dutyPlus, rowTop, point)) {
        UINT_PTR timer = dutyMinus ? kDutyDownTimer : kDutyUpTimer;
        // Each click restarts the wait, so quick clicks add up to one write of the duty: three on
        // the minus button at 50 percent end as LowerDuty(50, 3) = 47. The row and its top are
        // kept for OnTimer, which has no click position.
        KillTimer(timer);
        ++m_dutyClicks;
        m_dutyRow = row;
        m_dutyRowTop = rowTop;
        SetTimer(timer, kDutyClickWindowMs);
        return true;
    }
    return false;
}

void CTransparentListBox::OnLButtonDblClk(UINT flags, CPoint point) {
    // Windows reports the second of two quick clicks as a double click. Sent on as a press and
    // release, it still counts, which the duty counter depends on when the user clicks fast.
    LPARAM lp = MAKELPARAM(point.x, point.y);
    SendMessage(WM_LBUTTONDOWN, flags, lp);
    SendMessage(WM_LBUTTONUP, flags, lp);
}

void CTransparentListBox::OnTimer(UINT_PTR id) {
    if (id != kDutyDownTimer && id != kDutyUpTimer) {
        CListBox::OnTimer(id);
        return;
    }
    // SetTimer repeats, so the timer is stopped at once; the count is cleared before the duty is
    // written so that the next click starts from 0.
    KillTimer(id);
    int row = m_dutyRow;
    int clicks = m_dutyClicks;
    m_dutyClicks = 0;
    if (row < 0 || clicks <= 0) return;
    // The duty is read now rather than at the click, so the step starts from the value in force;
    // the result stays within 0 to 100.
    int pwm = hwmtool::CallGetSmartFanPWM(row);
    int duty = id == kDutyDownTimer ? hwmtool::LowerDuty(pwm, clicks) : hwmtool::RaiseDuty(pwm, clicks);
    hwmtool::CallSetSmartFanPWM(row, duty);
    HwmInfo* info = RowInfo(row);
    if (info && info->fans && row < info->fanCount) InvalidateRowRect(info->fans[row].dutyText, m_dutyRowTop);
}

// The rows paint themselves; only the part below the last row needs the strip.
BOOL CTransparentListBox::OnEraseBkgnd(CDC* dc) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int count = GetCount();
    int bottom = 0;
    if (count > 0) {
        RECT last;
        if (GetItemRect(count - 1, &last) != LB_ERR) bottom = last.bottom;
    }
    if (bottom < client.top) bottom = client.top;
    // Rows that reach the bottom leave nothing to erase. TRUE is returned in either case, so the
    // default brush is not used.
    if (bottom >= client.bottom || !dc) return TRUE;
    HDC hdc = dc->GetSafeHdc();
    int left = ListLeftInMainWindow();
    if (m_strip.GetSafeHandle()) {
        HDC src = ::CreateCompatibleDC(hdc);
        HGDIOBJ old = ::SelectObject(src, m_strip.GetSafeHandle());
        ::SetStretchBltMode(hdc, COLORONCOLOR);
        ::StretchBlt(hdc, 0, bottom, client.right, client.bottom - bottom, src, left, 0, client.right, 1, SRCCOPY);
        ::SelectObject(src, old);
        ::DeleteDC(src);
    }
    return TRUE;
}

void CTransparentListBox::RepaintWholeList() {
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CTransparentListBox::OnVScroll(UINT, UINT, CScrollBar*) {
    // Drawing is off while the list scrolls, so its own partial updates do not show. It has to be
    // on again before the repaint, or nothing would be drawn. OnKeyDown and OnChar follow the same
    // steps, since keys can scroll too.
    SetRedraw(FALSE);
    Default();
    SetRedraw(TRUE);
    RepaintWholeList();
}

void CTransparentListBox::OnSelChange() { RepaintWholeList(); }

void CTransparentListBox::OnKeyDown(UINT, UINT, UINT) {
    SetRedraw(FALSE);
    Default();
    SetRedraw(TRUE);
    RepaintWholeList();
}

void CTransparentListBox::OnChar(UINT, UINT, UINT) {
    SetRedraw(FALSE);
    Default();
    SetRedraw(TRUE);
    RepaintWholeList();
}

void CTransparentListBox::OnMove(int, int) {
    Default();
    // Without this test the ShowWindow call at the end would reveal a hidden list.
    if (!(GetStyle() & WS_VISIBLE)) return;
    // The background depends on the list's place in the main window, so a move needs fresh rows,
    // not the old pixels carried along.
    ShowWindow(SW_HIDE);
    Invalidate(FALSE);
    UpdateWindow();
    ShowWindow(SW_SHOW);
}

void CTransparentListBox::OnSize(UINT, int, int) {
    Default();
    if (!(GetStyle() & WS_VISIBLE)) return;
    ShowWindow(SW_HIDE);
    // Erases too, unlike OnMove, because a new size changes the area below the last row.
    Invalidate(TRUE);
    UpdateWindow();
    ShowWindow(SW_SHOW);
}
