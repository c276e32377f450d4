// A stand-in for the programs that load KvIoDll: loads the library from its
// own folder and runs the commands of its command line in order, printing
// one line per result.
//   init | handle | uninstall | smbus | bios | child | use <handle>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "kvio_exports.h"

namespace {

// Set once by wmain before the first command runs and read by each Export call; the library stays
// loaded until the process exits.
HMODULE g_lib = nullptr;

// T must be the exact function pointer type of the named export, because the detour through void*
// switches off the compiler's check of the signature.
template <typename T>
T Export(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(g_lib, name)));
}

// The flush keeps the order of the output: on a pipe stdout is buffered, and without it a line
// from the child process could come out ahead of lines this process printed earlier.
void Line(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    vwprintf(format, args);
    va_end(args);
    wprintf(L"\n");
    fflush(stdout);
}

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The identification string after the first "$KB$" (either case) of the BIOS area.
std::string BiosId(const std::vector<unsigned char>& area) {
    // Written as i + 4 <= size so that an area shorter than four bytes runs no pass; size - 4
    // would wrap around.
    for (size_t i = 0; i + 4 <= area.size(); ++i) {
        // Setting bit 0x20 folds upper case to lower: 'K' is 0x4B and becomes 0x6B, 'k'.
        if (area[i] == '$' && (area[i + 1] | 0x20) == 'k' && (area[i + 2] | 0x20) == 'b' && area[i + 3] == '$') {
            std::string id;
            for (size_t j = i + 4; j < area.size() && area[j]; ++j) id += static_cast<char>(area[j]);
            return id;
        }
    }
    return "";
}

int StartChild(HANDLE device) {
    std::wstring exe = OwnPath();
    // The handle travels as a plain decimal number. It means the same object in the child only
    // because inheritance keeps handle values unchanged.
    std::wstring cmd = L"\"" + exe + L"\" use " + std::to_wstring(reinterpret_cast<uintptr_t>(device));
    // CreateProcessW may write into its command line, so it gets a mutable, zero-terminated copy.
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // TRUE lets the child inherit handles, but only those that were themselves opened as
    // inheritable.
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring self = OwnPath();
    // A full path makes the loader take the copy beside this program; the + 1 keeps the trailing
    // backslash.
    std::wstring dll = self.substr(0, self.find_last_of(L'\\') + 1) + KVIO_DLL_NAME;
    g_lib = LoadLibraryW(dll.c_str());
    if (!g_lib) {
        Line(L"load=0");
        return 2;
    }
    // The last failure decides the exit code: 1 for a failed use, 3 for an unknown command.
    // Failures of the other commands show only in their printed lines.
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::wstring c = argv[i];
        if (c == L"init") {
            Line(L"InitialDriver=%d", Export<PFN_InitialDriver>("InitialDriver")(1));
        } else if (c == L"handle") {
            Line(L"handle=%llu", static_cast<unsigned long long>(
                                     reinterpret_cast<uintptr_t>(Export<PFN_GetDriverHandle>("GetDriverHandle")())));
        } else if (c == L"uninstall") {
            Line(L"UninstallDriver=%d", Export<PFN_UninstallDriver>("UninstallDriver")());
        } else if (c == L"smbus") {
            auto base = Export<PFN_GetSMBusBaseAddress>("GetSMBusBaseAddress");
            Line(L"smbus=%04x,%04x,%u", base(0) & 0xFFFF, base(1) & 0xFFFF,
                 static_cast<unsigned>(Export<PFN_GetSMBusType>("GetSMBusType")()));
        } else if (c == L"bios") {
            HANDLE h = Export<PFN_GetDriverHandle>("GetDriverHandle")();
            // 0x20000 bytes from 0xE0000 reach up to 0xFFFFF. The buffer starts zeroed, so if
            // nothing is copied no tag is found and the id prints empty.
            std::vector<unsigned char> area(0x20000);
            BOOL ok = Export<PFN_CopyBiosIdSection>("CopyBiosIdSection")(h, 0xE0000, 1, 0x20000, area.data());
            std::string id = BiosId(area);
            Line(L"bios=%d,%ls", ok ? 1 : 0, std::wstring(id.begin(), id.end()).c_str());
        } else if (c == L"child") {
            // StartChild waits for the child, so the child's own "use=" line comes before this
            // one.
            Line(L"child=%d", StartChild(Export<PFN_GetDriverHandle>("GetDriverHandle")()));
        } else if (c == L"use" && i + 1 < argc) {
            // The inherited handle value, as a tool takes it from its launch token.
            HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wcstoui64(argv[++i], nullptr, 10)));
            DWORD id = 0;
            BOOL ok = Export<PFN_PciProtocol2>("PciProtocol2")(h, 1, 0x8000FB00, &id);
            Line(L"use=%08x,%d", id, ok ? 1 : 0);
            if (!ok) status = 1;
        } else {
            Line(L"unknown=%ls", argv[i]);
            status = 3;
        }
    }
    return status;
}
