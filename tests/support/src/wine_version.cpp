/*
 * Makes Wine report a chosen Windows version to one program for as long as an object lives. The
 * constructor notes what the program's AppDefaults key held and then writes the new value; the
 * destructor puts the old value back or removes the one it wrote. The helpers work on
 * HKEY_CURRENT_USER and open and close the key themselves.
 */
#include "test_support/wine_version.h"

#include <vector>

namespace test_support {

namespace {

std::wstring KeyOf(const std::wstring& exeName) { return L"Software\\Wine\\AppDefaults\\" + exeName; }

bool ReadVersion(const std::wstring& key, std::wstring* value) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = 0;
    bool found = RegQueryValueExW(k, L"Version", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ;
    if (found) {
        // One element more than the stored bytes need, because the registry may hand back a REG_SZ
        // without its terminating null.
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
        RegQueryValueExW(k, L"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &bytes);
        *value = text.data();
    }
    RegCloseKey(k);
    return found;
}

bool WriteVersion(const std::wstring& key, const std::wstring& version) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(k, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                             static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

void RemoveVersion(const std::wstring& key, bool removeKey) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
        RegDeleteValueW(k, L"Version");
        RegCloseKey(k);
    }
    // Only a key this helper made, and only when nothing else went into it.
    if (removeKey) RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace

ScopedReportedVersion::ScopedReportedVersion(const std::wstring& exeName, const std::wstring& version)
    : m_key(KeyOf(exeName)) {
    HKEY k = nullptr;
    // Both looks at the old state must come before WriteVersion, which creates a missing key and
    // overwrites the value that the destructor has to restore.
    m_keyExisted = RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS;
    if (k) RegCloseKey(k);
    m_hadValue = ReadVersion(m_key, &m_previous);
    m_ok = WriteVersion(m_key, version);
}

ScopedReportedVersion::~ScopedReportedVersion() {
    if (m_hadValue)
        WriteVersion(m_key, m_previous);
    else
        RemoveVersion(m_key, !m_keyExisted);
}

}  // namespace test_support
