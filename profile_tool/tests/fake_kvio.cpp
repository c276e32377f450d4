// A stand-in for KvIoDll.dll beside the profile store tool in a start-up
// test (never part of the product): the EC's slot firmware in a few lines,
// with slot index 1 used and the others erased, and "fake.log" beside the
// library noting that it was used and released.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HMODULE g_self = nullptr;
DWORD g_slot = 0;

void Note(const char* line) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_self, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return;
    wcscpy(slash + 1, L"fake.log");
    if (FILE* f = _wfopen(path, L"ab")) {
        fprintf(f, "%s\r\n", line);
        fclose(f);
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) BOOL __cdecl ECOCDeck(HANDLE, DWORD command, DWORD parameter) {
    static bool first = true;
    if (first) Note("flash command");
    first = false;
    if (command == 3) g_slot = (0x7F000 - parameter) >> 12;
    return TRUE;
}

__declspec(dllexport) BOOL __cdecl ECProtocol(HANDLE, int read, DWORD address, DWORD, DWORD, BYTE* data) {
    if (!read) return TRUE;
    if (address == 0xCF0)
        *data = 0x6C;
    else if (address == 0x200)
        *data = g_slot == 1 ? 0x96 : 0xFF;
    else
        *data = 0xFF;
    return TRUE;
}

__declspec(dllexport) int __cdecl UninstallDriver(void) {
    Note("uninstall");
    return 1;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_self = instance;
    return TRUE;
}
