// What the helpers' end-to-end test programs share: the installed folder,
// answering a helper's box, process times, the Run value and the task file.
#pragma once

#include <windows.h>

#include <string>

namespace helpers_e2e {

// The installed panel folder, with its final backslash.
extern const std::wstring kInstalled;

// FILETIME units.
constexpr long long kMs = 10000;
// GetTickCount's whole milliseconds against exact process times.
constexpr long long kClockSlack = 20 * kMs;

struct Box {
    bool shown = false;
    std::wstring caption, text;
};

// Waits for the process's message box, reads it and presses button.
Box AnswerBox(HANDLE process, int button, DWORD boundMs = 60000);

// Exit code after the end, 0xFFFFFFFF when it did not end within the bound.
DWORD ExitCode(HANDLE process, DWORD boundMs = 60000);

long long CreatedAt(HANDLE process);
long long EndedAt(HANDLE process);
long long Now();

// Starts exe (quoted) with arguments as they stand; null on failure.
HANDLE StartWith(const std::wstring& exe, const std::wstring& arguments, const std::wstring& cwd = L"");

// The first running process of that file name, opened for waiting and
// times; null when there is none.
HANDLE OpenRunning(const wchar_t* exeName);

// The Run value "HaldenPanel2": its text, type and stored size; false when
// it is not there.
bool ReadRunValue(std::wstring* text, DWORD* type = nullptr, DWORD* bytes = nullptr);

// The scheduler's file of a task: %windir%\Tasks\<name>.job.
std::wstring JobFile(const std::wstring& taskName);

std::string Narrow(const std::wstring& w);

}  // namespace helpers_e2e
