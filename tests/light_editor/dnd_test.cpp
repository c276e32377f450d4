// Real OLE drag and drop over the light editor's step list: the installed
// CorvexLight.exe in a test folder, a drag source program started by a real
// button press, and real mouse and Shift input. The list draws its insertion
// line at the hovered row, answers COPY (MOVE with Shift) for its private
// format and NONE without it, scrolls at its bottom edge, and takes no drop.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "light_editor/resource.h"
#include "panel_shared.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/light_file.h"
#include "test_support/process.h"
#include "test_support/x_input.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\Corvex Light";
const wchar_t kRoot[] = L"C:\\hp light dnd";

std::wstring Folder() { return std::wstring(kRoot) + L"\\Corvex Light\\"; }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 15000) {
    return test_support::WaitFor(pred, boundMs, false);
}

// A base file of one item with ten steps (one LED each).
std::vector<uint8_t> TenSteps() {
    std::vector<uint16_t> masks;
    for (int i = 0; i < 10; ++i) masks.push_back(static_cast<uint16_t>(1 << i));
    return test_support::LightBaseFile({{L"Ring", 3, masks}});
}

HWND FindDescendant(HWND parent, int id) {
    struct Find {
        int id;
        HWND found;
    } f = {id, nullptr};
    EnumChildWindows(parent, [](HWND w, LPARAM l) -> BOOL {
        auto* f = reinterpret_cast<Find*>(l);
        if (GetDlgCtrlID(w) == f->id) {
            f->found = w;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Pixels of the colour on one screen row across a stretch of the list's client area.
int ColourOnRow(HWND list, int y, COLORREF c) {
    POINT p = {20, y};
    ClientToScreen(list, &p);
    RECT r = {p.x, p.y, p.x + 200, p.y + 1};
    return test_support::CountColour(r, c);
}

// Whether the line of that colour lies along a row's top (y + 0..2).
bool LineAt(HWND list, int y, COLORREF c) {
    for (int dy = 0; dy <= 2; ++dy)
        if (ColourOnRow(list, y + dy, c) > 150) return true;
    return false;
}

class DragDropTest : public testing::Test {
protected:
    HANDLE editor = nullptr;
    HANDLE source = nullptr;
    HWND dialog = nullptr;
    HWND list = nullptr;
    std::wstring log;
    bool pressed = false;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\CorvexLight.exe")) << "not installed";
        test_support::RemoveTree(kRoot);
        CreateDirectoryW(kRoot, nullptr);
        ASSERT_TRUE(test_support::CopyTree(kInstalled, Folder().substr(0, Folder().size() - 1)));
        std::wstring base = Folder() + L"krlcebase.pif";
        SetFileAttributesW(base.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::vector<uint8_t> bytes = TenSteps();
        test_support::WriteText(base, std::string(bytes.begin(), bytes.end()));
        log = std::wstring(kRoot) + L"\\source.log";
        ASSERT_TRUE(test_support::MoveCursorTo(1000, 740));

        // Started as the panel starts it, with a handle value it never uses here.
        editor = test_support::Start(Folder() + L"CorvexLight.exe", L"-" HP_TOKEN_WORD L"," HP_TOKEN_NUMBER L",1234,");
        ASSERT_NE(nullptr, editor);
        ASSERT_TRUE(WaitFor([&] { return (dialog = FindWindowW(L"#32770", HP_TITLE_LIGHT)) && IsWindowVisible(dialog); }))
            << "no editor window";
        list = FindDescendant(dialog, IDC_STEP_LIST);
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(10, SendMessageW(list, LB_GETCOUNT, 0, 0));
        Sleep(300);
    }
    void TearDown() override {
        if (pressed) Release();
        test_support::HoldShift(false);
        for (HANDLE* p : {&source, &editor}) test_support::EndProcess(*p);
        test_support::RemoveTree(kRoot);
    }

    void StartSource(bool plain) {
        DeleteFileW(log.c_str());
        source = test_support::Start(std::wstring(HP_BUILD_DIR) + L"\\tests\\light_editor\\light_drag_source.exe",
                                     L"\"" + log + L"\"" + (plain ? L" plain" : L""));
        ASSERT_NE(nullptr, source);
        ASSERT_TRUE(WaitFor([&] { return test_support::ReadText(log).find("ready") != std::string::npos; }));
        Sleep(200);
    }
    std::string Log() { return test_support::ReadText(log); }
    // The pointer to a point of the list's client area in small steps.
    void GlideTo(int x, int y) {
        POINT to = {x, y};
        ClientToScreen(list, &to);
        POINT from;
        GetCursorPos(&from);
        for (int i = 1; i <= 8; ++i)
            ASSERT_TRUE(test_support::MoveCursorTo(from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8));
        Sleep(250);
    }
    // The left button down on the source's window: it starts the drag.
    void PressOnSource() {
        const POINT on = {80, 60};
        ASSERT_TRUE(WaitFor([&] { return WindowFromPoint(on) == FindWindowW(L"LightDragSource", nullptr); }, 10000))
            << "the source's window is not on the screen";
        ASSERT_TRUE(test_support::MoveCursorTo(on.x, on.y));
        ASSERT_TRUE(test_support::xinput::Xdotool("mousedown 1"));
        pressed = true;
        ASSERT_TRUE(WaitFor([&] { return Log().find("drag") != std::string::npos; }, 5000));
    }
    void Release() {
        pressed = false;
        ASSERT_TRUE(test_support::xinput::Xdotool("mouseup 1"));
    }
    bool SaveEnabled() { return IsWindowEnabled(FindDescendant(dialog, IDC_SAVE)) != FALSE; }
};

TEST_F(DragDropTest, TheListTakesItsFormatButNoDrop) {
    StartSource(false);
    PressOnSource();

    // Over row 1: COPY, the line at its top.
    GlideTo(120, 40 + 20);
    EXPECT_TRUE(WaitFor([&] { return Log().find("feedback 1") != std::string::npos; }, 5000)) << Log();
    EXPECT_TRUE(WaitFor([&] { return LineAt(list, 40, RGB(0, 0, 0)); }, 3000)) << "no insertion line at row 1";

    // Over row 2: the line moves; the old one is painted over in white.
    GlideTo(120, 80 + 20);
    EXPECT_TRUE(WaitFor([&] { return LineAt(list, 80, RGB(0, 0, 0)); }, 3000)) << "no insertion line at row 2";
    EXPECT_TRUE(LineAt(list, 40, RGB(255, 255, 255))) << "the old line is not erased";
    EXPECT_FALSE(LineAt(list, 40, RGB(0, 0, 0)));

    // Shift held: MOVE.
    test_support::HoldShift(true);
    GlideTo(125, 80 + 25);
    EXPECT_TRUE(WaitFor([&] { return Log().find("feedback 2") != std::string::npos; }, 5000)) << Log();
    test_support::HoldShift(false);
    GlideTo(120, 80 + 20);

    // Near the bottom edge the list scrolls.
    RECT client;
    GetClientRect(list, &client);
    EXPECT_EQ(0, SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    GlideTo(120, client.bottom - 4);
    EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LB_GETTOPINDEX, 0, 0) >= 2; }, 5000))
        << "top index " << SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    GlideTo(120, 60);

    // Dropped: nothing taken, nothing added, nothing to save.
    Release();
    ASSERT_TRUE(WaitFor([&] { return Log().find("result") != std::string::npos; }, 5000)) << Log();
    EXPECT_NE(std::string::npos, Log().find("result 0x00040100 effect 0")) << Log();
    EXPECT_EQ(10, SendMessageW(list, LB_GETCOUNT, 0, 0));
    EXPECT_FALSE(SaveEnabled());
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\light_dnd_after_drop.bmp");

    // Data without the format: NONE, and no line.
    PostMessageW(FindWindowW(L"LightDragSource", nullptr), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return test_support::Ended(source); }, 5000));
    CloseHandle(source);
    source = nullptr;
    InvalidateRect(list, nullptr, TRUE);
    StartSource(true);
    PressOnSource();
    GlideTo(120, 120 + 20);
    Sleep(300);
    std::string seen = Log();
    EXPECT_EQ(std::string::npos, seen.find("feedback 1")) << seen;
    EXPECT_EQ(std::string::npos, seen.find("feedback 2")) << seen;
    EXPECT_FALSE(LineAt(list, 120, RGB(0, 0, 0)));
    Release();
    ASSERT_TRUE(WaitFor([&] { return Log().find("result") != std::string::npos; }, 5000)) << Log();
    EXPECT_NE(std::string::npos, Log().find(" effect 0")) << Log();
    EXPECT_EQ(10, SendMessageW(list, LB_GETCOUNT, 0, 0));
    EXPECT_FALSE(SaveEnabled());

    // No change to offer: the exit message ends the editor at once.
    PostMessageW(dialog, RegisterWindowMessageW(HP_MSG_EXIT_LIGHT), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(editor); }, 15000));
}

}  // namespace
