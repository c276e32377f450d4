// Starting programs and waiting for things from test programs.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// Polls pred every pollMs until it holds or boundMs passes; pumpMessages
// lets windows of the calling thread answer while it waits.
template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs, bool pumpMessages, DWORD pollMs = 20) {
    DWORD start = GetTickCount();
    for (;;) {
        if (pred()) return true;
        if (GetTickCount() - start > boundMs) return false;
        if (pumpMessages) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        Sleep(pollMs);
    }
}

// The folder of this program, without a trailing backslash.
std::wstring OwnFolder();
// Threads of this process now (toolhelp snapshot).
int ThreadsOfThisProcess();

// Starts "exe" args, in exe's folder or else in ours; the process handle, or
// null.
HANDLE Start(const std::wstring& exe, const std::wstring& args = L"", bool inExeFolder = true);
// CreateProcessW, made again when Wine's loader fails the new process
// before any of the program runs (ERROR_INTERNAL_ERROR, seen now and then on
// a loaded machine), as a person would start it again.
BOOL CreateProcessRetried(const wchar_t* exe, wchar_t* commandLine, BOOL inherit, DWORD flags, const wchar_t* dir,
                          STARTUPINFOW* si, PROCESS_INFORMATION* pi);
bool Ended(HANDLE process);
// The program file a running process was started from, its path made full
// (".." resolved); empty when it cannot be read.
std::wstring ImageOf(DWORD pid);
// The process that started pid (toolhelp snapshot); 0 when it is not found.
DWORD ParentOf(DWORD pid);
// The program file name of every running process by id, and with parents
// the id of the process that started each.
std::map<DWORD, std::wstring> Processes(std::map<DWORD, DWORD>* parents = nullptr);
// The ids of the processes that run the program file exe (case ignored).
std::vector<DWORD> ProcessesOf(const wchar_t* exe);
// Terminates a process the test started when it still runs, waits briefly
// for its end, closes the handle and clears it; a null handle is left alone.
void EndProcess(HANDLE& process);
// Terminates the process that owns window w and waits briefly for its end.
void EndWindowOwner(HWND w);
// Terminates the processes that own a top-level window of windowClass with
// one of these titles: the tools a test started, or that started each other.
void EndWindowOwners(std::initializer_list<const wchar_t*> titles, const wchar_t* windowClass = L"#32770");

struct Captured {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;  // standard output and error, as written
};

// Runs "exe" args (in cwd when given) with its output on a pipe, waiting up
// to timeoutMs for its end after the pipe closes.
Captured RunCaptured(const std::wstring& exe, const std::wstring& args, const std::wstring& cwd = L"",
                     DWORD timeoutMs = 60000);

}  // namespace test_support
