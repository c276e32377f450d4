/*
 * Starts, lists and ends processes for the tests. Starting goes through CreateProcessRetried, and
 * ending through EndProcess, which also closes the handle. The lookups by name and by parent each
 * take a new snapshot through Processes, so their answers can be out of date as soon as they
 * return.
 */
#include "test_support/process.h"

#include <tlhelp32.h>

#include <vector>

namespace test_support {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    // The result has no trailing backslash.
    return p.substr(0, p.find_last_of(L'\\'));
}

int ThreadsOfThisProcess() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 e = {};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
}

// Closes the handle and sets the caller's variable to null, so a second call does nothing. The
// handle needs the right to synchronize, and to terminate if the process still runs.
void EndProcess(HANDLE& process) {
    if (!process) return;
    if (!Ended(process)) {
        TerminateProcess(process, 9);
        // TerminateProcess only starts the end; the wait gives the process up to five seconds to
        // be gone.
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    process = nullptr;
}

void EndWindowOwner(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    // A null or dead window leaves pid 0 and thus a null handle, which EndProcess ignores.
    HANDLE p = pid ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid) : nullptr;
    EndProcess(p);
}

void EndWindowOwners(std::initializer_list<const wchar_t*> titles, const wchar_t* windowClass) {
    // FindWindowW gives one window per title, so of several with the same title only one owner is
    // ended.
    for (const wchar_t* title : titles) EndWindowOwner(FindWindowW(windowClass, title));
}

// Tries up to three times, but only while the error is ERROR_INTERNAL_ERROR; any other, such as a
// missing file, ends the loop at once. commandLine must be writable, as CreateProcessW may change
// it in place.
BOOL CreateProcessRetried(const wchar_t* exe, wchar_t* commandLine, BOOL inherit, DWORD flags, const wchar_t* dir,
                          STARTUPINFOW* si, PROCESS_INFORMATION* pi) {
    BOOL created = FALSE;
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
        created = CreateProcessW(exe, commandLine, nullptr, nullptr, inherit, flags, nullptr, dir, si, pi);
        if (!created && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    return created;
}

// The caller owns the returned handle; null means the start failed. The quotes keep a path with
// blanks in one piece: C:\a b\t.exe with -x becomes "C:\a b\t.exe" -x. Without inExeFolder the
// child gets this process's current folder.
HANDLE Start(const std::wstring& exe, const std::wstring& args, bool inExeFolder) {
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    std::wstring dir = exe.substr(0, exe.find_last_of(L'\\'));
    if (!CreateProcessRetried(exe.c_str(), &cmd[0], FALSE, 0, inExeFolder ? dir.c_str() : nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// A wait of zero only polls. An invalid handle counts as not ended.
bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

std::wstring ImageOf(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return L"";
    wchar_t path[MAX_PATH] = {}, full[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!ok || !GetFullPathNameW(path, MAX_PATH, full, nullptr)) return L"";
    return full;
}

// Maps process ids to file names without a folder. Entries are added to parents, which is not
// cleared first.
std::map<DWORD, std::wstring> Processes(std::map<DWORD, DWORD>* parents) {
    std::map<DWORD, std::wstring> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        out[e.th32ProcessID] = e.szExeFile;
        if (parents) (*parents)[e.th32ProcessID] = e.th32ParentProcessID;
    }
    CloseHandle(snap);
    return out;
}

std::vector<DWORD> ProcessesOf(const wchar_t* exe) {
    std::vector<DWORD> pids;
    for (const auto& p : Processes())
        if (_wcsicmp(p.second.c_str(), exe) == 0) pids.push_back(p.first);
    return pids;
}

DWORD ParentOf(DWORD pid) {
    std::map<DWORD, DWORD> parents;
    Processes(&parents);
    auto it = parents.find(pid);
    // 0 stands for a process that is not in the snapshot.
    return it == parents.end() ? 0 : it->second;
}

Captured RunCaptured(const std::wstring& exe, const std::wstring& args, const std::wstring& cwd, DWORD timeoutMs) {
    Captured run;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
    // Only the write end may pass to the child: handles are inherited, and the read end is ours
    // alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    // Both streams share one pipe, so output holds them mixed in the order they were written.
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessRetried(exe.c_str(), line.data(), TRUE, 0, cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    // Our copy of the write end must go, or the read below never ends.
    CloseHandle(writeEnd);
    if (started) {
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got) run.output.append(buf, got);
        // The wait comes after the reading, since a child blocked on a full pipe would never exit.
        WaitForSingleObject(pi.hProcess, timeoutMs);
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

}  // namespace test_support
