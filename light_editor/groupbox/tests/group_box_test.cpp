// The skinned group box in a tool window: its picture against the window's
// skin (also when nested in another box), its frames, and the commands of the
// controls inside it reaching the window once.
#include "light_editor/group_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

namespace {

// Skin pictures whose every pixel says where it lies, so a wrong source
// offset shows as a wrong colour.
COLORREF HeadAt(int x, int y) { return RGB(x & 0xFF, y, 0x10 + (x >> 8)); }
COLORREF BodyAt(int x) { return RGB(x & 0xFF, 0xC8, 0x40 + (x >> 8)); }
COLORREF TailAt(int x, int y) { return RGB(x & 0xFF, y, 0x90 + (x >> 8)); }

// A 32-bit top-down DIB section selected into a memory context.
class Dib {
public:
    Dib(int w, int h) : w_(w), h_(h) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
        bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bmp_);
    }
    ~Dib() {
        if (dc_) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bmp_) DeleteObject(bmp_);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    HDC Dc() const { return dc_; }
    void Set(int x, int y, COLORREF c) { bits_[y * w_ + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
    COLORREF At(int x, int y) const {
        GdiFlush();
        uint32_t v = bits_[y * w_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    void Fill(COLORREF c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) Set(x, y, c);
    }
    // Hands the bitmap over (deselected) to a caller that keeps it.
    HBITMAP Release() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        dc_ = nullptr;
        HBITMAP b = bmp_;
        bmp_ = nullptr;
        return b;
    }

private:
    int w_, h_;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

HBITMAP MakeSkin(int w, int h, COLORREF (*at)(int, int)) {
    Dib d(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d.Set(x, y, at(x, y));
    return d.Release();
}

// The tool window: counts every command that reaches it by id and code.
class CToolWindow : public CWnd {
public:
    std::map<std::pair<UINT, UINT>, int> commands;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) {
            ++commands[{LOWORD(wParam), HIWORD(wParam)}];
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class GroupBoxTest : public testing::Test {
protected:
    CToolWindow window;
    FrameSkin skin;

    void SetUp() override {
        skin.head = MakeSkin(532, 113, HeadAt);
        skin.body = MakeSkin(532, 1, [](int x, int) { return BodyAt(x); });
        skin.tail = MakeSkin(532, 91, TailAt);
        // Placed off the display's origin, so screen and window coordinates differ.
        ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), L"tool", WS_POPUP, 37, 21, 532, 600, nullptr, nullptr));
        SetFrameSkin(window.m_hWnd, skin);
    }
    void TearDown() override {
        if (window.m_hWnd) {
            RemoveFrameSkin(window.m_hWnd);
            window.DestroyWindow();
        }
        DeleteObject(skin.head);
        DeleteObject(skin.body);
        DeleteObject(skin.tail);
    }
};

COLORREF SkinAt(int x, int y) {
    if (y < 113) return HeadAt(x, y);
    if (y < 508) return BodyAt(x);
    return TailAt(x, y - 508);
}

// Pixels of the box's picture off the frames that differ from the window's
// skin at the same window position.
int Mismatches(C3DGroupBox& box, CWnd& window, int* checked) {
    CRect r;
    box.GetWindowRect(&r);
    window.ScreenToClient(&r);
    Dib pic(r.Width(), r.Height());
    pic.Fill(RGB(1, 2, 3));
    box.DrawBackground(CDC::FromHandle(pic.Dc()));
    int wrong = 0;
    *checked = 0;
    // Inside the frames and their rounded corners.
    for (int y = 7; y < r.Height() - 8; ++y)
        for (int x = 7; x < r.Width() - 8; ++x) {
            ++*checked;
            if (pic.At(x, y) != SkinAt(r.left + x, r.top + y)) ++wrong;
        }
    return wrong;
}

TEST_F(GroupBoxTest, ShowsTheSkinUnderItselfAlsoWhenNested) {
    // The editor's item page and its step page inside it; a box over the tail.
    C3DGroupBox page, inner, low;
    ASSERT_TRUE(page.CreateBox(CRect(45, 105, 480, 405), &window, 0));
    ASSERT_TRUE(inner.CreateBox(CRect(10, 40, 420, 230), &page, 0));
    ASSERT_TRUE(low.CreateBox(CRect(30, 470, 500, 590), &window, 0));
    struct Case {
        const char* name;
        C3DGroupBox* box;
    } cases[] = {{"page", &page}, {"nested", &inner}, {"over the tail", &low}};
    for (const Case& c : cases) {
        int checked = 0;
        EXPECT_EQ(0, Mismatches(*c.box, window, &checked)) << c.name;
        EXPECT_GT(checked, 10000) << c.name;
    }
}

TEST_F(GroupBoxTest, DrawsTwoRoundedFrames) {
    C3DGroupBox box;
    ASSERT_TRUE(box.CreateBox(CRect(45, 105, 480, 405), &window, 0));
    const int w = 435, h = 300;
    Dib pic(w, h);
    box.DrawBackground(CDC::FromHandle(pic.Dc()));
    // Along the left and top edges: the dark inner frame outside, the light
    // one inside it, then the skin.
    EXPECT_EQ(C3DGroupBox::kInnerFrame, pic.At(1, h / 2));
    EXPECT_EQ(C3DGroupBox::kOuterFrame, pic.At(4, h / 2));
    EXPECT_EQ(SkinAt(45 + 6, 105 + h / 2), pic.At(6, h / 2));
    EXPECT_EQ(C3DGroupBox::kInnerFrame, pic.At(w / 2, 1));
    EXPECT_EQ(C3DGroupBox::kOuterFrame, pic.At(w / 2, 4));
    // Right and bottom: the light frame ends two pixels in, the dark one at
    // its inner side; the skin shows in the last column.
    EXPECT_EQ(C3DGroupBox::kOuterFrame, pic.At(w - 3, h / 2));
    EXPECT_EQ(C3DGroupBox::kInnerFrame, pic.At(w - 5, h / 2));
    EXPECT_EQ(SkinAt(45 + w - 1, 105 + h / 2), pic.At(w - 1, h / 2));
    EXPECT_EQ(C3DGroupBox::kOuterFrame, pic.At(w / 2, h - 3));
    // Rounded: the corner pixel keeps the skin.
    EXPECT_EQ(SkinAt(45, 105), pic.At(0, 0));
}

TEST_F(GroupBoxTest, DrawsNothingWithoutASkin) {
    RemoveFrameSkin(window.m_hWnd);
    C3DGroupBox box;
    ASSERT_TRUE(box.CreateBox(CRect(45, 105, 145, 205), &window, 0));
    Dib pic(100, 100);
    pic.Fill(RGB(1, 2, 3));
    box.DrawBackground(CDC::FromHandle(pic.Dc()));
    EXPECT_EQ(RGB(1, 2, 3), pic.At(1, 50));
    EXPECT_EQ(RGB(1, 2, 3), pic.At(50, 50));
}

TEST_F(GroupBoxTest, CommandsFromTwoBoxesDeepReachTheWindowOnce) {
    C3DGroupBox outer, inner;
    ASSERT_TRUE(outer.CreateBox(CRect(45, 105, 480, 405), &window, 0));
    ASSERT_TRUE(inner.CreateBox(CRect(10, 40, 420, 230), &outer, 0));
    CButton button;
    ASSERT_TRUE(button.Create(L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &inner, 1286));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(5, 40, 200, 200), &inner, 1284));
    combo.AddString(L"A");
    combo.AddString(L"B");
    combo.SetCurSel(0);

    button.SendMessage(BM_CLICK);
    EXPECT_EQ(1, (window.commands[{1286, BN_CLICKED}]));
    // The user moves the selection with the keyboard.
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(1, combo.GetCurSel());
    EXPECT_EQ(1, (window.commands[{1284, CBN_SELCHANGE}]));

    // Clicks, selection changes and the end of a drop-down list's selection
    // go on, others stay inside the box.
    struct Case {
        UINT code;
        int reaching;
    } cases[] = {{BN_CLICKED, 1},  {CBN_SELCHANGE, 1},    {CBN_CLOSEUP, 1}, {CBN_SELENDOK, 1},
                 {CBN_SELENDCANCEL, 1}, {CBN_DBLCLK, 0}, {CBN_DROPDOWN, 0}, {LBN_KILLFOCUS, 0}, {0x100, 0}};
    for (const Case& c : cases) {
        window.commands.clear();
        inner.SendMessage(WM_COMMAND, MAKEWPARAM(1400, c.code), reinterpret_cast<LPARAM>(button.m_hWnd));
        EXPECT_EQ(c.reaching, (window.commands[{1400, c.code}])) << "code " << c.code;
    }
}

}  // namespace
