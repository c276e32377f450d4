/*
 * Finds a tool's main window from its title, checking which program owns the window.
 * FindToolMainWindow has EnumWindows pass each top-level window to CollectCandidate, which keeps
 * unowned dialogs with the right class and title that do not look like message boxes. The owner of
 * each kept window is then looked up in a process snapshot, and its file name is checked against
 * kPrograms. The first window to pass, in enumeration order, is returned.
 */
#include "common_ui/tool_window.h"

#include <tlhelp32.h>

#include <cwchar>
#include <vector>

#include "panel_shared.h"

namespace {

struct ToolProgram {
    const wchar_t* title;    // null: a program of the system without a tool window
    const wchar_t* program;  // its file name
};

const ToolProgram kPrograms[] = {
    {HP_TITLE_HWM, L"kchhwm.exe"},          {HP_TITLE_OC, L"Overclocking.exe"},
    {HP_TITLE_LIGHT, L"CorvexLight.exe"},   {HP_TITLE_CXOCPANEL, L"CxOcPanel.exe"},
    {HP_TITLE_VESTREL, L"Vestrel.exe"},     {HP_TITLE_OCDECK, L"KvOcDeck.exe"},
    {HP_TITLE_CONFIG, L"Kvcxhncfg.exe"},    {nullptr, L"HaldenPanel2.exe"},
};

struct Search {
    const wchar_t* title;
    std::vector<HWND> found;
};

// Each path returns TRUE, because FALSE would end the enumeration and lose later candidates.
BOOL CALLBACK CollectCandidate(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    wchar_t text[64] = {};
    if (!GetClassNameW(w, text, 64) || wcscmp(text, HP_DIALOG_CLASS) != 0) return TRUE;
    // Clears the class name, so a failed title read cannot leave it to be compared as a title.
    text[0] = 0;
    GetWindowTextW(w, text, 64);
    if (_wcsicmp(text, s->title) != 0) return TRUE;
    if (GetWindow(w, GW_OWNER) || IsMessageBoxWindow(w)) return TRUE;
    s->found.push_back(w);
    return TRUE;
}

}  // namespace

// The result points into path and lives only as long as it does.
const wchar_t* ProgramFileName(const wchar_t* path) {
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

bool IsSystemProgram(const std::wstring& program) {
    for (const ToolProgram& p : kPrograms)
        if (_wcsicmp(program.c_str(), p.program) == 0) return true;
    return false;
}

std::unordered_map<DWORD, std::wstring> RunningPrograms() {
    std::unordered_map<DWORD, std::wstring> programs;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // With an empty map FindToolMainWindow skips every candidate and returns null.
    if (snapshot == INVALID_HANDLE_VALUE) return programs;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        programs[entry.th32ProcessID] = ProgramFileName(entry.szExeFile);
    CloseHandle(snapshot);
    return programs;
}

bool IsMessageBoxWindow(HWND window) {
    wchar_t cls[32] = {};
    if (!GetClassNameW(window, cls, 32) || wcscmp(cls, HP_DIALOG_CLASS) != 0) return false;
    bool text = false, button = false;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!GetClassNameW(c, cls, 32)) return false;
        if (_wcsicmp(cls, L"Static") == 0) {
            // A static with another id, such as an icon, does not count as the text but does not
            // rule the window out either.
            text = text || GetDlgCtrlID(c) == 0xFFFF;
        } else if (_wcsicmp(cls, L"Button") == 0) {
            button = true;
        } else {
            return false;
        }
    }
    return text && button;
}

HWND FindToolMainWindow(const wchar_t* title) {
    if (!title) return nullptr;
    Search search = {title, {}};
    EnumWindows(CollectCandidate, reinterpret_cast<LPARAM>(&search));
    const wchar_t* own = nullptr;
    for (const ToolProgram& p : kPrograms)
        if (p.title && _wcsicmp(p.title, title) == 0) own = p.program;
    if (search.found.empty()) return nullptr;
    const std::unordered_map<DWORD, std::wstring> programs = RunningPrograms();
    for (HWND w : search.found) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        auto it = programs.find(pid);
        if (it == programs.end()) continue;  // ended meanwhile
        if (own && _wcsicmp(it->second.c_str(), own) == 0) return w;
        // A listed program passes only when paired with the title; an unlisted one passes for any
        // title.
        if (!IsSystemProgram(it->second)) return w;
    }
    return nullptr;
}
