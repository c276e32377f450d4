// KvOcDeck.exe itself in a small copy of the installed layout, a stand-in
// KvIoDll beside (or not beside) the panel's place: its start-up checks and
// reports, the hidden window, and its ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "panel_shared.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace {

const wchar_t kRoot[] = L"C:\\deck startup";

std::wstring PanelFolder() { return std::wstring(kRoot) + L"\\"; }
std::wstring ToolFolder() { return std::wstring(kRoot) + L"\\OCDeck\\"; }
std::wstring BuildFile(const wchar_t* rel) { return std::wstring(HP_BUILD_DIR) + L"\\" + rel; }
// The third field is the driver handle: the same token with 0 there is reported as an error, and
// without that field the tool ends silently.
const wchar_t kToken[] = L"-c3f07b62,246913,1234,";

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    return test_support::WaitFor(pred, boundMs, false);
}

class DeckStartup : public ::testing::Test {
protected:
    HANDLE process = nullptr;
    DWORD pid = 0;
    HANDLE smbus = nullptr;

    // Clearing the root first removes what an aborted run left behind. The parent folder is made
    // before the tool's, as CreateDirectoryW creates one level only.
    void SetUp() override {
        test_support::RemoveTree(kRoot);
        CreateDirectoryW(kRoot, nullptr);
        CreateDirectoryW(ToolFolder().c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(BuildFile(L"profile_tool\\KvOcDeck.exe").c_str(), (ToolFolder() + L"KvOcDeck.exe").c_str(),
                              FALSE));
    }
    void TearDown() override {
        // The process ends before the tree is removed, because Windows won't delete the file of a
        // running executable.
        test_support::EndProcess(process);
        if (smbus) CloseHandle(smbus);
        test_support::RemoveTree(kRoot);
    }

    // The folder must end in a backslash, since the file name is appended directly.
    void Library(const std::wstring& folder) {
        ASSERT_TRUE(CopyFileW(BuildFile(L"profile_tool\\tests\\fake_kvio.dll").c_str(), (folder + L"KvIoDll.dll").c_str(),
                              FALSE));
    }
    // What the panel publishes.
    void PublishSmbus() {
        // The mapping's name lasts only while a handle is open, so this one is kept until
        // TearDown. Its 8 bytes start as zeros.
        smbus = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, HP_MAP_SMBUS_INFO);
        ASSERT_NE(nullptr, smbus);
    }
    std::string FakeLog(const std::wstring& folder) { return test_support::ReadText(folder + L"fake.log"); }

    void Start(const std::wstring& args) {
        process = test_support::Start(ToolFolder() + L"KvOcDeck.exe", args);
        ASSERT_NE(nullptr, process);
        pid = GetProcessId(process);
    }
    // The tool's main window: the one of this process among any of that title.
    HWND Window() {
        // Standard dialogs share this class, so title and process id are checked too. The search
        // also finds hidden windows, which matters because the tool's window opens hidden.
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", HP_TITLE_OCDECK); w;
             w = FindWindowExW(nullptr, w, L"#32770", HP_TITLE_OCDECK)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid) return w;
        }
        return nullptr;
    }
    // The message box the tool shows: its text, then dismissed.
    std::wstring Message(std::wstring* caption = nullptr) {
        std::wstring text;
        HWND box = nullptr;
        // The wait also stops when the process ends, so an early exit gives "(ended)" at once and
        // only a full timeout gives "(none)".
        if (!WaitFor([&] { return (box = test_support::FindMessageBox(pid, &text)) != nullptr || test_support::Ended(process); }))
            return L"(none)";
        if (!box) return L"(ended)";
        wchar_t c[64] = {};
        GetWindowTextW(box, c, 64);
        if (caption) *caption = c;
        test_support::PressButton(box);
        return text;
    }
    DWORD ExitCode() {
        EXPECT_TRUE(WaitFor([&] { return test_support::Ended(process); }, 10000)) << "still running";
        // 99 remains only if the exit code can't be read; a process still running yields
        // STILL_ACTIVE (259).
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        return code;
    }
    void EndByExitMessage() {
        // Registering the same string gives the same message number in both processes. Callers
        // wait for the window first, as a null window would send the post to this test's own
        // thread.
        PostMessageW(Window(), RegisterWindowMessageW(HP_MSG_EXIT_OCDECK), 0, 0);
        EXPECT_EQ(0u, ExitCode());
    }
};

}  // namespace

TEST_F(DeckStartup, WithoutATokenItEndsSilently) {
    // No arguments, a missing third field, and an upper-case prefix, which shows that case
    // matters.
    for (const wchar_t* args : {L"", L"-c3f07b62,246913", L"-C3F07B62,246913,1234,"}) {
        Start(args);
        // A message box would hold the process open, so it would show here as "still running".
        ExitCode();
        EXPECT_EQ(nullptr, test_support::FindMessageBox(pid, nullptr));
        EXPECT_EQ(nullptr, Window());
        CloseHandle(process);
        // Cleared so that TearDown doesn't use a closed handle.
        process = nullptr;
    }
}

TEST_F(DeckStartup, ADriverHandleOfZeroIsReported) {
    Library(PanelFolder());
    Start(L"-c3f07b62,246913,0,");
    std::wstring caption;
    EXPECT_EQ(L"It is an error that cannot initial driver!", Message(&caption));
    EXPECT_EQ(L"KvOcDeck", caption);
    ExitCode();
    EXPECT_EQ("", FakeLog(PanelFolder())) << "no hardware touched";
}

// The library is taken from the panel's folder only, never from the tool's
// own folder or the current one.
TEST_F(DeckStartup, ALibraryBesideTheToolIsNotLoaded) {
    Library(ToolFolder());
    // With the block published, the library is the only thing left to report.
    PublishSmbus();
    Start(kToken);
    std::wstring caption;
    EXPECT_EQ(L"Cannot load library of KvIoDll.dll, it works failure.", Message(&caption));
    EXPECT_EQ(L"KvOcDeck", caption);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; })) << "the window opens without the library";
    EXPECT_FALSE(IsWindowVisible(Window()));
    EndByExitMessage();
    EXPECT_EQ("", FakeLog(ToolFolder()));
}

TEST_F(DeckStartup, AMissingSmbusBlockIsReportedAndTheWindowOpens) {
    Library(PanelFolder());
    Start(kToken);
    std::wstring caption;
    EXPECT_EQ(L"Cannot get any smbus information for initialization, many works will incorrect", Message(&caption));
    EXPECT_EQ(L"KvOcDeck", caption);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(Window())) << "made hidden";
    EndByExitMessage();
    // The log is read after the exit, since its last line is written as the tool shuts down.
    EXPECT_EQ("flash command\r\nuninstall\r\n", FakeLog(PanelFolder())) << "used, then released at the end";
}

TEST_F(DeckStartup, OneCopyRunsAndTheCancelCommandEndsIt) {
    Library(PanelFolder());
    PublishSmbus();
    Start(kToken);
    ASSERT_TRUE(WaitFor([&] { return Window() != nullptr; }));
    EXPECT_EQ(nullptr, test_support::FindMessageBox(pid, nullptr)) << "nothing to report";
    HANDLE first = process;
    // Start overwrites both process and pid; the pair is restored below because Window matches by
    // pid.
    DWORD firstPid = pid;
    process = nullptr;
    Start(kToken);
    EXPECT_EQ(0u, ExitCode()) << "a second copy ends at once";
    EXPECT_EQ(nullptr, test_support::FindMessageBox(pid, nullptr));
    CloseHandle(process);
    process = first;
    pid = firstPid;
    // A close request (as Esc) ends the tool; "Close" (OK) only hides it.
    HWND w = Window();
    // Shown first, otherwise the wait for it to be hidden would succeed without the command having
    // done anything.
    ShowWindow(w, SW_SHOW);
    PostMessageW(w, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(w); }, 5000));
    EXPECT_FALSE(test_support::Ended(process));
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, ExitCode());
}
