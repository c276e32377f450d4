/*
 * Clears, copies and builds folder trees, and reads and writes whole files in one call. Both tree
 * walks recurse over a wildcard search and skip "." and "..", which would lead them back into the
 * same or the parent folder. CopyInstalledLayout relies on both: it empties the root before it
 * copies, so nothing from an earlier run stays. Failed opens show only as empty text or as nothing
 * written.
 */
#include "test_support/files.h"

#include <windows.h>

#include "driver_names.h"

namespace test_support {

void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &fd));
        // The search handle goes first, as an open one can keep the folder from being removed.
        // RemoveDirectoryW takes only an empty folder, so a file that could not be deleted leaves
        // its parents too.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        // The copy stands left of "&& ok", so after one failure the remaining entries are still
        // copied and the result stays false.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return ok;
}

// With rel "a\b" this creates root\a, then root\a\b, and returns the latter. CreateDirectoryW
// makes one level per call and fails harmlessly on a folder that exists; root itself must already
// be there.
std::wstring MakeFolders(const std::wstring& root, const std::wstring& rel) {
    std::wstring path = root;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find(L'\\', start);
        if (end == std::wstring::npos) end = rel.size();
        path += L"\\" + rel.substr(start, end - start);
        CreateDirectoryW(path.c_str(), nullptr);
        start = end + 1;
    }
    return path;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CopyInstalledLayout(const std::wstring& installed, const std::wstring& root, std::wstring folder) {
    RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (!CopyTree(installed, folder)) return false;
    for (const wchar_t* sys : {HP_DRIVER_FILE_32, HP_DRIVER_FILE_64}) {
        std::wstring above = installed + L"\\..\\" + sys;
        if (Exists(above)) CopyFileW(above.c_str(), (root + L"\\" + sys).c_str(), FALSE);
    }
    return true;
}

std::string ReadText(const std::wstring& path) {
    std::string data;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    // A file that can't be opened gives the same empty string as an empty file.
    if (f == INVALID_HANDLE_VALUE) return data;
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n) data.append(buf, n);
    CloseHandle(f);
    return data;
}

void WriteText(const std::wstring& path, const std::string& text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD n;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

void AppendText(const std::wstring& path, const std::string& text) {
    HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

std::string Narrow(const std::wstring& w, char unknown) {
    std::string s;
    // With unknown 0 the low byte is kept: U+0141 becomes 0x41, "A". With '?' it becomes "?".
    for (wchar_t c : w) s += unknown && c >= 128 ? unknown : static_cast<char>(c);
    return s;
}

}  // namespace test_support
