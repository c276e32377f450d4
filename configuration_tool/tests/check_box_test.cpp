// The configuration window's check box drawn into a memory bitmap: the
// pixels of its square for each state, over the skin its window publishes,
// and its label. Also where the panel's folder is found from the tool's.
#include <gtest/gtest.h>

#include <vector>

#include "configuration_tool/check_box.h"
#include "configuration_tool/tool_state.h"
#include "light_editor/group_box.h"

namespace {

// Three different bytes, so swapped colour channels would show.
const COLORREF kSkin = RGB(0x12, 0x34, 0x56);
const int kWidth = 200;
const int kHeight = 30;  // the square's top is then row 8

// Names a colour by its role. Colour turns it into the box's actual value at the time of the
// check, so the table holds for whatever system colours are set.
enum class Ink { Skin, Face, Shadow, Highlight, Dark, Middle, Black };

struct Pixel {
    int x, y;
    Ink ink;
};

// One drawing: the box's state, the style bits added to the basic ones, the item state passed in,
// and the sample pixels expected afterwards.
struct Case {
    const char* what;
    BOOL checked;
    BOOL pressed;
    DWORD style;
    UINT state;
    std::vector<Pixel> pixels;
};

// Gives each test a host window with a published skin, a check box as its child, and a bitmap to
// draw into and read back pixel by pixel.
class CheckBoxPixels : public testing::Test {
protected:
    HWND host = nullptr;
    HBITMAP body = nullptr;
    CCheckBox box;
    HDC mem = nullptr;
    HBITMAP dib = nullptr;
    DWORD* bits = nullptr;

    void SetUp() override {
        host = CreateWindowExW(0, L"Static", L"host", WS_POPUP, 100, 100, 532, 296, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        // A 32-bit bitmap pixel holds red in the higher byte and blue in the lowest, the reverse
        // of COLORREF, so the skin goes in as 0x123456. At undoes the same swap when it reads.
        std::vector<DWORD> row(532, (GetRValue(kSkin) << 16) | (GetGValue(kSkin) << 8) | GetBValue(kSkin));
        body = CreateBitmap(532, 1, 1, 32, row.data());
        FrameSkin skin;
        skin.body = body;
        SetFrameSkin(host, skin);
        CWnd* parent = CWnd::FromHandle(host);
        ASSERT_TRUE(box.Create(L"Launch", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(60, 130, 60 + kWidth, 130 + kHeight),
                               parent, 1331));
        HDC screen = GetDC(nullptr);
        mem = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        BITMAPINFO bi = {};
        // The negative height puts the top row first in memory, so At can index by y without
        // flipping it.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB};
        dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        ASSERT_NE(dib, nullptr);
        SelectObject(mem, dib);
    }

    // Also runs when an ASSERT stopped SetUp halfway, so each handle is checked first. The memory
    // DC goes before its bitmap, because a bitmap cannot be deleted while it is selected into a
    // DC.
    void TearDown() override {
        if (box.m_hWnd) box.DestroyWindow();
        if (host) {
            RemoveFrameSkin(host);
            DestroyWindow(host);
        }
        if (mem) DeleteDC(mem);
        if (dib) DeleteObject(dib);
        if (body) DeleteObject(body);
    }

    COLORREF At(int x, int y) const {
        // Rows of 32-bit pixels need no padding, so one row is exactly kWidth entries.
        DWORD p = bits[y * kWidth + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    COLORREF Colour(Ink ink) const {
        switch (ink) {
        case Ink::Skin: return kSkin;
        case Ink::Face: return box.m_crFace;
        case Ink::Shadow: return box.m_crShadow;
        case Ink::Highlight: return box.m_crHighlight;
        case Ink::Dark: return box.m_crDarkShadow;
        case Ink::Middle: return box.m_crMiddle;
        case Ink::Black: return RGB(0, 0, 0);
        }
        return 0;
    }
};

TEST_F(CheckBoxPixels, SystemColoursAndTheirMiddle) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), box.m_crFace);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), box.m_crShadow);
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), box.m_crHighlight);
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), box.m_crDarkShadow);
    // The shift rounds down where a division would round towards zero: from 5 to 2 it gives 5 +
    // (-3 >> 1) = 3, while -3 / 2 would give 4.
    auto half = [](int f, int s) { return f + ((s - f) >> 1); };
    COLORREF face = box.m_crFace, shadow = box.m_crShadow;
    EXPECT_EQ(RGB(half(GetRValue(face), GetRValue(shadow)), half(GetGValue(face), GetGValue(shadow)),
                  half(GetBValue(face), GetBValue(shadow))),
              box.m_crMiddle);
    // The table below tells the colours apart only when they differ.
    std::vector<COLORREF> all = {kSkin, box.m_crFace, box.m_crShadow, box.m_crHighlight, box.m_crDarkShadow,
                                 box.m_crMiddle, RGB(0, 0, 0)};
    // Compares each pair once. Two equal system colours fail here, since the pixel table could
    // then pass with the wrong one drawn.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
}

// All cases are drawn into the same bitmap without clearing it, so a drawing must also paint over
// what the last one left. For example, (5, 17) is shadow in the checked and pressed case and must
// be skin again in the checked and disabled one that follows.
TEST_F(CheckBoxPixels, SquareForEachState) {
    EXPECT_EQ(8, box.SquareRect().top);
    // Coordinates are bitmap pixels. The square covers columns 0 to 13 and rows 8 to 21, so (15,
    // 15) and (5, 2) lie outside it on bare skin. Inside the outline, highlight runs along the top
    // and left and the middle colour along the bottom and right; pressing swaps the two, and the
    // flat style leaves skin in their place.
    const Case cases[] = {
        {"unchecked",
         FALSE, FALSE, 0, 0,
         {{0, 8, Ink::Dark}, {13, 21, Ink::Dark}, {0, 15, Ink::Dark}, {1, 9, Ink::Highlight}, {5, 9, Ink::Highlight},
          {1, 15, Ink::Highlight}, {12, 15, Ink::Middle}, {6, 20, Ink::Middle}, {12, 9, Ink::Face},
          {1, 20, Ink::Face}, {6, 14, Ink::Skin}, {15, 15, Ink::Skin}, {5, 2, Ink::Skin}}},
        {"pressed",
         FALSE, TRUE, 0, 0,
         {{0, 8, Ink::Dark}, {1, 9, Ink::Middle}, {1, 15, Ink::Middle}, {12, 15, Ink::Highlight},
          {6, 20, Ink::Highlight}, {12, 9, Ink::Face}, {6, 14, Ink::Skin}}},
        {"disabled",
         FALSE, FALSE, 0, ODS_DISABLED,
         {{0, 8, Ink::Shadow}, {13, 21, Ink::Shadow}, {1, 9, Ink::Highlight}, {12, 15, Ink::Middle}}},
        {"flat",
         FALSE, FALSE, BS_FLAT, 0,
         {{0, 8, Ink::Dark}, {1, 9, Ink::Skin}, {12, 15, Ink::Skin}, {12, 9, Ink::Skin}, {1, 20, Ink::Skin}}},
        {"checked",
         TRUE, FALSE, 0, 0,
         {{2, 13, Ink::Black}, {5, 16, Ink::Black}, {12, 9, Ink::Black}, {3, 13, Ink::Black}, {7, 13, Ink::Black},
          {5, 17, Ink::Shadow}, {10, 12, Ink::Shadow}, {10, 13, Ink::Shadow}, {3, 15, Ink::Middle},
          {7, 16, Ink::Middle}, {12, 10, Ink::Face}, {13, 10, Ink::Middle}, {12, 11, Ink::Middle},
          {9, 17, Ink::Skin}, {1, 9, Ink::Highlight}}},
        {"checked and pressed",
         TRUE, TRUE, 0, 0,
         {{1, 9, Ink::Middle}, {2, 13, Ink::Black}, {5, 17, Ink::Shadow}, {12, 10, Ink::Face}}},
        {"checked and disabled",
         TRUE, FALSE, 0, ODS_DISABLED,
         {{0, 8, Ink::Shadow}, {2, 13, Ink::Shadow}, {7, 13, Ink::Shadow}, {5, 17, Ink::Skin}, {3, 15, Ink::Skin},
          {12, 10, Ink::Middle}, {13, 10, Ink::Shadow}}},
        {"checked and flat",
         TRUE, FALSE, BS_FLAT, 0,
         {{0, 8, Ink::Dark}, {2, 13, Ink::Black}, {5, 17, Ink::Skin}, {12, 10, Ink::Skin}, {13, 10, Ink::Dark},
          {1, 9, Ink::Skin}}},
    };
    for (const Case& c : cases) {
        // The state is set straight on the members, so no mouse input or window message is needed.
        box.m_bChecked = c.checked;
        box.m_bPressed = c.pressed;
        box.DrawCheckBox(CDC::FromHandle(mem), WS_CHILD | BS_OWNERDRAW | c.style, c.state);
        // GDI may still hold drawing calls in a batch, and reading the bits directly does not
        // flush them.
        GdiFlush();
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(Colour(p.ink), At(p.x, p.y)) << c.what << " at (" << p.x << ", " << p.y << ")";
    }
}

// Only pixels of exactly the text colour are counted; smoothed edges blended with the skin are
// passed over.
TEST_F(CheckBoxPixels, LabelInLightTextOverTheSkin) {
    box.DrawCheckBox(CDC::FromHandle(mem), WS_CHILD | BS_OWNERDRAW, 0);
    GdiFlush();
    // With no light pixel at all left stays at kWidth and would pass the position check, which is
    // why the count is checked too.
    int light = 0, left = kWidth;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(x, y) == RGB(0xFA, 0xFA, 0xFA)) {
                ++light;
                if (x < left) left = x;
            }
    EXPECT_GT(light, 20) << "no label";
    // The square ends at column 13, so this asks for at least four free columns, 14 to 17, before
    // the text.
    EXPECT_GE(left, 18) << "the label starts right of the square";
}

TEST(PanelFolder, ParentOfTheToolFolder) {
    struct Case {
        const wchar_t* tool;
        const wchar_t* panel;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Korvane\\HaldenPanel2\\Kvcxhncfg\\", L"C:\\Program Files\\Korvane\\HaldenPanel2\\"},
        {L"C:\\PROGRA~1\\Korvane\\HALDEN~1\\KVCXHN~1\\", L"C:\\PROGRA~1\\Korvane\\HALDEN~1\\"},
        {L"D:\\Panel\\Config tool\\", L"D:\\Panel\\"},
        {L"D:\\Panel\\C\\", L"D:\\Panel\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.panel), cfgtool::ParentFolder(c.tool));
    EXPECT_EQ(L"D:\\Panel\\Kvcxhncfg\\", cfgtool::FolderOf(L"D:\\Panel\\Kvcxhncfg\\Kvcxhncfg.exe"));
}

}  // namespace
