// Programs of the machine itself (xdotool, the project's tools/ scripts) run
// from a test program under Wine, and the Unix paths they need.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

struct UnixRun {
    bool finished = false;  // false: still running when the bound passed
    int status = -1;        // the command's exit status
    std::string output;     // its standard output and error
};

// Runs the command line with /bin/sh and waits for its end. Wine starts a
// Unix program detached, with no process to wait for and no exit code, so
// the shell leaves both in files of the current folder.
UnixRun RunUnix(const std::string& command, DWORD boundMs = 60000);

// The Unix path of a path on Wine's drive Z: (Z:\a\b -> /a/b); empty for
// any other path.
std::string UnixPath(const std::wstring& windowsPath);

// Quoted for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace test_support
