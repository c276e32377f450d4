/*
 * Lets a test wait for windows, boxes and processes without blocking its own message handling, and
 * counts the GDI objects it leaves behind. PumpUntil dispatches on the calling thread, while
 * BoxReader polls FindBox on a thread of its own and presses the button, so the test may meanwhile
 * sit inside a modal call. The box that was seen passes between the two threads only through a
 * join. StartApp gives the process id that FindBox and BoxReader use to pick out another program's
 * box.
 */
#include "fx_test_util.h"

#include <winternl.h>

#include <cstdio>

// NtCurrentTeb reads the TEB through the segment register.
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace fxtest {

// The condition is tested before the time-out, so one that already holds succeeds even with a
// time-out of 0. The unsigned difference of tick counts stays right when the counter wraps.
// Handlers of the calling thread run inside this call.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > timeoutMs) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // Asked again after the queue is empty, so a condition met by a message just dispatched
        // does not cost another wait. The wait itself ends after 10 ms, since a condition may
        // change without a message.
        if (done()) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

namespace {

// One entry of the GDI handle table (GDI_TABLE_ENTRY / GDI_HANDLE_ENTRY).
struct GdiHandleEntry {
    // The fields mirror entries in memory that the system lays out, so their order and sizes must
    // stay as they are.
    void* kernel;
    USHORT processId;
    USHORT count;
    USHORT upper;
    UCHAR type;
    UCHAR flags;
    void* user;
};

long CountHandleTable() {
    PPEB peb = NtCurrentTeb()->ProcessEnvironmentBlock;
#ifdef _WIN64
    const size_t offset = 0xF8;
#else
    const size_t offset = 0x94;
#endif
    // The offset counts bytes, hence the cast to BYTE* before the addition.
    auto* table = *reinterpret_cast<GdiHandleEntry**>(reinterpret_cast<BYTE*>(peb) + offset);
    // -1 tells a table that is not there from a count of zero.
    if (!table) return -1;
    // Windows shares one table among processes (entries carry the owner's
    // id); Wine keeps one per process and leaves the id 0.
    USHORT pid = static_cast<USHORT>(::GetCurrentProcessId());
    long n = 0;
    for (int i = 0; i < 0x10000; ++i)
        if (table[i].type != 0 && (table[i].processId == pid || table[i].processId == 0)) ++n;
    return n;
}

}  // namespace

long GdiObjectCount() {
    DWORD n = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    if (n > 0) return static_cast<long>(n);
    return CountHandleTable();
}

namespace {

struct BoxSearch {
    DWORD pid;
    const std::wstring* contains;
    SeenBox* seen;
    BoxMatch match;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match is
// the one reported.
BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<BoxSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != f->pid || !::IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (wcscmp(cls, L"#32770") != 0) return TRUE;
    wchar_t text[512] = {};
    ::GetDlgItemTextW(hwnd, 0xFFFF, text, 512);  // the message text of a message box
    wchar_t caption[256] = {};
    ::GetWindowTextW(hwnd, caption, 256);
    // A text matches when it contains the wanted string, a caption only when it equals it.
    if (f->match == BoxMatch::kText ? !wcsstr(text, f->contains->c_str()) : *f->contains != caption) return TRUE;
    f->seen->hwnd = hwnd;
    f->seen->caption = caption;
    f->seen->text = text;
    f->seen->owner = ::GetWindow(hwnd, GW_OWNER);
    return FALSE;
}

}  // namespace

SeenBox FindBox(DWORD pid, const std::wstring& contains, BoxMatch match) {
    SeenBox seen;
    BoxSearch f = {pid, &contains, &seen, match};
    ::EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&f));
    return seen;
}

// The thread starts in the constructor's body, when seen_ is already built; thread_ is declared
// first, so starting it in an initializer would be too early. The arguments are captured by value
// because the constructor returns while the thread still uses them.
BoxReader::BoxReader(DWORD pid, std::wstring contains, DWORD timeoutMs, Match match) {
    thread_ = std::thread([this, pid, contains, timeoutMs, match] {
        DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < timeoutMs) {
            seen_ = FindBox(pid, contains, match);
            if (seen_.hwnd) {
                ::Sleep(50);
                HWND ok = ::GetDlgItem(seen_.hwnd, IDOK);
                // Posted and not sent, so this thread does not wait for the box's thread to handle
                // the click.
                if (ok) ::PostMessageW(ok, BM_CLICK, 0, 0);
                else ::PostMessageW(seen_.hwnd, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(20);
        }
    });
}

// A std::thread destroyed while joinable ends the program. The join can last until a box comes or
// the time-out passes.
BoxReader::~BoxReader() {
    if (thread_.joinable()) thread_.join();
}

// Joining first makes seen_ readable without a lock. hwnd is null if no box came in time, and a
// second call gives the same answer.
SeenBox BoxReader::Join() {
    if (thread_.joinable()) thread_.join();
    return seen_;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    // Keeps the last backslash: "C:\t\a.exe" gives "C:\t\". Without a backslash npos + 1 wraps to
    // 0 and the result is empty.
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// The caller owns the returned process handle and closes it; null means that the start failed.
HANDLE StartApp(const std::wstring& args, DWORD* pid, const wchar_t* program) {
    std::wstring exe = ProgramFolder() + program;
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // A fresh Wine prefix may refuse a start while it is still settling: a
    // few tries, and the error of the last one on the test's output.
    for (int attempt = 0;; ++attempt) {
        // CreateProcessW may write into the command line, so each try gets a fresh writable copy.
        std::wstring line = cmd;
        if (::CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, ProgramFolder().c_str(),
                             &si, &pi))
            break;
        // Attempts 0 to 4 make five tries with four pauses of 300 ms between them.
        if (attempt == 4) {
            fprintf(stderr, "CreateProcess of %ls failed: %lu\n", exe.c_str(), ::GetLastError());
            return nullptr;
        }
        ::Sleep(300);
    }
    ::CloseHandle(pi.hThread);
    if (pid) *pid = pi.dwProcessId;
    return pi.hProcess;
}

}  // namespace fxtest
