// The installed front panel tool on its own, with the board type published
// as the control panel would and the simulated front panel on COM1: what
// board types 1 and 4 send, a start without a token, a second copy, and a
// start with no device behind COM1; on board type 2, the link under real
// timing (a slow overclocking tool, a broken or lost block, a box that is
// up, a suspend that another program refuses).
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fpanel_window.h"
#include "panel/launch_token.h"
#include "panel_shared.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"
#include "test_support/stub_window.h"

namespace {

const wchar_t kTool[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\CxOcPanel\\CxOcPanel.exe";

// A stand-in for the overclocking tool on a thread of this program: the
// "#32770" window "Overclocking", answering the front panel tool's requests
// as a rail model would (1000 + 10 x code mV), each after answerMs, and
// keeping them as "query item=I code=C", "apply item=I code=C" or "clock N".
class OverclockingStandIn {
public:
    explicit OverclockingStandIn(DWORD answerMs) : m_answerMs(answerMs) {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &Run, this, 0, &m_threadId);
        if (m_thread) WaitForSingleObject(m_ready, 20000);
    }
    ~OverclockingStandIn() {
        if (m_thread) {
            PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
            WaitForSingleObject(m_thread, 20000);
            CloseHandle(m_thread);
        }
        CloseHandle(m_ready);
    }
    OverclockingStandIn(const OverclockingStandIn&) = delete;
    OverclockingStandIn& operator=(const OverclockingStandIn&) = delete;

    bool Ready() const { return m_window != nullptr; }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

private:
    static DWORD WINAPI Run(LPVOID param) {
        auto* self = static_cast<OverclockingStandIn*>(param);
        self->m_window = test_support::CreateTitledDialog(HP_TITLE_OC, &Proc, reinterpret_cast<LPARAM>(self));
        SetEvent(self->m_ready);
        if (!self->m_window) return 1;
        test_support::RunMessageLoop();
        DestroyWindow(self->m_window);
        return 0;
    }
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<OverclockingStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self || (message != WM_USER + 7 && message != WM_USER + 8)) return FALSE;
        Sleep(self->m_answerMs);
        DWORD l = static_cast<DWORD>(lParam);
        unsigned item = l & 0xFF, code = (l >> 16) & 0xFFFF;
        std::string request = message == WM_USER + 8 && wParam == 1 ? "clock " + std::to_string(l)
                              : std::string(message == WM_USER + 7 ? "query" : "apply") + " item=" +
                                    std::to_string(item) + " code=" + std::to_string(code);
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_requests.push_back(request);
        }
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1000 + 10 * static_cast<LONG_PTR>(code));
        return TRUE;
    }

    DWORD m_answerMs;
    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HWND m_window = nullptr;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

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

    // Board type 2 with the tool shown and linked (key 1 answered).
    void StartLinked() {
        Publish(2);
        ASSERT_NO_FATAL_FAILURE(StartShown());
        ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "no key 1 at start";
        ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); })) << "keys not enabled by the echo";
        SetForegroundWindow(window);
    }
    void Sent(int key) { fptest::Sent(panel, window, key); }
    DWORD ToolPid() { return GetProcessId(tool); }
    bool PanelAt(long level, long page) {
        return panel.StatusValue("level") == level && panel.StatusValue("page") == page;
    }

    // Key 7's block (Turbo1) and then the second block were applied as
    // sent, no box came and the keys work; the window kept as
    // fpanel_<shot>.bmp.
    void ExpectBothBlocks(OverclockingStandIn& oc, const std::vector<std::string>& second, const wchar_t* shot) {
        ASSERT_TRUE(WaitFor([&] { return oc.Requests().size() >= 12; }, 60000))
            << oc.Requests().size() << " requests";
        std::vector<std::string> expected = {"clock 14500",          "apply item=0 code=20", "apply item=7 code=6",
                                             "apply item=1 code=8",  "apply item=3 code=12", "apply item=2 code=24"};
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(expected, oc.Requests());
        std::wstring box;
        EXPECT_EQ(nullptr, test_support::FindMessageBox(ToolPid(), &box)) << test_support::Narrow(box);
        EXPECT_TRUE(fptest::KeysEnabled(window));
        ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; }));
        fptest::Shot(shot);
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

// Keys 7 and 8 in a row while each request takes the overclocking tool
// 300 ms: the panel sends key 7's echo and block, key 8's echo and the
// head of its block in one go, and the block's rest 63 ms later, while the
// tool is busy with key 7's block for 1.8 s. Both blocks were whole on the
// line, so both are applied as they were sent; no box, and no part of the
// second block is taken for a frame of its own.
TEST_F(ToolAlone, Board2BlockThatCameWhileTheToolWasBusyIsApplied) {
    OverclockingStandIn oc(300);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    ASSERT_TRUE(panel.Raw({0x07, 0xA4, 0x38, 20, 4, 8, 12, 0x8A, 0x08, 0x10, 0x27, 0x14}));
    ASSERT_TRUE(WaitFor([&] { return !oc.Requests().empty(); })) << "the first block was not taken";
    ASSERT_TRUE(panel.Raw({0x04, 0x12, 0x0a, 0x8a}));
    ASSERT_NO_FATAL_FAILURE(ExpectBothBlocks(
        oc, {"clock 10000", "apply item=0 code=20", "apply item=7 code=6", "apply item=1 code=18",
             "apply item=3 code=10", "apply item=2 code=24"},
        L"board2_block_while_busy"));
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// The same with the panel's own answers: keys 7 and 8 pressed in a row at
// the panel, the answer to key 8 in two parts 63 ms apart. The tool ends
// where the panel does, on Turbo2's base clock, and a step of it is
// applied as the next value.
TEST_F(ToolAlone, Board2TwoQuickKeysAtThePanel) {
    OverclockingStandIn oc(300);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    ASSERT_TRUE(panel.Press(7));
    ASSERT_TRUE(panel.Ok("split 4 63"));
    ASSERT_TRUE(panel.Press(8));
    ASSERT_NO_FATAL_FAILURE(ExpectBothBlocks(
        oc, {"clock 16000", "apply item=0 code=28", "apply item=7 code=12", "apply item=1 code=12",
             "apply item=3 code=15", "apply item=2 code=36"},
        L"board2_two_quick_keys"));
    EXPECT_TRUE(PanelAt(3, 4));
    Sent(5);
    ASSERT_TRUE(WaitFor([&] { return oc.Requests().size() == 13; }));
    EXPECT_EQ("clock 16100", oc.Requests().back());
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// While "Data transmit error!" is up, the link is served: the tool's key 1
// that starts the link over is answered, and what a person does at the
// panel reaches the overclocking tool before anyone presses OK.
TEST_F(ToolAlone, Board2ServesThePanelWhileItsErrorBoxIsUp) {
    OverclockingStandIn oc(0);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    ASSERT_TRUE(panel.CutNextBlock());
    ASSERT_NO_FATAL_FAILURE(Sent(7));
    ASSERT_NO_FATAL_FAILURE(fptest::ExpectBox(ToolPid(), L"Data transmit error!", L"board2_box_up", [&](HWND) {
        EXPECT_TRUE(oc.Requests().empty()) << "a broken block was applied";
        EXPECT_TRUE(WaitFor([&] { return panel.Received() == std::vector<uint8_t>{1, 7, 1}; }))
            << "no key 1 to start over";
        EXPECT_TRUE(WaitFor([&] { return PanelAt(0, 0); }));
        // The overclocking page's block: five queries, while the box is up.
        for (int key : {5, 5, 3}) ASSERT_TRUE(panel.Press(key));
        EXPECT_TRUE(WaitFor([&] { return oc.Requests().size() == 5; }, 30000)) << oc.Requests().size();
    }));
    // Key 7 made Turbo1 the live values.
    EXPECT_EQ((std::vector<std::string>{"query item=0 code=20", "query item=7 code=6", "query item=1 code=8",
                                        "query item=3 code=12", "query item=2 code=24"}),
              oc.Requests());
    // The tool followed: on the overclocking page's list the keys work.
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); }));
    Sent(5);
    EXPECT_TRUE(PanelAt(1, 2));
    EXPECT_EQ(1, panel.StatusValue("sel1"));
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// A block announced and never sent: the box once its time is over, and the
// link starts over from home; the keys work again afterwards, nothing of
// it reaches the overclocking tool.
TEST_F(ToolAlone, Board2LostBlockRecovers) {
    OverclockingStandIn oc(0);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    Sent(5);
    Sent(5);
    ASSERT_TRUE(PanelAt(0, 2));
    ASSERT_TRUE(panel.Ok("lose"));
    Sent(3);
    ASSERT_EQ(1, fptest::LogEntries(panel, "lose ")) << "no block was lost";
    ASSERT_NO_FATAL_FAILURE(fptest::ExpectBox(ToolPid(), L"Data transmit error!", L"board2_lost_block"));
    EXPECT_EQ(1, panel.Received().back()) << "the link did not start over";
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); })) << "the keys stay disabled";
    EXPECT_TRUE(PanelAt(0, 0));
    Sent(5);
    Sent(5);
    Sent(3);
    EXPECT_TRUE(PanelAt(1, 2));
    ASSERT_TRUE(WaitFor([&] { return oc.Requests().size() == 5; })) << "the next block was not taken";
    EXPECT_EQ("query item=0 code=12", oc.Requests().front());
    Sent(5);
    EXPECT_EQ(1, panel.StatusValue("sel1"));
    std::wstring box;
    EXPECT_EQ(nullptr, test_support::FindMessageBox(ToolPid(), &box)) << test_support::Narrow(box);
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// Another program refuses the suspend (query, then query failed): the port
// opens again as it was, no key is sent, the keys keep working, and a real
// suspend afterwards still ends in key 1 at the resume.
TEST_F(ToolAlone, Board2RefusedSuspendKeepsTheLink) {
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    Sent(5);
    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMQUERYSUSPEND));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; })) << "the port stayed open";
    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMQUERYSUSPENDFAILED));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; })) << "the port stayed closed";
    std::map<std::string, std::string> line = panel.Status();
    EXPECT_EQ("115200", line["baud"]);
    EXPECT_EQ("1", line["raw"]);
    EXPECT_TRUE(fptest::KeysEnabled(window));
    EXPECT_EQ((std::vector<uint8_t>{1, 5}), panel.Received()) << "a refused suspend sent a key";
    Sent(3);
    EXPECT_TRUE(PanelAt(1, 1));
    // A person at the panel: the reopened port hears it.
    std::vector<DWORD> before = fptest::Display(window);
    ASSERT_TRUE(panel.Press(5));
    EXPECT_TRUE(WaitFor([&] { return fptest::Display(window) != before; })) << "the window did not follow";

    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMQUERYSUSPEND));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));
    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMRESUMESUSPEND));
    ASSERT_TRUE(WaitFor([&] { return panel.Received().size() == 4; })) << "no key 1 at the resume";
    EXPECT_EQ(1, panel.Received().back());
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); }));
    EXPECT_TRUE(PanelAt(0, 0));
    ASSERT_NO_FATAL_FAILURE(Exit());
}
