// The launch token: how a starting program hands a tool the inherited driver
// handle, and how the tool checks it before it does anything else.
//
// Command line of a started tool:  "<full path>" -c3f07b62,246913,<handle>,
#pragma once

#include <windows.h>

#include <string>

// The token part that follows the path: " -c3f07b62,246913,<handle>,".
std::wstring BuildLaunchToken(HANDLE driverHandle);

// The whole command line, the path quoted so that blanks in it are safe.
std::wstring BuildLaunchCommandLine(const std::wstring& toolPath, HANDLE driverHandle);

// Starts a tool with the token. The application name is set, the path is
// quoted, and handle inheritance is on so the driver handle is valid in the
// child under the same number; the process and thread handles themselves are
// not inheritable and are closed at once. showCmd goes into STARTUPINFO.
// Returns false when the process could not be created (GetLastError tells why).
bool StartToolWithToken(const std::wstring& toolPath, HANDLE driverHandle, WORD showCmd = SW_SHOW);

struct LaunchToken {
    HANDLE driverHandle = nullptr;  // 0 when the field held no usable handle value
    std::wstring toolFolder;        // ends in a backslash
};

// Checks the text of a command line. False when it is not a launch token:
// only a path, no ".exe", fewer than three comma-ended fields, or fixed
// fields that differ. A third field that is not a positive handle value
// gives a token whose handle is 0 (the tool then reports it).
bool ParseLaunchTokenText(const std::wstring& commandLine, LaunchToken* token);

enum class LaunchCheck {
    Ok,              // go on with token
    AlreadyRunning,  // another copy holds the single-instance mutex: end silently
    NoToken,         // started without a valid token: end silently
};

// Start-up check of a tool. When mutexName is given, creates that
// single-instance mutex once and returns it in *mutex (the tool keeps it until
// it ends); a tool that created its mutex itself passes nullptr. Parses
// GetCommandLineW(); the tool folder is taken from the program's own module
// path, not from the command-line text.
LaunchCheck ParseLaunchToken(const wchar_t* mutexName, HANDLE* mutex, LaunchToken* token);
