#include "test_support/unix.h"

#include <cstdio>

#include "test_support/files.h"
#include "test_support/process.h"

namespace test_support {

std::string UnixPath(const std::wstring& windowsPath) {
    if (windowsPath.size() < 2 || (windowsPath[0] != L'Z' && windowsPath[0] != L'z') || windowsPath[1] != L':')
        return {};
    std::string out;
    for (size_t i = 2; i < windowsPath.size(); ++i) {
        wchar_t c = windowsPath[i];
        if (c == L'\\') c = L'/';
        if (c > 0x7F) return {};  // only the plain paths of the build folder
        out += static_cast<char>(c);
    }
    return out.empty() ? "/" : out;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

UnixRun RunUnix(const std::string& command, DWORD boundMs) {
    static LONG counter = 0;
    UnixRun run;
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // The files need a Unix path: the build folder when the test left it.
    std::wstring folder = UnixPath(cwd).empty() ? std::wstring(HP_BUILD_DIR) : std::wstring(cwd);
    std::wstring base = folder + L"\\unix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(InterlockedIncrement(&counter));
    std::wstring outFile = base + L".out", doneFile = base + L".done";
    std::string unixOut = UnixPath(outFile), unixDone = UnixPath(doneFile);
    if (unixOut.empty()) return run;
    DeleteFileW(outFile.c_str());
    DeleteFileW(doneFile.c_str());
    // The status goes to a file of its own, renamed into place once written,
    // so a file that exists is complete.
    std::string script = "(" + command + ") >" + ShellQuote(unixOut) + " 2>&1; echo $? >" +
                         ShellQuote(unixDone + ".tmp") + "; mv " + ShellQuote(unixDone + ".tmp") + " " +
                         ShellQuote(unixDone);
    // One quoted argument as the command line is split into arguments:
    // backslashes count only before a quote.
    std::wstring line = L"Z:\\bin\\sh -c \"";
    size_t slashes = 0;
    for (char c : script) {
        if (c == '\\') {
            ++slashes;
        } else {
            if (c == '"') line.append(slashes + 1, L'\\');
            slashes = 0;
        }
        line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    line.append(slashes, L'\\');
    line += L"\"";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return run;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    run.finished = WaitFor([&] { return Exists(doneFile); }, boundMs, false, 20);
    if (!run.finished) return run;
    std::string status = ReadText(doneFile);
    if (sscanf(status.c_str(), "%d", &run.status) != 1) run.status = -1;
    run.output = ReadText(outFile);
    DeleteFileW(outFile.c_str());
    DeleteFileW(doneFile.c_str());
    return run;
}

}  // namespace test_support
