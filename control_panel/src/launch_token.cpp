#include "panel/launch_token.h"

#include <panel_shared.h>

#include <climits>
#include <cwctype>
#include <vector>

namespace {

// Reads a handle value the way the token carries it: leading white space,
// an optional sign, decimal digits up to the first other character. Values
// that cannot be a handle (none, negative, too large) give 0.
HANDLE ParseHandleField(const std::wstring& field) {
    size_t i = 0;
    while (i < field.size() && iswspace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'+' || field[i] == L'-')) {
        negative = field[i] == L'-';
        ++i;
    }
    unsigned long long value = 0;
    bool digits = false;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
        digits = true;
        value = value * 10 + static_cast<unsigned>(field[i] - L'0');
        if (value > static_cast<unsigned long long>(INTPTR_MAX)) return nullptr;
    }
    // Negative values are pseudo-handles, never an inherited device handle.
    if (!digits || negative || value == 0) return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value));
}

std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

std::wstring BuildLaunchToken(HANDLE driverHandle) {
    // Pointer-sized: handle values fit in 32 bits, but parse and print them
    // at full width so nothing is cut on 64-bit builds.
    long long value = static_cast<long long>(reinterpret_cast<INT_PTR>(driverHandle));
    return std::wstring(L" -") + HP_TOKEN_WORD + L"," + HP_TOKEN_NUMBER + L"," + std::to_wstring(value) + L",";
}

std::wstring BuildLaunchCommandLine(const std::wstring& toolPath, HANDLE driverHandle) {
    return L"\"" + toolPath + L"\"" + BuildLaunchToken(driverHandle);
}

bool StartToolWithToken(const std::wstring& toolPath, HANDLE driverHandle, WORD showCmd) {
    std::wstring cmd = BuildLaunchCommandLine(toolPath, driverHandle);
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = showCmd;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(toolPath.c_str(), buf.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool ParseLaunchTokenText(const std::wstring& commandLine, LaunchToken* token) {
    std::wstring text = commandLine;
    if (!text.empty() && text.back() == L' ') text.pop_back();

    // The path ends at ".exe" followed (after a closing quote for a quoted
    // path) by " -". Looking for that whole boundary keeps ".exe" inside a
    // folder name from being taken for the end of the path.
    const bool quoted = !text.empty() && text[0] == L'"';
    std::wstring path;
    size_t rest = std::wstring::npos;
    if (quoted) {
        size_t close = text.find(L'"', 1);
        if (close == std::wstring::npos || close < 5) return false;
        path = text.substr(1, close - 1);
        if (path.compare(path.size() - 4, 4, L".exe") != 0) return false;
        if (text.compare(close + 1, 2, L" -") != 0) return false;
        rest = close + 3;
    } else {
        for (size_t pos = text.find(L".exe"); pos != std::wstring::npos; pos = text.find(L".exe", pos + 1)) {
            if (text.compare(pos + 4, 2, L" -") == 0) {
                path = text.substr(0, pos + 4);
                rest = pos + 6;
                break;
            }
        }
        if (rest == std::wstring::npos) return false;
    }

    // Comma-ended fields; text after the last comma is not a field.
    std::vector<std::wstring> fields;
    size_t start = rest;
    for (size_t comma = text.find(L',', start); comma != std::wstring::npos; comma = text.find(L',', start)) {
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (fields.size() < 3 || fields[0] != HP_TOKEN_WORD || fields[1] != HP_TOKEN_NUMBER) return false;

    if (token) {
        token->driverHandle = ParseHandleField(fields[2]);
        token->toolFolder = FolderOf(path);
    }
    return true;
}

LaunchCheck ParseLaunchToken(const wchar_t* mutexName, HANDLE* mutex, LaunchToken* token) {
    if (mutex) *mutex = nullptr;
    if (mutexName) {
        HANDLE m = CreateMutexW(nullptr, FALSE, mutexName);
        if (m && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(m);
            return LaunchCheck::AlreadyRunning;
        }
        if (mutex)
            *mutex = m;
        else if (m)
            CloseHandle(m);
    }
    LaunchToken parsed;
    if (!ParseLaunchTokenText(GetCommandLineW(), &parsed)) {
        if (mutex && *mutex) {
            CloseHandle(*mutex);
            *mutex = nullptr;
        }
        return LaunchCheck::NoToken;
    }
    // The folder decides which files and DLLs the tool uses: take it from the
    // module itself, not from text that any caller could have written.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) break;
        if (n < buf.size()) {
            parsed.toolFolder = FolderOf(std::wstring(buf.data(), n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    if (token) *token = parsed;
    return LaunchCheck::Ok;
}
