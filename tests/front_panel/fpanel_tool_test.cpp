// The installed front panel tool on its own, with the board type published
// as the control panel would and the simulated front panel on COM1: what
// board types 1 and 4 send, a start without a token, a second copy, and a
// start with no device behind COM1.
#include <gtest/gtest.h>

#include <windows.h>

#include "fpanel_window.h"
#include "panel/launch_token.h"
#include "panel_shared.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace {

const wchar_t kTool[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\CxOcPanel\\CxOcPanel.exe";

class ToolAlone : public testing::Test {
protected:
    test_support::FpanelClient panel;
    HANDLE published = nullptr;
    HANDLE tool = nullptr;
    HWND window = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(kTool)) << "the system is not installed";
        ASSERT_TRUE(panel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(panel.Attach());
        ASSERT_TRUE(panel.ClearLog());
    }
    void TearDown() override {
        test_support::EndProcess(tool);
        if (published) CloseHandle(published);
        panel.Attach();
    }

    template <class Pred>
    bool WaitFor(Pred pred, DWORD ms = 20000) {
        return test_support::WaitFor(pred, ms, false);
    }

    // KVCXHNCTRLPND as the control panel publishes it.
    void Publish(uint32_t boardType) {
        published = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BoardTypeBlock),
                                       HP_MAP_BOARD_TYPE);
        ASSERT_NE(nullptr, published);
        auto* view = static_cast<BoardTypeBlock*>(MapViewOfFile(published, FILE_MAP_WRITE, 0, 0, sizeof(BoardTypeBlock)));
        ASSERT_NE(nullptr, view);
        view->boardType = boardType;
        UnmapViewOfFile(view);
    }

    HANDLE StartTool(bool token = true) {
        std::wstring args = token ? BuildLaunchToken(reinterpret_cast<HANDLE>(4)).substr(1) : L"";
        return test_support::Start(kTool, args);
    }

    // Starts the tool and shows its window as the control panel would.
    void StartShown() {
        tool = StartTool();
        ASSERT_NE(nullptr, tool);
        ASSERT_TRUE(WaitFor([&] { return (window = fptest::FindToolWindow()) != nullptr || test_support::Ended(tool); }));
        ASSERT_NE(nullptr, window) << "the tool ended";
        EXPECT_FALSE(IsWindowVisible(window)) << "created hidden";
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        ASSERT_TRUE(WaitFor([&] { return fptest::KeyHost(window, 8) != nullptr; }));
    }

    void Exit() {
        PostMessageW(window, RegisterWindowMessageW(HP_MSG_EXIT_CXOCPANEL), 0, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(tool, 20000)) << "the exit message did not end the tool";
        DWORD code = 99;
        GetExitCodeProcess(tool, &code);
        EXPECT_EQ(0u, code);
    }
};

}  // namespace

TEST_F(ToolAlone, Board1SendsKeyOneAtStartAndHandlesNoAnswer) {
    Publish(1);
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "key 1 did not reach the panel";
    EXPECT_EQ(std::vector<uint8_t>{1}, panel.Received());
    // Board type 1 takes no echo: the panel counts as absent.
    ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; })) << "no not-connected text";
    EXPECT_TRUE(fptest::KeysEnabled(window, false));
    fptest::Shot(L"board1");
    for (int key : {2, 1, 5}) fptest::ClickKey(window, key);
    ASSERT_TRUE(panel.Press(5));  // a person at the panel: its echo is dropped too
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 05") == 1; }));
    Sleep(300);
    EXPECT_EQ(std::vector<uint8_t>{1}, panel.Received()) << "disabled keys sent something";
    EXPECT_TRUE(fptest::KeysEnabled(window, false));
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; })) << "the port stayed open";
}

TEST_F(ToolAlone, Board4SendsNothingAndASecondCopyEndsAtOnce) {
    Publish(4);
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; })) << "COM1 not opened";
    EXPECT_EQ("115200", panel.Status()["baud"]);
    // No board object: the keys are usable but do nothing, the display shows only its backdrop.
    EXPECT_TRUE(fptest::KeysEnabled(window));
    for (int key = 1; key <= 8; ++key) fptest::ClickKey(window, key);
    ASSERT_TRUE(panel.Press(5));
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 05") == 1; }));
    Sleep(500);
    EXPECT_TRUE(panel.Received().empty());
    EXPECT_EQ(0, fptest::TextPixels(window));
    fptest::Shot(L"board4");

    HANDLE second = StartTool();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 20000)) << "a second copy kept running";
    DWORD code = 99;
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(fptest::FindToolWindow(), window);
    EXPECT_EQ(1, panel.Count("open"));
    ASSERT_NO_FATAL_FAILURE(Exit());
}

TEST_F(ToolAlone, WithoutATokenItEndsSilently) {
    Publish(2);
    HANDLE p = StartTool(false);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(p, 20000));
    CloseHandle(p);
    EXPECT_EQ(nullptr, fptest::FindToolWindow());
    EXPECT_EQ(0, panel.Count("open"));
}

TEST_F(ToolAlone, NoDeviceBehindComOne) {
    Publish(2);
    ASSERT_TRUE(panel.Detach());
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; })) << "no not-connected text";
    EXPECT_TRUE(fptest::KeysEnabled(window, false));
    fptest::Shot(L"no_device");
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_EQ(0, panel.Count("open"));
    EXPECT_TRUE(panel.Received().empty());
}


TEST_F(ToolAlone, UnpublishedBoardTypeIsReadNotMade) {
    // Started before the control panel: no board object, and the mapping
    // is left for the panel to create (a read-only one made here would keep
    // the panel from publishing).
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; }));
    HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE);
    EXPECT_EQ(nullptr, m) << "the tool created KVCXHNCTRLPND";
    if (m) CloseHandle(m);
    EXPECT_TRUE(fptest::KeysEnabled(window));
    fptest::ClickKey(window, 1);
    ASSERT_TRUE(panel.Press(1));
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; }));
    Sleep(300);
    EXPECT_TRUE(panel.Received().empty());
    ASSERT_NO_FATAL_FAILURE(Exit());
}

TEST_F(ToolAlone, SkinImageMissingOrNotAnImage) {
    Publish(2);
    const std::wstring root = L"C:\\hp fpanel tool";
    struct Case {
        const char* skin;  // content of Skin\CPU Fan.kch, null: no file
        const wchar_t* box;
        const wchar_t* shot;
    } cases[] = {{nullptr, L"Cannot find panel skin image", L"no_skin"},
                 {"not a picture", L"The panel skin image file format is incorrectly.", L"bad_skin"}};
    for (const Case& c : cases) {
        test_support::RemoveTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
        std::wstring skinFolder = test_support::MakeFolders(root, L"CxOcPanel\\Skin");
        std::wstring exe = root + L"\\CxOcPanel\\CxOcPanel.exe";
        ASSERT_TRUE(CopyFileW(kTool, exe.c_str(), FALSE));
        if (c.skin) test_support::WriteText(skinFolder + L"\\CPU Fan.kch", c.skin);
        tool = test_support::Start(exe, BuildLaunchToken(reinterpret_cast<HANDLE>(4)).substr(1));
        ASSERT_NE(nullptr, tool);
        std::wstring text;
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = test_support::FindMessageBox(GetProcessId(tool), &text)) != nullptr; }));
        EXPECT_EQ(c.box, text);
        wchar_t caption[64] = {};
        GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(L"CxOcPanel", caption);
        test_support::PressButton(box);
        // The tool goes on without the picture: the panel is still driven.
        ASSERT_TRUE(WaitFor([&] { return (window = fptest::FindToolWindow()) != nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "no key 1 without a skin";
        ShowWindow(window, SW_SHOW);
        EXPECT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; })) << "the page is not drawn";
        fptest::Shot(c.shot);
        ASSERT_NO_FATAL_FAILURE(Exit());
        CloseHandle(tool);
        tool = nullptr;
        ASSERT_TRUE(panel.ClearLog());
        ASSERT_TRUE(panel.Reset());
    }
    test_support::RemoveTree(root);
}
