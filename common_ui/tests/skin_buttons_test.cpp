// The skinned buttons in a host window on the test display: pictures by
// state, hover through the cursor and the 50 ms timer, hover notices, double
// clicks and masks.
#include "common_ui/helpers.h"
#include "common_ui/png_image.h"
#include "common_ui/skin_buttons.h"
#include "test_resources.h"
#include "test_support.h"
#include "test_support/input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using cui_test::FixturePath;
using cui_test::Surface;

const int kBW = 48, kBH = 24;  // size of the fixture pictures

// Gives the tests the buttons' state and counts the timer ticks handled.
template <class Base>
class Probe : public Base {
public:
    // Raised after the button has handled the tick, so a test that waits for this count sees the
    // hover state that the tick left behind.
    int ticks = 0;
    POINT tickCursor = {};  // where the cursor was at the last tick
    // Counts the messages during which the pressed flag went from set to clear.
    int pressCycles = 0;

    // The member belongs to a base class that is a template parameter, so the name is found
    // through this-> and would not be without it.
    BOOL Hover() const { return this->m_bHover; }
    BOOL Pressed() const { return this->m_bPressed; }
    UINT Timer() const { return this->m_nTimer; }
    // Sets the flags alone, with no repaint and no timer. Tests use it before calling DrawItem
    // directly and clear the flags again when done.
    void Force(BOOL hover, BOOL pressed)
    {
        this->m_bHover = hover;
        this->m_bPressed = pressed;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The flag is read before and after the base class handles the message, so a release is
        // counted whichever message caused it.
        const BOOL wasPressed = this->m_bPressed;
        // Read before the base class runs, so it is as near as possible to the position on which
        // the button decides whether hover goes on.
        if (message == WM_TIMER)
            GetCursorPos(&tickCursor);
        LRESULT result = Base::WindowProc(message, wParam, lParam);
        if (message == WM_TIMER)
            ++ticks;
        if (wasPressed && !this->m_bPressed)
            ++pressCycles;
        return result;
    }
};

class ProbeGraphic : public Probe<CGraphicButton> {
public:
    // The handles stay the button's property. Tests compare them or check that they have died, and
    // must not delete them.
    HBITMAP Mask() const { return m_bmpMask; }
    HBITMAP Normal() const { return m_bmpNormal; }
};
using ProbePng = Probe<CPngButton>;

// The parent: counts clicks, hover notices and close requests per id.
class CHost : public CWnd {
public:
    std::map<UINT, int> clicks;
    std::map<UINT, int> notices;
    std::map<UINT, LPARAM> noticePoint;
    int closeRequests = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // For a control's WM_COMMAND the high word is the notification and the low word the id.
        // The message still goes on to CWnd.
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            ++clicks[LOWORD(wParam)];
        // Counted and swallowed: default handling would destroy the window that the whole suite
        // shares.
        if (message == WM_CLOSE) {
            ++closeRequests;
            return 0;
        }
        // Takes the range from WM_USER up to, but not including, 0xC000, where registered messages
        // begin. A CPngButton notice arrives with the button's id as message number, for example
        // 0x515, and the mouse position in lParam.
        if (message >= WM_USER && message < 0xC000) {
            ++notices[message];
            noticePoint[message] = lParam;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void Pump()
{
    // Empties the queue of this thread and returns without waiting. Timer and paint messages are
    // handed out here too, so hover cannot end while nobody pumps.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Runs the message loop until done() holds; false when it never does (the
// limit only guards against a hang, the tests assert on what happened).
template <class Done>
bool PumpUntil(Done done)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // is 0x200, or 512 ms.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 5000)
            return false;
        // Sleeps until input arrives but for 20 ms at most, so done() is also checked again when
        // no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    return true;
}

// The cursor where it stays (Wine reports a spot of an earlier move late).
void PlaceCursor(POINT at)
{
    // A failure here ends just this helper; the calling test runs on with the cursor in the wrong
    // place.
    ASSERT_TRUE(test_support::SetCursorAt(at.x, at.y)) << "the cursor does not stay at " << at.x << "," << at.y;
}

// The cursor away from every window of the test.
void CursorAway()
{
    // The host covers 100,100 to 500,300 on the screen, so this spot is outside it and its
    // buttons.
    PlaceCursor({700, 600});
}

POINT CentreOnScreen(HWND hwnd)
{
    // The result is in screen coordinates, as PlaceCursor needs. A 48 by 24 button at 30,30 in the
    // borderless host at 100,100 has its centre at 154,142.
    RECT r;
    GetWindowRect(hwnd, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Pictures of the fixtures, for comparisons.
HBITMAP LoadResourceBitmap(UINT id)
{
    // The caller owns the returned bitmap and has to delete it.
    return LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
}

void ExpectSameAsBitmap(const Surface& s, const RECT& rc, UINT id, const std::string& what)
{
    // The reference surface has the size of the tested one, so both are compared at the same
    // coordinates, and just inside rc.
    Surface expected(s.Width(), s.Height(), RGB(0, 0, 0));
    HBITMAP bmp = LoadResourceBitmap(id);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Stretches the whole fixture picture over rc. With a rectangle of 48 by 24 this is a plain
    // copy.
    StretchBlt(expected.Dc(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, kBW, kBH, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    int wrong = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            wrong += s.At(x, y) != expected.At(x, y);
    EXPECT_EQ(wrong, 0) << what << ": picture differs from bitmap " << id;
}

// Builds what Windows would pass to an owner-drawn button, so that DrawItem can be tested off
// screen. Fields not set here, such as the window handle, are zero.
DRAWITEMSTRUCT ItemFor(HDC dc, const RECT& rc, UINT state)
{
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hDC = dc;
    dis.rcItem = rc;
    return dis;
}

// One host window for the whole suite: taking a top-level window off the
// display is slow under the test display's window manager glue.
class ButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host = new CHost;
        // Being topmost keeps other ordinary windows from covering the buttons, on which
        // WindowFromPoint and the reading of screen pixels depend.
        ASSERT_TRUE(host->CreateEx(WS_EX_TOPMOST, AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                                                     GetSysColorBrush(COLOR_BTNFACE)),
                                   L"Skinned buttons", WS_POPUP | WS_VISIBLE, 100, 100, 400, 200, nullptr, nullptr));
        SetForegroundWindow(host->m_hWnd);
        Pump();
    }
    static void TearDownTestSuite()
    {
        // The window goes first, while the object that handles its messages still exists.
        host->DestroyWindow();
        delete host;
        host = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(host, nullptr);
        host->clicks.clear();
        host->notices.clear();
        host->noticePoint.clear();
        host->closeRequests = 0;
        // Moves the cursor off the buttons left by the previous test, so a new button at the same
        // place does not start out hovered.
        CursorAway();
        Pump();
    }
    // The buttons are locals of the test body and already gone; messages still queued are handled
    // now, not in the next test.
    void TearDown() override { Pump(); }

    // Buttons are owner-drawn children of the shared host: Windows asks the parent to draw them,
    // and MFC passes the request back to the button's DrawItem. The id is also the key in the
    // host's click counts.
    template <class Button>
    void Make(Button& b, UINT id, int x, int y, int w = kBW, int h = kBH)
    {
        ASSERT_TRUE(b.Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(x, y, x + w, y + h), host,
                             id));
    }

    static CHost* host;
};

CHost* ButtonTest::host = nullptr;

// --- CGraphicButton pictures --------------------------------------------------

TEST_F(ButtonTest, GraphicPictureByState)
{
    // The order is disabled, pressed, hover, normal. Disabled wins only if such a picture was
    // given; without it the hover and pressed flags decide as for an enabled button.
    struct Case {
        BOOL hover, pressed;
        UINT itemState;
        bool withDisabled;
        UINT expected;
        int w, h;
    } cases[] = {
        {FALSE, FALSE, 0, true, IDB_BUTTON_NORMAL, kBW, kBH},
        {TRUE, FALSE, 0, true, IDB_BUTTON_HOVER, kBW, kBH},
        {FALSE, TRUE, 0, true, IDB_BUTTON_PRESSED, kBW, kBH},
        {TRUE, TRUE, 0, true, IDB_BUTTON_PRESSED, kBW, kBH},  // pressed before hover
        {TRUE, TRUE, ODS_DISABLED, true, IDB_BUTTON_DISABLED, kBW, kBH},
        {FALSE, FALSE, ODS_DISABLED, false, IDB_BUTTON_NORMAL, kBW, kBH},
        {TRUE, FALSE, ODS_DISABLED, false, IDB_BUTTON_HOVER, kBW, kBH},
        {FALSE, FALSE, 0, true, IDB_BUTTON_NORMAL, 2 * kBW, 3 * kBH},  // stretched over the item
        {FALSE, TRUE, 0, true, IDB_BUTTON_PRESSED, kBW / 2, kBH},
    };
    ProbeGraphic button;
    Make(button, 1200, 10, 10);
    for (const Case& c : cases) {
        // The pictures are set anew for each case, so a disabled picture from an earlier case must
        // not linger when the id is 0.
        ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, IDB_BUTTON_PRESSED,
                                      c.withDisabled ? IDB_BUTTON_DISABLED : 0));
        button.Force(c.hover, c.pressed);
        // The item sits 5 pixels inside a surface of unusual green, so drawing beyond the item
        // would change the border, sampled at 2,2.
        Surface s(c.w + 10, c.h + 10, RGB(9, 200, 9));
        RECT rc = {5, 5, 5 + c.w, 5 + c.h};
        DRAWITEMSTRUCT dis = ItemFor(s.Dc(), rc, c.itemState);
        button.DrawItem(&dis);
        ExpectSameAsBitmap(s, rc, c.expected,
                           "hover " + std::to_string(c.hover) + " pressed " + std::to_string(c.pressed));
        EXPECT_EQ(s.At(2, 2), RGB(9, 200, 9)) << "drew outside the item";
    }
    button.Force(FALSE, FALSE);
}

// The caption's pixels: where a drawing with caption differs from one without.
struct CaptionPixels {
    // Starts inside out, so the first differing pixel sets all four sides. If no pixel differs,
    // left stays greater than right, which the test checks for.
    RECT box = {1000, 1000, -1, -1};
    std::map<COLORREF, int> colours;
};

CaptionPixels DrawCaption(ProbeGraphic& button, BOOL pressed, UINT state)
{
    CaptionPixels out;
    const RECT rc = {0, 0, 120, 30};
    Surface plain(120, 30, 0), text(120, 30, 0);
    button.Force(FALSE, pressed);
    // The drawing with an empty caption is the baseline: button picture and state are the same in
    // both, so what differs is the text.
    button.SetCaption(L"");
    DRAWITEMSTRUCT dis = ItemFor(plain.Dc(), rc, state);
    button.DrawItem(&dis);
    button.SetCaption(L"Apply");
    dis = ItemFor(text.Dc(), rc, state);
    button.DrawItem(&dis);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (plain.At(x, y) != text.At(x, y)) {
                ++out.colours[text.At(x, y)];
                out.box.left = std::min<LONG>(out.box.left, x);
                out.box.top = std::min<LONG>(out.box.top, y);
                out.box.right = std::max<LONG>(out.box.right, x + 1);
                out.box.bottom = std::max<LONG>(out.box.bottom, y + 1);
            }
    // Clears the forced flag so the live button does not stay pressed after the measurement.
    button.Force(FALSE, FALSE);
    return out;
}

TEST_F(ButtonTest, GraphicCaptionColourAndOffset)
{
    ProbeGraphic withDisabled, withoutDisabled;
    Make(withDisabled, 1201, 10, 10);
    Make(withoutDisabled, 1202, 70, 10);
    ASSERT_TRUE(withDisabled.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, IDB_BUTTON_PRESSED, IDB_BUTTON_DISABLED));
    ASSERT_TRUE(withoutDisabled.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, IDB_BUTTON_PRESSED));

    // The second colour must not occur at all, which shows that the caption was drawn in one
    // colour and not in both.
    struct Case {
        ProbeGraphic* button;
        UINT state;
        COLORREF colour;
        COLORREF absent;
    } cases[] = {
        {&withDisabled, 0, RGB(255, 255, 255), RGB(0xA0, 0xA0, 0xA0)},
        {&withDisabled, ODS_DISABLED, RGB(0xA0, 0xA0, 0xA0), RGB(255, 255, 255)},
        // Without a disabled picture a disabled button keeps the white caption.
        {&withoutDisabled, ODS_DISABLED, RGB(255, 255, 255), RGB(0xA0, 0xA0, 0xA0)},
    };
    for (const Case& c : cases) {
        CaptionPixels px = DrawCaption(*c.button, FALSE, c.state);
        EXPECT_GT(px.colours[c.colour], 5) << "state " << c.state;
        // Uses count() because operator[] would add the missing colour to the map with a count of
        // 0.
        EXPECT_EQ(px.colours.count(c.absent), 0u) << "state " << c.state;
    }
    // Centred, and one pixel right and down while pressed.
    CaptionPixels up = DrawCaption(withoutDisabled, FALSE, 0);
    CaptionPixels down = DrawCaption(withoutDisabled, TRUE, 0);
    ASSERT_LT(up.box.left, up.box.right);
    // The middle of the 120 by 30 item is 60,15. The tolerance allows for letters whose ink does
    // not fill their text box evenly.
    EXPECT_NEAR((up.box.left + up.box.right) / 2.0, 60, 2);
    EXPECT_NEAR((up.box.top + up.box.bottom) / 2.0, 15, 3);
    // All four sides move by exactly one, so the pressed caption is shifted without changing size
    // or being cut off.
    EXPECT_EQ(down.box.left, up.box.left + 1);
    EXPECT_EQ(down.box.top, up.box.top + 1);
    EXPECT_EQ(down.box.right, up.box.right + 1);
    EXPECT_EQ(down.box.bottom, up.box.bottom + 1);
}

TEST_F(ButtonTest, SetBitmapsResults)
{
    const UINT missing = 4321;
    struct Case {
        // An id of 0 means that no such picture is wanted and is no error; an id that cannot be
        // loaded makes the call fail. normalKept tells whether the normal picture is held
        // afterwards: with a missing normal id it is gone, although the case before had loaded
        // one.
        UINT normal, hover, pressed, disabled, mask;
        BOOL expected;
        bool normalKept;
    } cases[] = {
        {IDB_BUTTON_NORMAL, 0, 0, 0, 0, TRUE, true},
        {IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, IDB_BUTTON_PRESSED, IDB_BUTTON_DISABLED, IDB_BUTTON_MASK, TRUE, true},
        {missing, IDB_BUTTON_HOVER, 0, 0, 0, FALSE, false},
        {IDB_BUTTON_NORMAL, missing, 0, 0, 0, FALSE, true},
        {IDB_BUTTON_NORMAL, 0, 0, missing, 0, FALSE, true},
        {IDB_BUTTON_NORMAL, 0, 0, 0, missing, FALSE, true},
    };
    ProbeGraphic button;
    Make(button, 1203, 10, 10);
    for (const Case& c : cases) {
        EXPECT_EQ(button.SetBitmaps(c.normal, c.hover, c.pressed, c.disabled, c.mask), c.expected)
            << c.normal << " " << c.hover << " " << c.disabled << " " << c.mask;
        EXPECT_EQ(button.Normal() != nullptr, c.normalKept);
    }
    // A mask needs the window to cut.
    ProbeGraphic windowless;
    EXPECT_FALSE(windowless.SetBitmaps(IDB_BUTTON_NORMAL, 0, 0, 0, IDB_BUTTON_MASK));
    EXPECT_TRUE(windowless.SetBitmaps(IDB_BUTTON_NORMAL));
}

TEST_F(ButtonTest, MaskCutsTheWhiteCorners)
{
    ProbeGraphic button;
    Make(button, 1204, 20, 20);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, 0, 0, IDB_BUTTON_MASK));
    Pump();

    // GetWindowRgn copies into an existing region, so one has to be created first; the copy
    // belongs to the test.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(button.m_hWnd, shape), COMPLEXREGION);
    HBITMAP mask = LoadResourceBitmap(IDB_BUTTON_MASK);
    HRGN expected = BitmapToRegion(mask);
    EXPECT_TRUE(EqualRgn(shape, expected));
    for (POINT corner : {POINT{0, 0}, POINT{kBW - 1, 0}, POINT{0, kBH - 1}, POINT{kBW - 1, kBH - 1}})
        EXPECT_FALSE(PtInRegion(shape, corner.x, corner.y)) << corner.x << "," << corner.y;
    EXPECT_TRUE(PtInRegion(shape, kBW / 2, kBH / 2));
    EXPECT_TRUE(PtInRegion(shape, 0, kBH / 2));

    // On screen the corner belongs to the host, the middle to the button.
    POINT corner = {0, 0}, middle = {kBW / 2, kBH / 2};
    ClientToScreen(button.m_hWnd, &corner);
    ClientToScreen(button.m_hWnd, &middle);
    // A window region also limits hit testing: a point in the cut corner falls through to the host
    // behind.
    EXPECT_EQ(WindowFromPoint(corner), host->m_hWnd);
    EXPECT_EQ(WindowFromPoint(middle), button.m_hWnd);

    // A new set releases the mask held before, and a set without a mask
    // gives the button its whole rectangle back.
    HBITMAP oldMask = button.Mask();
    // The handle is kept from before the next SetBitmaps call. GetObjectType gives 0 for a handle
    // that no longer names a GDI object, which shows the release.
    ASSERT_NE(oldMask, nullptr);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, 0, 0, 0, IDB_BUTTON_MASK));
    EXPECT_EQ(GetObjectType(oldMask), 0u) << "the earlier mask is still alive";
    oldMask = button.Mask();
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL));
    EXPECT_EQ(GetObjectType(oldMask), 0u);
    // GetWindowRgn answers ERROR for a window without a region, so the old shape was removed and
    // not merely replaced by a full rectangle.
    EXPECT_EQ(GetWindowRgn(button.m_hWnd, shape), ERROR);
    EXPECT_EQ(WindowFromPoint(corner), button.m_hWnd);

    DeleteObject(expected);
    DeleteObject(mask);
    DeleteObject(shape);
}

// --- CPngButton pictures ------------------------------------------------------

TEST_F(ButtonTest, PngPictureByState)
{
    // The cases hold pointers into these strings, so the strings must outlive the table.
    const std::wstring normal = FixturePath(L"button_normal.png"), hover = FixturePath(L"button_hover.png"),
                       pressed = FixturePath(L"button_pressed.png"), disabled = FixturePath(L"button_disabled.png");
    // A null path means no such picture. Without hover or pressed pictures those states draw
    // nothing, while a disabled button without its own picture falls back to the normal one.
    struct Case {
        const wchar_t *hover, *pressed, *disabled;
        BOOL isHover, isPressed;
        UINT itemState;
        const std::wstring* expected;  // null: nothing drawn
    } cases[] = {
        {hover.c_str(), pressed.c_str(), disabled.c_str(), FALSE, FALSE, 0, &normal},
        {hover.c_str(), pressed.c_str(), disabled.c_str(), TRUE, FALSE, 0, &hover},
        {hover.c_str(), pressed.c_str(), disabled.c_str(), TRUE, TRUE, 0, &pressed},
        {hover.c_str(), pressed.c_str(), disabled.c_str(), TRUE, TRUE, ODS_DISABLED, &disabled},
        {hover.c_str(), nullptr, nullptr, FALSE, TRUE, 0, nullptr},        // no pressed image: nothing
        {nullptr, nullptr, nullptr, TRUE, FALSE, 0, nullptr},              // no hover image: nothing
        {hover.c_str(), nullptr, nullptr, FALSE, FALSE, ODS_DISABLED, &normal},
    };
    ProbePng button;
    Make(button, 0x515, 10, 10);
    const COLORREF bg = RGB(30, 120, 60);
    for (const Case& c : cases) {
        ASSERT_TRUE(button.LoadImages(normal.c_str(), c.hover, c.pressed, c.disabled));
        button.Force(c.isHover, c.isPressed);
        // Both surfaces start with the same background, so blended edges come out equal, and a
        // case that draws nothing must leave the background untouched.
        Surface s(kBW + 8, kBH + 8, bg), expected(kBW + 8, kBH + 8, bg);
        RECT rc = {4, 4, 4 + kBW, 4 + kBH};
        DRAWITEMSTRUCT dis = ItemFor(s.Dc(), rc, c.itemState);
        button.DrawItem(&dis);
        if (c.expected) {
            PngImage* image = LoadPngImage(c.expected->c_str());
            ASSERT_NE(image, nullptr);
            DrawPngImage(expected.Dc(), 4, 4, kBW, kBH, image, 0, 0);
            FreePngImage(image);
        }
        int wrong = 0;
        // Compares the 4-pixel margin too, so drawing outside the item counts as an error.
        for (int y = 0; y < kBH + 8; ++y)
            for (int x = 0; x < kBW + 8; ++x)
                wrong += s.At(x, y) != expected.At(x, y);
        EXPECT_EQ(wrong, 0) << "hover " << c.isHover << " pressed " << c.isPressed << " state " << c.itemState;
    }
    button.Force(FALSE, FALSE);
}

TEST_F(ButtonTest, LoadImagesResults)
{
    const std::wstring normal = FixturePath(L"button_normal.png"), hover = FixturePath(L"button_hover.png");
    const std::wstring missing = FixturePath(L"no_such_button.png"), rgb = FixturePath(L"rgb8.png");
    struct Case {
        const wchar_t *normal, *hover, *pressed;
        BOOL expected;
        bool drawsNormal;
    } cases[] = {
        {normal.c_str(), hover.c_str(), nullptr, TRUE, true},
        {normal.c_str(), L"", nullptr, TRUE, true},               // empty means absent
        {normal.c_str(), missing.c_str(), nullptr, FALSE, true},  // what loaded is kept
        {normal.c_str(), hover.c_str(), rgb.c_str(), FALSE, true},
        {missing.c_str(), hover.c_str(), nullptr, FALSE, false},  // nothing else is loaded
        {nullptr, hover.c_str(), nullptr, FALSE, false},
    };
    ProbePng button;
    Make(button, 0x516, 10, 10);
    for (const Case& c : cases) {
        EXPECT_EQ(button.LoadImages(c.normal, c.hover, c.pressed), c.expected);
        Surface s(kBW, kBH, RGB(1, 2, 3));
        RECT rc = {0, 0, kBW, kBH};
        DRAWITEMSTRUCT dis = ItemFor(s.Dc(), rc, 0);
        button.Force(FALSE, FALSE);
        button.DrawItem(&dis);
        // The surface colour is one that the picture does not have in its middle, so a changed
        // centre pixel means something was drawn.
        EXPECT_EQ(s.At(kBW / 2, kBH / 2) != RGB(1, 2, 3), c.drawsNormal);
        // With no normal image the hover image was not tried either.
        button.Force(TRUE, FALSE);
        Surface h(kBW, kBH, RGB(1, 2, 3));
        dis.hDC = h.Dc();
        button.DrawItem(&dis);
        // The case before the first missing normal image did load a hover image. An untouched
        // surface here thus also shows that the older hover picture was dropped.
        if (!c.drawsNormal) {
            EXPECT_EQ(h.At(kBW / 2, kBH / 2), RGB(1, 2, 3));
        }
    }
    button.Force(FALSE, FALSE);
}

// --- live behaviour on the display ------------------------------------------

TEST_F(ButtonTest, PaintedOnScreenThroughTheParent)
{
    ProbeGraphic button;
    Make(button, 1205, 30, 30);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER));
    // Invalidate marks the button for painting and UpdateWindow carries it out at once, through
    // the parent's draw request.
    button.Invalidate();
    button.UpdateWindow();
    Pump();
    HBITMAP normal = LoadResourceBitmap(IDB_BUTTON_NORMAL);
    HBITMAP hover = LoadResourceBitmap(IDB_BUTTON_HOVER);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, normal);
    const COLORREF normalMid = GetPixel(mem, kBW / 2, kBH / 2);
    SelectObject(mem, hover);
    const COLORREF hoverMid = GetPixel(mem, kBW / 2, kBH / 2);
    SelectObject(mem, old);
    DeleteDC(mem);
    // If both pictures had the same middle, the check for the hover look could not fail.
    ASSERT_NE(normalMid, hoverMid);

    HDC dc = GetDC(button.m_hWnd);
    EXPECT_EQ(GetPixel(dc, kBW / 2, kBH / 2), normalMid);
    POINT mid = CentreOnScreen(button.m_hWnd);
    // The real cursor has to be over the button as well as the sent message: the timer looks at
    // the cursor and would end the hover otherwise.
    PlaceCursor(mid);
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(kBW / 2, kBH / 2));
    // The hover change leaves the button to be repainted; this does it before the pixel is read.
    button.UpdateWindow();
    EXPECT_TRUE(button.Hover());
    EXPECT_EQ(GetPixel(dc, kBW / 2, kBH / 2), hoverMid);
    ReleaseDC(button.m_hWnd, dc);
    CursorAway();
    DeleteObject(normal);
    DeleteObject(hover);
}

// Hover ends at the first timer tick after the cursor has left, without any
// further mouse message to the button.
template <class Button>
void HoverEndsAtTheNextTick(Button& button, CHost& host)
{
    POINT mid = CentreOnScreen(button.m_hWnd);
    PlaceCursor(mid);
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(button.Hover());
    ASSERT_NE(button.Timer(), 0u);
    // Ticks while the cursor stays keep the hover look.
    const int first = button.ticks;
    // Two more ticks are needed to show that a tick alone does not end the hover while the cursor
    // stays.
    ASSERT_TRUE(PumpUntil([&] { return button.ticks >= first + 2; }));
    EXPECT_TRUE(button.Hover());

    // Leave to a spot of the host window, then to no window of ours.
    for (POINT away : {POINT{105, 190}, POINT{700, 600}}) {
        // Every round needs a fresh hover, because the round before ended it and stopped the
        // timer.
        PlaceCursor(mid);
        button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        ASSERT_TRUE(button.Hover());
        // A late report of an earlier move can put the cursor back over the
        // button on a loaded machine; only a tick that found it away counts.
        bool wasAway = false;
        for (int attempt = 0; attempt < 5 && !wasAway; ++attempt) {
            PlaceCursor(away);
            // Taken after the cursor has moved, so the tick waited for is one handled with the
            // cursor already sent away.
            const int before = button.ticks;
            ASSERT_TRUE(PumpUntil([&] { return button.ticks > before; })) << "no timer tick";
            wasAway = button.tickCursor.x == away.x && button.tickCursor.y == away.y;
        }
        ASSERT_TRUE(wasAway) << "the cursor did not stay away";
        EXPECT_FALSE(button.Hover()) << "still hovering one tick after leaving to " << away.x << "," << away.y;
        // Timer and hover end together; an idle button keeps no timer running.
        EXPECT_EQ(button.Timer(), 0u);
    }
    (void)host;
}

TEST_F(ButtonTest, GraphicHoverEndsWithinOneTick)
{
    Probe<CGraphicButton> button;
    Make(button, 1206, 30, 30);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER));
    HoverEndsAtTheNextTick(button, *host);
}

TEST_F(ButtonTest, PngHoverEndsWithinOneTick)
{
    ProbePng button;
    Make(button, 0x517, 30, 30);
    ASSERT_TRUE(button.LoadImages(FixturePath(L"button_normal.png").c_str(), FixturePath(L"button_hover.png").c_str()));
    HoverEndsAtTheNextTick(button, *host);
}

TEST_F(ButtonTest, PngHoverNoticeOncePerEntry)
{
    ProbePng button, lowId;
    Make(button, 0x515, 30, 30);
    Make(lowId, WM_CLOSE, 120, 30);  // an id that is also a system message number
    ASSERT_TRUE(button.LoadImages(FixturePath(L"button_normal.png").c_str()));
    ASSERT_TRUE(lowId.LoadImages(FixturePath(L"button_normal.png").c_str()));

    for (int entry = 1; entry <= 3; ++entry) {
        POINT mid = CentreOnScreen(button.m_hWnd);
        PlaceCursor(mid);
        // Four moves at x = 7 to 10 must give one notice. The stored point of 7,9 confirms that
        // none of the later moves sent another.
        for (int move = 0; move < 4; ++move)
            button.SendMessage(WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(7 + move, 9));
        Pump();
        EXPECT_EQ(host->notices[0x515], entry);
        EXPECT_EQ(host->noticePoint[0x515], MAKELPARAM(7, 9)) << "the point of the entering move";
        CursorAway();
        const int before = button.ticks;
        // The hover must be over before the next entry, or the next move would count as part of
        // the same stay.
        ASSERT_TRUE(PumpUntil([&] { return button.ticks > before && !button.Hover(); }));
    }

    POINT low = CentreOnScreen(lowId.m_hWnd);
    PlaceCursor(low);
    lowId.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    Pump();
    EXPECT_TRUE(lowId.Hover());
    // This id is below WM_USER. The button hovers as usual, but its id must not reach the host as
    // a message, where it would be a request to close.
    EXPECT_EQ(host->closeRequests, 0);
    EXPECT_TRUE(IsWindow(host->m_hWnd));
    EXPECT_EQ(host->notices.count(WM_CLOSE), 0u);
    CursorAway();
}

// Down, up, double click, up: two pressed cycles and two clicks.
template <class Button>
void DoubleClickGivesTwoClicks(Button& button, CHost& host, UINT id)
{
    POINT mid = CentreOnScreen(button.m_hWnd);
    PlaceCursor(mid);
    const LPARAM at = MAKELPARAM(kBW / 2, kBH / 2);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_TRUE(button.Pressed());
    button.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_FALSE(button.Pressed());
    // Windows sends the second press of a fast pair as WM_LBUTTONDBLCLK in place of
    // WM_LBUTTONDOWN, so a button that ignored it would miss every other quick click.
    button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_TRUE(button.Pressed());
    button.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_FALSE(button.Pressed());
    Pump();
    EXPECT_EQ(button.pressCycles, 2);
    EXPECT_EQ(host.clicks[id], 2);
    CursorAway();
}

TEST_F(ButtonTest, GraphicDoubleClickIsTwoClicks)
{
    Probe<CGraphicButton> button;
    Make(button, 1207, 30, 30);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, IDB_BUTTON_PRESSED));
    DoubleClickGivesTwoClicks(button, *host, 1207);
}

TEST_F(ButtonTest, PngDoubleClickIsTwoClicks)
{
    ProbePng button;
    Make(button, 0x518, 30, 30);
    ASSERT_TRUE(button.LoadImages(FixturePath(L"button_normal.png").c_str()));
    DoubleClickGivesTwoClicks(button, *host, 0x518);
}

TEST_F(ButtonTest, DestroyWindowStopsTheTimerAndReleasesPictures)
{
    ProbeGraphic button;
    Make(button, 1208, 30, 30);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_HOVER, 0, 0, IDB_BUTTON_MASK));
    POINT mid = CentreOnScreen(button.m_hWnd);
    PlaceCursor(mid);
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_NE(button.Timer(), 0u);
    // The handles are saved first, because the button's own members cannot be relied on after the
    // window is destroyed.
    HBITMAP normal = button.Normal(), mask = button.Mask();
    HWND hwnd = button.m_hWnd;
    EXPECT_TRUE(button.DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    // The timer was running a moment ago, so 0 here shows that destroying the window in mid-hover
    // also ended it.
    EXPECT_EQ(button.Timer(), 0u);
    EXPECT_EQ(GetObjectType(normal), 0u);
    EXPECT_EQ(GetObjectType(mask), 0u);
    CursorAway();
}

}  // namespace
