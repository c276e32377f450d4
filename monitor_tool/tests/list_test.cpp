// The sensor list in a page panel on the test display: what DrawSensorRow
// paints into a memory bitmap, where it stores the row's controls, and what
// clicks on them do (against the fake library). Also the panel and the splash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_library.h"
#include "pump.h"
#include "monitor_tool/animate_panel.h"
#include "monitor_tool/hwm_object.h"
#include "monitor_tool/resource.h"
#include "monitor_tool/sensor_layout.h"
#include "monitor_tool/splash.h"

using hwmtool::SensorKind;

namespace {

// The main window stand-in: records the move request a list makes.
class TestHost : public CWnd {
public:
    // Stays 0 until a list asks for a move, which tells "no request" from a recorded one.
    UINT lastSysCommand = 0;

protected:
    // Does not call the base class: the default handling of SC_MOVE enters a modal loop that waits
    // for the mouse and would hang the test.
    afx_msg void OnSysCommand(UINT id, LPARAM) { lastSysCommand = id; }
    DECLARE_MESSAGE_MAP()
};

// Routes WM_SYSCOMMAND to the recorder; without the entry the message would go to the default
// handling.
BEGIN_MESSAGE_MAP(TestHost, CWnd)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

DWORD Dib(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A top-down 32-bit bitmap the row is drawn into.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        // A negative height makes the first row in memory the top one, so pixel (x, y) is bits_[y
        // * w + x]. Rows of 32-bit pixels need no padding.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        // A marker colour, by which Untouched recognises pixels that nothing has drawn on.
        for (int i = 0; i < w * h; ++i) bits_[i] = 0x123456;
    }
    ~Canvas() {
        // The bitmap has to leave the device context before it can be deleted. Deleting it also
        // frees the memory behind bits_.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Pixels of exactly this colour inside r.
    int Count(COLORREF colour, RECT r) const {
        // GDI may batch drawing calls, so they are flushed before the pixels are read directly.
        GdiFlush();
        int n = 0;
        DWORD want = Dib(colour);
        // Clips r to the canvas, so a rectangle reaching outside cannot index beyond the pixels.
        // Right and bottom are exclusive. The explicit <int> settles the mix of LONG and int and
        // keeps the Windows min and max macros from expanding.
        for (int y = std::max<int>(0, r.top); y < std::min<int>(h_, r.bottom); ++y)
            for (int x = std::max<int>(0, r.left); x < std::min<int>(w_, r.right); ++x)
                if ((bits_[y * w_ + x] & 0xFFFFFF) == want) ++n;
        return n;
    }
    int Count(COLORREF colour) const { return Count(colour, RECT{0, 0, w_, h_}); }
    bool Untouched() const {
        GdiFlush();
        for (int i = 0; i < w_ * h_; ++i)
            if (bits_[i] != 0x123456) return false;
        return true;
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    DWORD* bits_ = nullptr;
};

// Colours are COLORREF values, with red in the low byte: kLimit 0xFF0A0A is blue and becomes
// 0x0A0AFF as a bitmap pixel. Only exact matches are counted, so blended edge pixels of text do
// not count, and the tests compare against low thresholds.
const COLORREF kName = RGB(0xFA, 0xFA, 0xFA);
const COLORREF kGrey = RGB(0x8C, 0x8C, 0x8C);
const COLORREF kLimit = 0xFF0A0A;
const COLORREF kGreen = 0x0AFF0A;
const COLORREF kRed = 0x0A0AFF;

// A host window with one page panel whose list shows the store's records.
class Page : public ::testing::Test {
protected:
    // Fills all three sensor kinds with the same names and presence, so any panel id can be used.
    // Bit i of presentMask makes row i present: -1 means every row, 0x1 only the first. A failed
    // ASSERT here leaves Build but not the test that called it.
    void Build(UINT panelId, int rows, int presentMask = -1) {
        block.reset(new HwmShareBlock());
        store.SetShareBlock(block.get());
        ASSERT_TRUE(store.AllocateSensors(1, rows, rows, rows));
        store.SetChipInfo(0, 1, 1, 1, 1, 1);
        for (int i = 0; i < rows; ++i) {
            int present = (presentMask >> i) & 1;
            std::wstring name = present ? L"SENSOR " + std::to_wstring(i) : L"NONE";
            store.AddVoltageSensor(i, 0, present, present, 0, name.c_str(), 1.20f, 1.60f, 0, 0);
            store.AddFanSensor(i, 0, present, present, 0, name.c_str(), 800, 7000);
            store.AddTempSensor(i, 0, present, present, 0, name.c_str(), 0, 70);
        }
        // Hidden unless a test needs painting to reach the screen.
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 532, 719,
                                  nullptr, nullptr));
        ASSERT_TRUE(panel.CreatePanel(CRect(50, 115, 330, 620), &host, panelId));
        page = hwmtool::PageOfPanelId(static_cast<int>(panelId));
        // The voltage heads serve for every panel, because the other kinds were given the same
        // names and presence.
        for (int i = 0; i < rows; ++i) {
            HwmSensorHead* head = &store.GetHwmInfo()->voltages[i].head;
            // Row i has to show record i, so the index returned by the list is checked against it.
            ASSERT_EQ(i, list().AddItem(head->name, store.GetHwmInfo()));
            // Absent sensors get one-pixel rows, the hidden rows of the layout.
            list().SetRowHeight(i, head->shown ? 50 : 1);
        }
        // The page state lives in the global Tool(), so each page starts closed whatever ran
        // before.
        SetDetail(0, false);
    }
    // Runs after the test's local FakeLibrary is gone, so Tool().library is already null here. The
    // panel is destroyed before its parent window.
    void TearDown() override {
        SetDetail(0, false);
        if (panel.m_hWnd) panel.DestroyWindow();
        if (host.m_hWnd) host.DestroyWindow();
    }
    CTransparentListBox& list() { return panel.List(); }
    HwmInfo* info() { return store.GetHwmInfo(); }
    void SetDetail(int offset, bool shown) {
        // The page is still -1 if Build stopped before setting it, and TearDown calls this even
        // then.
        if (page < 0) return;
        hwmtool::Tool().pages[page].offset = offset;
        hwmtool::Tool().pages[page].shown = shown ? 1 : 0;
    }
    int RowWidth() {
        RECT r;
        list().GetClientRect(&r);
        return r.right;
    }
    // Draws row i as the list would, into a fresh canvas of the row's size.
    void DrawRow(Canvas& canvas, int row, int height = 50) {
        // Draws at the canvas origin whatever the row's index, so tests measure in row
        // coordinates. FromHandle gives a temporary wrapper that does not own the device context.
        list().DrawSensorRow(CDC::FromHandle(canvas.dc()), row, CRect(0, 0, RowWidth(), height), FALSE);
    }
    // Paints every row onto the list (stores the control rectangles).
    void PaintRows() {
        for (int i = 0; i < list().GetCount(); ++i) list().RedrawItem(i);
    }
    void Click(POINT pt) {
        // Sent, not posted, so the handlers have finished when Click returns. Coordinates are
        // relative to the list's client area.
        list().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        list().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }
    // Stored control rectangles are relative to their row, so the row's current top in the list is
    // added to reach client coordinates.
    static POINT Centre(const RECT& r, int rowTop) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2 + rowTop};
    }

    // Has to be set before Build, which reads it when it creates the host window.
    bool visible = false;
    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the store works on this block.
    std::unique_ptr<HwmShareBlock> block;
    CHWMObject store;
    TestHost host;
    CAnimatePanel panel;
    int page = -1;
};

}  // namespace

// ---- painting ----------------------------------------------------------------

TEST_F(Page, PresentVoltageShowsItsNameAndAGreenValue) {
    FakeLibrary lib;
    Build(IDC_PANEL_VOLTAGE, 3);
    // Written straight into the record after Build; drawing reads the value from there.
    info()->voltages[0].value = 1.296f;
    Canvas c(RowWidth(), 50);
    DrawRow(c, 0);
    int w = RowWidth();
    EXPECT_GT(c.Count(kGreen, RECT{w / 2, 25, w, 50}), 20) << "value at the bottom right";
    EXPECT_EQ(0, c.Count(kGreen, RECT{0, 0, w / 3, 20}));
    EXPECT_GT(c.Count(kName, RECT{0, 0, w / 2, 25}), 20) << "name at the top left";
    EXPECT_EQ(0, c.Count(kGrey));
    EXPECT_EQ(0, c.Count(kLimit)) << "no limits while the detail view is closed";
}

TEST_F(Page, AbsentSensorIsGreyWithoutGreen) {
    FakeLibrary lib;
    // The mask 0x1 leaves row 1 absent. It is drawn at the full 50 pixels here to check its
    // colours, although the list gives it a one-pixel row.
    Build(IDC_PANEL_VOLTAGE, 2, 0x1);
    Canvas c(RowWidth(), 50);
    DrawRow(c, 1);
    EXPECT_GT(c.Count(kGrey), 20);
    EXPECT_EQ(0, c.Count(kGreen));
    EXPECT_EQ(0, c.Count(kName));
}

// A temperature of -1 stands for no reading, while -10 is an ordinary value. A test for any
// negative number would colour the third case wrongly.
TEST_F(Page, TemperatureColoursByReading) {
    FakeLibrary lib;
    Build(IDC_PANEL_TEMP, 2, 0x1);
    struct Case {
        int row;
        int temperature;
        bool red, green, grey;
    } cases[] = {
        {0, -1, true, false, false},   // present, no reading: red "N/A"
        {1, -1, false, false, true},   // absent, no reading: grey "N/A"
        {0, 25, false, true, false},   // 25°C and 77°F in green
        {0, -10, false, true, false},
    };
    for (const Case& k : cases) {
        info()->temps[k.row].temperature = k.temperature;
        Canvas c(RowWidth(), 50);
        DrawRow(c, k.row);
        // Comparing two booleans checks both directions: an expected colour needs more than 10
        // pixels, and an unexpected one must not reach that.
        EXPECT_EQ(k.red, c.Count(kRed) > 10) << k.row << " " << k.temperature;
        EXPECT_EQ(k.green, c.Count(kGreen) > 10) << k.row << " " << k.temperature;
        EXPECT_EQ(k.grey, c.Count(kGrey) > 10) << k.row << " " << k.temperature;
    }
}

TEST_F(Page, OpenDetailDrawsLimitsAndStoresTheControls) {
    FakeLibrary lib;
    Build(IDC_PANEL_VOLTAGE, 2);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    // Switches the alarm on so that the box gets its check mark, counted further down.
    info()->voltages[0].head.alarmOn = 1;
    int w = RowWidth();
    Canvas c(w, 50);
    DrawRow(c, 0);
    hwmtool::RowControls want = hwmtool::ComputeRowControls(SensorKind::Voltage, 0, w, 50, 175);
    const HwmLimitAreas& a = info()->voltages[0].areas;
    EXPECT_TRUE(EqualRect(&want.lowMinus, &a.lowMinus));
    EXPECT_TRUE(EqualRect(&want.highPlus, &a.highPlus));
    EXPECT_TRUE(EqualRect(&want.alarmBox, &a.alarmBox));
    EXPECT_TRUE(EqualRect(&want.lowText, &a.lowText));
    EXPECT_GT(c.Count(kLimit, want.lowText), 10) << "low limit in blue";
    EXPECT_GT(c.Count(kLimit, want.highText), 10) << "high limit in blue";
    // The alarm box's frame and its check mark.
    RECT inner = want.alarmBox;
    InflateRect(&inner, -2, -2);
    // Box minus interior leaves the frame. A one-pixel border around 16 x 16 has 60 pixels, of
    // which at least 50 must be in the exact colour.
    EXPECT_GE(c.Count(kName, want.alarmBox) - c.Count(kName, inner), 50);
    EXPECT_GT(c.Count(kName, inner), 4);
    // The value moved left of the detail columns.
    EXPECT_GT(c.Count(kGreen, RECT{0, 0, w - 175, 50}), 10);
    EXPECT_EQ(0, c.Count(kGreen, RECT{w - 175, 0, w, 50}));
}

TEST_F(Page, AHiddenRowStoresAOnePixelAlarmBoxOnly) {
    FakeLibrary lib;
    Build(IDC_PANEL_VOLTAGE, 2, 0x1);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    int w = RowWidth();
    Canvas c(w, 1);
    // The canvas and the row are both one pixel high, as in the list.
    DrawRow(c, 1, 1);
    const HwmLimitAreas& a = info()->voltages[1].areas;
    EXPECT_EQ(1, a.alarmBox.bottom - a.alarmBox.top);
    EXPECT_TRUE(IsRectEmpty(&a.lowMinus));
}

TEST_F(Page, FanDutyBoxOnlyInDutyCycleMode) {
    FakeLibrary lib;
    Build(IDC_PANEL_FAN, 1);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    int w = RowWidth();
    hwmtool::RowControls want = hwmtool::ComputeRowControls(SensorKind::Fan, 0, w, 50, 175);
    struct Case {
        int mode;
        bool duty;
        bool modeText;
    } cases[] = {{2, true, true}, {0, false, true}, {1, false, true}, {255, false, false}};
    for (const Case& k : cases) {
        // The mode is changed in the library alone and the row is drawn again, so the drawing has
        // to ask the library. Its answer carries extra upper bits, which must not hide mode 2.
        lib.SetFan(0, k.mode, 50);
        Canvas c(w, 50);
        DrawRow(c, 0);
        EXPECT_EQ(k.duty, c.Count(kLimit, want.dutyText) > 10) << "mode " << k.mode;
        EXPECT_EQ(k.modeText, c.Count(kLimit, want.modeBox) > 10) << "mode " << k.mode;
    }
    // Checked after the last case, in which no duty box is drawn: the record still has to hold the
    // rectangles. Their presence therefore does not show that the buttons are visible.
    EXPECT_TRUE(EqualRect(&want.dutyMinus, &info()->fans[0].dutyMinus));
    EXPECT_TRUE(EqualRect(&want.modePlus, &info()->fans[0].modePlus));
}

TEST_F(Page, RowsOutsideTheListDrawNothing) {
    FakeLibrary lib;
    Build(IDC_PANEL_VOLTAGE, 2);
    Canvas c(RowWidth(), 50);
    // One row past the end, then a negative row; neither may change a single pixel.
    DrawRow(c, 2);
    DrawRow(c, -1);
    EXPECT_TRUE(c.Untouched());
}

// ---- clicks ------------------------------------------------------------------------

TEST_F(Page, LimitMinusLowersTheLimitByOneStepAndReadsItBack) {
    FakeLibrary lib;
    Build(IDC_PANEL_VOLTAGE, 3);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    // Painting stores the control rectangles that the click is tested against, so it has to come
    // first.
    PaintRows();
    // Row 1 starts at 50, below one full row. One step is 0.01: 1.20 becomes 1.19 in the library,
    // and the record has to agree.
    Click(Centre(info()->voltages[1].areas.lowMinus, 50));
    EXPECT_FLOAT_EQ(1.19f, lib.VolLow(1));
    EXPECT_FLOAT_EQ(1.19f, info()->voltages[1].lowLimit);
    EXPECT_EQ(L"1.190", hwmtool::VoltageLimitText(info()->voltages[1].lowLimit));
    EXPECT_FLOAT_EQ(1.20f, info()->voltages[0].lowLimit);
    // The click turns the alarm from 0 to 1, in the library as well as in the record.
    Click(Centre(info()->voltages[1].areas.alarmBox, 50));
    EXPECT_EQ(1, lib.VolAlarm(1));
    EXPECT_EQ(1, info()->voltages[1].head.alarmOn);
}

TEST_F(Page, HitTestingFollowsTheScrollPosition) {
    FakeLibrary lib;
    // Fourteen rows of 50 make 700 pixels, more than the list's height of 475, so the list can
    // scroll to row 2.
    Build(IDC_PANEL_TEMP, 14);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    list().SetTopIndex(2);
    ASSERT_EQ(2, list().GetTopIndex());
    PaintRows();
    // Row 3 is the second visible row: its controls lie 50 pixels down.
    Click(Centre(info()->temps[3].areas.highPlus, 50));
    EXPECT_EQ(71, lib.TempHigh(3));
    EXPECT_EQ(71, info()->temps[3].highLimit);
    // Row 1, where an unscrolled count would have landed, is untouched.
    EXPECT_EQ(0, lib.TempHigh(1));
    // The library's 0 is its reset value, which shows that no limit was written for row 1; the
    // record keeps the 70 that Build gave it.
    EXPECT_EQ(70, info()->temps[1].highLimit);
}

TEST_F(Page, ControlsDoNothingWhileTheDetailViewIsClosed) {
    FakeLibrary lib;
    Build(IDC_PANEL_VOLTAGE, 2);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    PaintRows();
    // Taken while the view is open, so the later click hits the exact place where the button was
    // drawn.
    RECT minus = info()->voltages[0].areas.lowMinus;
    SetDetail(0, false);
    Click(Centre(minus, 0));
    EXPECT_FLOAT_EQ(1.20f, info()->voltages[0].lowLimit);
    EXPECT_FLOAT_EQ(0.0f, lib.VolLow(0));
    // A click that hits no control asks the main window to move.
    EXPECT_EQ(static_cast<UINT>(SC_MOVE | HTCAPTION), host.lastSysCommand);
}

TEST_F(Page, ClickOnAnEmptyListMovesTheMainWindow) {
    FakeLibrary lib;
    // With no rows there is nothing to hit, so the click has to end in the move request too.
    Build(IDC_PANEL_FAN, 0);
    Click(POINT{20, 20});
    EXPECT_EQ(static_cast<UINT>(SC_MOVE | HTCAPTION), host.lastSysCommand);
}

TEST_F(Page, DutyButtonsStepAfterTheClickWindow) {
    FakeLibrary lib;
    Build(IDC_PANEL_FAN, 2);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    struct Case {
        int start;
        int minusClicks;
        int plusClicks;
        int result;
    } cases[] = {
        {50, 1, 0, 49},  // one percent per click
        {50, 3, 0, 47},
        {100, 1, 0, 99},
        {2, 5, 0, 0},
        {50, 0, 1, 51},
        {50, 0, 3, 53},
        {99, 0, 1, 100},
        {100, 0, 3, 100},
    };
    for (const Case& k : cases) {
        // Fan 0 holds a different duty as a control: a write to the wrong fan would change its 33.
        lib.SetFan(0, 2, 33);
        lib.SetFan(1, 2, k.start);
        PaintRows();
        // The counter runs on through all cases, so each one compares with its value before the
        // clicks.
        int sets = lib.PwmSets();
        const FanSensor& f = info()->fans[1];
        for (int i = 0; i < k.minusClicks; ++i) Click(Centre(f.dutyMinus, 50));
        for (int i = 0; i < k.plusClicks; ++i) Click(Centre(f.dutyPlus, 50));
        // The clicks went out without pumping in between and so form one burst. The write comes
        // later, so messages are pumped until the counter moves; 50 with three minus clicks then
        // gives a single write of 47.
        ASSERT_TRUE(PumpUntil([&] { return lib.PwmSets() > sets; })) << k.start;
        EXPECT_EQ(k.result, lib.Pwm(1)) << k.start << " -" << k.minusClicks << " +" << k.plusClicks;
        EXPECT_EQ(sets + 1, lib.PwmSets()) << "one write per burst of clicks";
        EXPECT_EQ(33, lib.Pwm(0)) << "the other fan keeps its duty";
    }
}

TEST_F(Page, DutyButtonsActOnlyWhereTheyAreDrawn) {
    FakeLibrary lib;
    Build(IDC_PANEL_FAN, 1);
    SetDetail(hwmtool::kDetailOffsetMax, true);
    lib.SetFan(0, 2, 60);
    PaintRows();  // stores the duty buttons
    // Copied while the duty box is drawn, because the next paint is in a mode without it.
    RECT minus = info()->fans[0].dutyMinus;
    lib.SetFan(0, 0, 60);  // smart fan: the duty box is not drawn
    PaintRows();
    int sets = lib.PwmSets();
    Click(Centre(minus, 0));
    // Allows time for a delayed write, so that an unchanged counter means no write was scheduled.
    Pump(300);
    EXPECT_EQ(sets, lib.PwmSets());
    EXPECT_EQ(60, lib.Pwm(0));
    // The mode arrows are drawn in mode 0: plus selects full speed.
    Click(Centre(info()->fans[0].modePlus, 0));
    // Mode masks off the upper bits that the fake adds, so the plain numbers can be compared.
    EXPECT_EQ(1, lib.Mode(0));
    Click(Centre(info()->fans[0].modeMinus, 0));
    EXPECT_EQ(0, lib.Mode(0));
}

namespace {
// Lives on the test's stack, so the test has to wait for the worker to end before it returns.
struct RepaintArg {
    CAnimatePanel* panel;
    HANDLE done;
};
DWORD WINAPI RepaintFromWorker(LPVOID p) {
    RepaintArg* a = static_cast<RepaintArg*>(p);
    a->panel->List().RedrawItem(1);  // must not wait for the window thread
    SetEvent(a->done);
    return 0;
}
}  // namespace

TEST_F(Page, RepaintRequestsFromAnotherThreadNeverWaitForTheWindowThread) {
    FakeLibrary lib;
    // A hidden window collects no update region, so the check of the repainted area needs a
    // visible one.
    visible = true;
    Build(IDC_PANEL_VOLTAGE, 3);
    Pump(50);
    // Clears what is still pending, so that an update region seen later can come only from the
    // worker's request.
    list().ValidateRect(nullptr);
    RepaintArg arg = {&panel, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE t = CreateThread(nullptr, 0, RepaintFromWorker, &arg, 0, nullptr);
    // This (the window's) thread handles no message while it waits.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(arg.done, 5000));
    // Waits for the thread itself as well, since it still uses the event handle just after
    // signalling it.
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    CloseHandle(arg.done);
    RECT update = {};
    EXPECT_FALSE(list().GetUpdateRect(&update)) << "nothing painted or invalidated from the worker";
    MSG msg;
    // The filter takes out just the repaint message. A general pump would also handle WM_PAINT and
    // lose the state to be checked.
    ASSERT_TRUE(PeekMessageW(&msg, list().m_hWnd, CTransparentListBox::kRepaintRowMessage,
                             CTransparentListBox::kRepaintRowMessage, PM_REMOVE));
    EXPECT_EQ(1u, msg.wParam);
    // Handling the message on the window's own thread invalidates row 1 and no more: the update
    // rectangle has to equal that row.
    DispatchMessageW(&msg);
    RECT row1;
    list().GetItemRect(1, &row1);
    ASSERT_TRUE(list().GetUpdateRect(&update));
    EXPECT_TRUE(EqualRect(&row1, &update));
}

// ---- panel and splash --------------------------------------------------------------

TEST(Panel, CaptionsAndTheListInside) {
    TestHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP, 0, 0, 532, 719, nullptr, nullptr));
    const UINT ids[3] = {IDC_PANEL_VOLTAGE, IDC_PANEL_FAN, IDC_PANEL_TEMP};
    const wchar_t* captions[3] = {L"Voltage", L"Fan", L"Temperature"};
    for (int i = 0; i < 3; ++i) {
        // A new panel for each id, destroyed before the object leaves scope.
        CAnimatePanel p;
        ASSERT_TRUE(p.CreatePanel(CRect(50, 115, 330, 620), &host, ids[i]));
        EXPECT_STREQ(captions[i], p.Caption());
        RECT lr;
        p.List().GetWindowRect(&lr);
        p.ScreenToClient(&lr);
        // The list begins 30 pixels down, below the caption strip, and reaches the panel's bottom
        // edge: 620 - 115 = 505.
        EXPECT_EQ(30, lr.top);
        EXPECT_EQ(505, lr.bottom);
        DWORD style = p.List().GetStyle();
        // Variable row heights are what lets hidden rows be one pixel high beside rows of 50.
        EXPECT_TRUE(style & LBS_OWNERDRAWVARIABLE);
        EXPECT_TRUE(style & LBS_NOSEL);
        // Page numbers follow the order of ids above: voltage 0, fan 1, temperature 2.
        EXPECT_EQ(static_cast<int>(i), p.List().PageIndex());
        p.DestroyWindow();
    }
    host.DestroyWindow();
}

TEST(Splash, PictureCutToItsNonMagentaPixels) {
    // The picture is read from the build folder, so it has to be there before the test runs.
    std::wstring path = std::wstring(HP_BUILD_DIR) + L"\\assets\\monitor_tool\\Skin\\Vt_wait.bmp";
    CSplashScreenEx splash;
    ASSERT_TRUE(splash.Create(nullptr, L"Please Wait...", 0, 15));
    ASSERT_TRUE(splash.SetBitmap(path.c_str()));
    CSize size = splash.ImageSize();
    EXPECT_EQ(300, size.cx);
    EXPECT_EQ(96, size.cy);
    // Centred in the area that a full-screen window would have, using the picture's own 300 x 96
    // pixels.
    EXPECT_EQ((GetSystemMetrics(SM_CXFULLSCREEN) - 300) / 2, splash.Position().x);
    EXPECT_EQ((GetSystemMetrics(SM_CYFULLSCREEN) - 96) / 2, splash.Position().y);
    // GetWindowRgn copies into an existing region, so an empty one is made first; the copy belongs
    // to the test and is deleted below.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(splash.m_hWnd, rgn));
    EXPECT_FALSE(PtInRegion(rgn, 0, 0)) << "rounded corner is magenta";
    // The centre of the picture, 300 / 2 and 96 / 2, has to lie inside the window's shape.
    EXPECT_TRUE(PtInRegion(rgn, 150, 48));
    DeleteObject(rgn);
    splash.Show();
    EXPECT_TRUE(splash.IsWindowVisible());
    EXPECT_TRUE(splash.GetExStyle() & WS_EX_TOPMOST);
    splash.Hide();
    // Hide destroys the window instead of merely hiding it, so the handle is null afterwards.
    EXPECT_EQ(nullptr, splash.m_hWnd);
    // A second splash of the same process registers nothing new and still works.
    CSplashScreenEx again;
    EXPECT_TRUE(again.Create(nullptr, L"x", 0, 0));
    // An unreadable file is reported by the return value, and the splash can still be hidden after
    // it.
    EXPECT_FALSE(again.SetBitmap(L"Z:\\no\\such\\file.bmp"));
    again.Hide();
}
