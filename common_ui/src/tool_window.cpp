#include "common_ui/tool_window.h"

#include <tlhelp32.h>

#include <cwchar>
#include <string>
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

const wchar_t* FileNameOf(const wchar_t* path) {
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

struct Search {
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectCandidate(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    wchar_t text[64] = {};
    if (!GetClassNameW(w, text, 64) || wcscmp(text, HP_DIALOG_CLASS) != 0) return TRUE;
    text[0] = 0;
    GetWindowTextW(w, text, 64);
    if (_wcsicmp(text, s->title) != 0) return TRUE;
    if (GetWindow(w, GW_OWNER) || IsMessageBoxWindow(w)) return TRUE;
    s->found.push_back(w);
    return TRUE;
}

// The program file of a process; empty when it has ended.
std::wstring ProgramOf(DWORD pid) {
    std::wstring program;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return program;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != pid) continue;
        program = FileNameOf(entry.szExeFile);
        break;
    }
    CloseHandle(snapshot);
    return program;
}

}  // namespace

bool IsMessageBoxWindow(HWND window) {
    wchar_t cls[32] = {};
    if (!GetClassNameW(window, cls, 32) || wcscmp(cls, HP_DIALOG_CLASS) != 0) return false;
    bool text = false, button = false;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!GetClassNameW(c, cls, 32)) return false;
        if (_wcsicmp(cls, L"Static") == 0) {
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
    for (HWND w : search.found) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        const std::wstring program = ProgramOf(pid);
        if (own && _wcsicmp(program.c_str(), own) == 0) return w;
        bool system = false;
        for (const ToolProgram& p : kPrograms) system = system || _wcsicmp(program.c_str(), p.program) == 0;
        if (!system && !program.empty()) return w;
    }
    return nullptr;
}
