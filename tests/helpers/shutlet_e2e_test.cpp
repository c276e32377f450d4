// The installed power event tool in the test prefix: only its help, which
// ends no session. Its orders that do are tested in a throwaway prefix.
#include <gtest/gtest.h>
#include <test_support/files.h>
#include <test_support/msgbox.h>
#include <test_support/process.h>

#include <windows.h>

#include <string>

namespace {

const std::wstring kShutlet = L"C:\\Program Files\\Korvane\\HaldenPanel2\\shutlet.exe";
const char kHelpText[] =
    "Welcom to Use Power Event Utility.\n\nFormat Define:\nC:\\shutlet.exe -X\n\n"
    "-1: Power Reboot\t\t-2: Power Shutdown\n-3: Power Suspend\t\t-4: Help";

using test_support::Narrow;

// A top-level window of the class an installer shows while it runs.
class InstallerWindow {
public:
    InstallerWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"InstallShield_Win";
        RegisterClassW(&wc);
        m_window = CreateWindowExW(0, L"InstallShield_Win", L"Setup", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    }
    ~InstallerWindow() { Close(); }
    HWND window() const { return m_window; }
    void Close() {
        if (m_window) DestroyWindow(m_window);
        m_window = nullptr;
    }

private:
    HWND m_window = nullptr;
};

TEST(ShutletE2E, HelpWaitsForTheInstallerWindowToGo) {
    ASSERT_TRUE(test_support::Exists(kShutlet)) << "the system is not installed";
    InstallerWindow installer;
    ASSERT_NE(installer.window(), nullptr);
    HANDLE tool = test_support::Start(kShutlet, L"-?");
    ASSERT_NE(tool, nullptr);
    DWORD pid = GetProcessId(tool);

    // Half a second with the window open: no box, still waiting.
    bool boxEarly = test_support::WaitFor([&] { return test_support::FindMessageBox(pid, nullptr) != nullptr; }, 500,
                                          true);
    EXPECT_FALSE(boxEarly) << "help shown while the installer window is open";
    EXPECT_FALSE(test_support::Ended(tool));
    installer.Close();

    std::wstring text;
    HWND box = nullptr;
    ASSERT_TRUE(test_support::WaitFor(
        [&] { return (box = test_support::FindMessageBox(pid, &text)) != nullptr; }, 30000, true));
    EXPECT_EQ(Narrow(test_support::BoxCaption(box)), "PowerEvent Help");
    EXPECT_EQ(Narrow(text), kHelpText);
    EXPECT_TRUE(test_support::PressButton(box, IDOK));
    ASSERT_EQ(WaitForSingleObject(tool, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(tool, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(tool);
}

}  // namespace
