// Stands in for a program that the loader starts: appends one line with its
// creation time and command line to <its own path without .exe>.log, then
// ends. Never part of the product.
#include <windows.h>

#include <string>

#include "test_support/files.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring log = self;
    log = log.substr(0, log.size() - 4) + L".log";
    FILETIME created = {}, ended = {}, kernel = {}, user = {};
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    unsigned long long when = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    test_support::AppendText(log, "created=" + std::to_string(when) + " cmd=" +
                                      test_support::Narrow(GetCommandLineW(), '?') + "\n");
    return 0;
}
