/*
 * Writes, deletes and looks for the current user's Run value that starts KRAppLoader.exe at logon.
 * Each operation opens the same key with just the access it needs and closes it before returning.
 * Presence is judged by the loader's name in the data, so a value of this name that starts
 * something else counts as absent.
 */
#include <vector>

#include "configuration_tool/autorun.h"

const wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValueName[] = L"HaldenPanel2";

// The folder must end with a separator, because the file name is appended directly.
std::wstring RunValueData(const std::wstring& panelFolder) {
    return L"\"" + panelFolder + L"KRAppLoader.exe\" \"-AutoRun 5000\"";
}

bool WriteRunValue(const std::wstring& panelFolder) {
    HKEY key = nullptr;
    // A fresh profile may have no Run key yet.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring data = RunValueData(panelFolder);
    // The registry wants the size in bytes, with the terminating null included.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    LONG rc = RegSetValueExW(key, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool DeleteRunValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    LONG rc = RegDeleteValueW(key, kRunValueName);
    RegCloseKey(key);
    // A value that is already gone counts as deleted, but a key that cannot be opened does not.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool IsRunValuePresent() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    bool present = false;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, kRunValueName, nullptr, nullptr, nullptr, &bytes) == ERROR_SUCCESS && bytes > 0) {
        // Twice the size, zeroed: the text ends even when the stored data has
        // no terminating null.
        std::vector<wchar_t> text(bytes + 1, L'\0');
        // A value that grew since the first query fails here instead of overrunning the buffer.
        DWORD size = bytes;
        if (RegQueryValueExW(key, kRunValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) ==
                ERROR_SUCCESS &&
            size <= bytes)
            present = wcsstr(text.data(), L"KRAppLoader.exe") != nullptr;
    }
    RegCloseKey(key);
    return present;
}
