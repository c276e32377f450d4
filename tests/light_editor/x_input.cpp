#include "x_input.h"

#include <windows.h>

#include <vector>

#include "test_support/files.h"
#include "test_support/process.h"

namespace xinput {

namespace {

// The Unix path of a path on Wine's drive Z: (the root of the Unix tree).
std::string UnixPath(const std::wstring& zPath) {
    std::string unix;
    for (wchar_t c : zPath.substr(2)) unix += c == L'\\' ? '/' : static_cast<char>(c);
    return unix;
}

}  // namespace

bool Xdotool(const std::string& arguments) {
    // Wine starts a Unix program without a process handle to wait on: the
    // shell leaves xdotool's exit status in a file of its own, renamed into
    // place once written.
    static int serial = 0;
    const std::wstring mark = std::wstring(HP_BUILD_DIR) + L"\\xdotool." + std::to_wstring(GetCurrentProcessId()) +
                              L"." + std::to_wstring(++serial);
    DeleteFileW(mark.c_str());
    const std::string done = UnixPath(mark);
    const std::string script =
        "xdotool " + arguments + "; echo $? > '" + done + ".tmp' && mv '" + done + ".tmp' '" + done + "'";
    std::wstring line = L"sh -c \"";
    for (char c : script) line += static_cast<wchar_t>(c);
    line += L"\"";
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (!test_support::WaitFor([&] { return test_support::Exists(mark); }, 30000, false)) return false;
    const std::string status = test_support::ReadText(mark);
    DeleteFileW(mark.c_str());
    return status.compare(0, 1, "0") == 0 && (status.size() == 1 || status[1] == '\n');
}

bool MoveTo(int x, int y) { return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }

bool ClickAt(int x, int y) { return MoveTo(x, y) && Xdotool("click 1"); }

bool Key(const std::string& name) { return Xdotool("key " + name); }

bool Wheel(int x, int y, int notches) {
    if (!MoveTo(x, y)) return false;
    const char* button = notches > 0 ? "4" : "5";
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        if (!Xdotool(std::string("click ") + button)) return false;
    return true;
}

}  // namespace xinput
