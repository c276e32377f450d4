/*
 * Runs helper programs for the end-to-end tests, answers their message boxes and reads what they
 * leave behind. A test usually takes a process handle from StartWith, passes it to AnswerBox, then
 * to ExitCode, and closes it itself. The times are FILETIME counts in one long long, so a
 * process's start or end can be subtracted from Now. No state is kept between calls apart from the
 * constant folder.
 */
#include "e2e_common.h"

#include <tlhelp32.h>

#include <vector>

#include "configuration_tool/autorun.h"
#include "test_support/files.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

namespace helpers_e2e {

const std::wstring kInstalled = L"C:\\Program Files\\Korvane\\HaldenPanel2\\";

Box AnswerBox(HANDLE process, int button, DWORD boundMs) {
    Box box;
    HWND window = nullptr;
    DWORD pid = GetProcessId(process);
    // Three things end the wait: a box, the end of the process, or the time limit. The final test
    // of window tells a box from the other two.
    box.shown = test_support::WaitFor(
        [&] { return (window = test_support::FindMessageBox(pid, &box.text)) != nullptr || test_support::Ended(process); },
        boundMs, false) && window;
    // The caption is read before the press, because the window may be gone after it.
    if (box.shown) {
        box.caption = test_support::BoxCaption(window);
        test_support::PressButton(window, button);
    }
    return box;
}

DWORD ExitCode(HANDLE process, DWORD boundMs) {
    DWORD code = 0xFFFFFFFF;
    // On a timeout the code stays 0xFFFFFFFF, so a process still running is not taken for one that
    // returned 0.
    if (WaitForSingleObject(process, boundMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    return code;
}

namespace {

long long Value(const FILETIME& t) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

long long CreatedAt(HANDLE process) {
    FILETIME created = {}, ended = {}, kernel = {}, user = {};
    GetProcessTimes(process, &created, &ended, &kernel, &user);
    return Value(created);
}

// Meaningful only once the process has ended, so call ExitCode first; the handle must still be
// open.
long long EndedAt(HANDLE process) {
    FILETIME created = {}, ended = {}, kernel = {}, user = {};
    GetProcessTimes(process, &created, &ended, &kernel, &user);
    return Value(ended);
}

long long Now() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return Value(now);
}

HANDLE StartWith(const std::wstring& exe, const std::wstring& arguments, const std::wstring& cwd) {
    std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    // CreateProcessW may write into the command line, so it gets a writable copy with its own
    // null.
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &si, &pi))
        return nullptr;
    // Only the process handle goes to the caller, who must close it.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

HANDLE OpenRunning(const wchar_t* exeName) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return nullptr;
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    HANDLE found = nullptr;
    // Names are compared without regard to case. If a match cannot be opened, found stays null and
    // the search goes on to the next entry.
    for (BOOL ok = Process32FirstW(snap, &e); ok && !found; ok = Process32NextW(snap, &e))
        if (lstrcmpiW(e.szExeFile, exeName) == 0)
            found = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                e.th32ProcessID);
    CloseHandle(snap);
    return found;
}

bool ReadRunValue(std::wstring* text, DWORD* type, DWORD* bytes) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD kind = 0, size = 0;
    // The first query gets only type and size, to fit the buffer for the second.
    bool found = RegQueryValueExW(key, kRunValueName, nullptr, &kind, nullptr, &size) == ERROR_SUCCESS;
    if (found) {
        // The extra zero element ends the text even if it was stored without a null: 6 bytes give
        // 4 elements, three characters and a null.
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, 0);
        RegQueryValueExW(key, kRunValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
        *text = data.data();
        if (type) *type = kind;
        if (bytes) *bytes = size;
    }
    RegCloseKey(key);
    return found;
}

// Builds the path only; whether the task exists is for the caller to check.
std::wstring JobFile(const std::wstring& taskName) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Tasks\\" + taskName + L".job";
}

std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

}  // namespace helpers_e2e
