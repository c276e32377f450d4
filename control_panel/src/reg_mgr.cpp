/*
 * Reads and writes values under one panel registry key, and imports regedit-style text files by
 * reading them with the Windows profile (INI) calls. In an import, each section name is a registry
 * path and each key in the section becomes a text value. ImportRegFile drives this: it lists the
 * sections, filters them with IsImportableKey, then creates the key and stores its values. No
 * state is kept between calls; each registry function opens and closes its own handle.
 */
#include "panel/reg_mgr.h"

#include <common_ui/helpers.h>
#include <panel_shared.h>

#include <algorithm>
#include <cwctype>

namespace {

// A null or empty subkey means the panel key itself, with no trailing backslash added.
std::wstring PanelKeyPath(const wchar_t* subkey) {
    std::wstring path = HP_PANEL_KEY;
    if (subkey && *subkey) {
        path += L'\\';
        path += subkey;
    }
    return path;
}

// Splits a double-zero-terminated list.
std::vector<std::wstring> SplitMulti(const wchar_t* p) {
    std::vector<std::wstring> out;
    // An empty string ends the list, so "a\0b\0\0" gives a and b, and a lone zero gives an empty
    // list. Without that final zero the loop would run past the buffer.
    while (*p) {
        std::wstring s(p);
        p += s.size() + 1;
        out.push_back(std::move(s));
    }
    return out;
}

// The profile calls report a too-small buffer by returning size - 2; grow
// until the whole answer fits instead of cutting it.
std::vector<wchar_t> ReadProfileList(const std::wstring& file, const wchar_t* section) {
    std::vector<wchar_t> buf(16384);
    for (;;) {
        DWORD n;
        // A null key name makes the call return all key names of the section rather than one
        // value.
        if (section)
            n = GetPrivateProfileStringW(section, nullptr, L"", buf.data(), static_cast<DWORD>(buf.size()),
                                         file.c_str());
        else
            n = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
        // With 16384 units a cut answer returns 16382, and 16382 + 2 is not below 16384, so the
        // buffer grows. After five fourfold steps it reaches 1 << 24, where the answer is accepted
        // even if cut, so the loop ends.
        if (n + 2 < buf.size() || buf.size() >= (1u << 24)) {
            buf.resize(std::max<size_t>(buf.size(), n + 2));
            // SplitMulti relies on both zeros; writing them here also makes a result of n = 0 a
            // valid empty list.
            buf[n] = L'\0';
            buf[n + 1] = L'\0';
            return buf;
        }
        buf.assign(buf.size() * 4, L'\0');
    }
}

// Tests whether b occurs at pos, not whether the strings are equal: a may continue after the
// match.
bool EqualsNoCase(const std::wstring& a, size_t pos, const wchar_t* b) {
    size_t n = wcslen(b);
    if (a.size() < pos + n) return false;
    for (size_t i = 0; i < n; ++i)
        if (towupper(a[pos + i]) != towupper(b[i])) return false;
    return true;
}

// Removes a leading and a trailing quote; a trailing quote that regedit
// escaped (an odd run of backslashes before it) belongs to the text.
std::wstring StripQuotes(std::wstring s) {
    if (!s.empty() && s.front() == L'"') s.erase(0, 1);
    if (!s.empty() && s.back() == L'"') {
        size_t slashes = 0;
        // Two backslashes are an escaped backslash, so in a\\" the quote is a delimiter and goes;
        // in a\" it is text and stays.
        for (size_t i = s.size() - 1; i > 0 && s[i - 1] == L'\\'; --i) ++slashes;
        if (slashes % 2 == 0) s.pop_back();
    }
    return s;
}

}  // namespace

// The stored type must suit the pointer supplied: a REG_DWORD needs number, any other type needs
// text. Otherwise the result is false.
bool QueryPanelRegValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD* number, wchar_t* text,
                        DWORD textBytes) {
    HKEY key;
    if (RegOpenKeyExW(root, PanelKeyPath(subkey).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    bool ok = false;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        if (type == REG_DWORD && number) {
            DWORD v = 0, vs = sizeof(v);
            ok = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &vs) == ERROR_SUCCESS;
            if (ok) *number = v;
        } else if (type != REG_DWORD && text && textBytes >= sizeof(wchar_t) && size < textBytes) {
            // The last wchar_t is withheld from the read and stays zero, so the text is terminated
            // even if the stored data is not. With textBytes 8, at most 6 bytes are read.
            ZeroMemory(text, textBytes);
            DWORD ts = textBytes - sizeof(wchar_t);
            ok = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &ts) == ERROR_SUCCESS;
        }
    }
    RegCloseKey(key);
    return ok;
}

static bool WriteValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD type, const BYTE* data,
                       DWORD size) {
    HKEY key;
    // The class parameter of RegCreateKeyExW is a non-const pointer, hence an array instead of a
    // literal. The call opens an existing key or creates it along with missing parents.
    wchar_t cls[] = L" ";
    if (RegCreateKeyExW(root, PanelKeyPath(subkey).c_str(), 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(key, name, 0, type, data, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool WritePanelRegValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD number) {
    return WriteValue(root, subkey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
}

bool WritePanelRegValue(HKEY root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text) {
    // The size is in bytes and includes the terminator: "abc" is stored as 8 bytes. The text must
    // not be null.
    return WriteValue(root, subkey, name, REG_SZ, reinterpret_cast<const BYTE*>(text),
                      static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

std::wstring StoredTextBeginning(const std::wstring& text) {
    size_t n = std::min(std::char_traits<wchar_t>::length(text.c_str()), kStoredTextUnits);
    // If the cut falls inside a surrogate pair, its first half is dropped too, so the result can
    // be one unit shorter than the limit.
    if (n > 0 && n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
    return text.substr(0, n);
}

std::wstring ReadPanelRegTextBeginning(const std::wstring& subkey, const wchar_t* name) {
    std::wstring value = ReadPanelRegValue(subkey, name);
    // "NONE" is taken as the sign that the ordinary read gave nothing; if a later step fails, it
    // is what the caller gets.
    if (value != L"NONE") return value;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PanelKeyPath(subkey.c_str()).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return value;
    // Only what the ordinary read refused: a text longer than its buffer.
    const DWORD kLongest = 1 << 20;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type != REG_DWORD &&
        size > (kStoredTextUnits + 1) * sizeof(wchar_t) && size <= kLongest) {
        // One unit more than the data needs, zero-filled, ends the text if the stored value has no
        // terminator: 10 bytes get 6 units.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = size;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &got) == ERROR_SUCCESS)
            value = StoredTextBeginning(text.data());
    }
    RegCloseKey(key);
    return value;
}

std::wstring UnescapeRegText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Skipping the first backslash copies the second character as is, so it cannot start
        // another escape: \\" becomes \". A backslash before any other character, or at the end,
        // is kept.
        if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'\\' || text[i + 1] == L'"')) ++i;
        out += text[i];
    }
    return out;
}

bool CRegMgr::GetSectionNames(const std::wstring& file, std::vector<std::wstring>* names) {
    std::vector<wchar_t> buf = ReadProfileList(file, nullptr);
    *names = SplitMulti(buf.data());
    return !names->empty();
}

bool CRegMgr::GetKeyNames(const std::wstring& file, const std::wstring& section, std::vector<std::wstring>* names) {
    std::vector<wchar_t> buf = ReadProfileList(file, section.c_str());
    *names = SplitMulti(buf.data());
    return !names->empty();
}

std::wstring CRegMgr::GetProfileValue(const std::wstring& file, const std::wstring& section,
                                      const std::wstring& key) {
    std::vector<wchar_t> buf(4096);
    for (;;) {
        // A missing key reads as "0", which the caller cannot tell from a stored 0.
        DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"0", buf.data(),
                                           static_cast<DWORD>(buf.size()), file.c_str());
        // For a single value a cut answer returns size - 1, hence + 1 here where ReadProfileList
        // has + 2. Growth ends at 1 << 22 units.
        if (n + 1 < buf.size() || buf.size() >= (1u << 22)) return std::wstring(buf.data(), n);
        buf.assign(buf.size() * 4, L'\0');
    }
}

// On a match, removes the root name and its backslash from path in place; otherwise returns null
// and leaves path unchanged. A root name without a backslash does not match.
HKEY CRegMgr::ParseRootKey(std::wstring* path) {
    static const struct {
        const wchar_t* name;
        HKEY root;
    } kRoots[] = {
        {L"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT}, {L"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG},
        {L"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER}, {L"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
        {L"HKEY_USERS\\", HKEY_USERS},
    };
    for (const auto& r : kRoots) {
        if (EqualsNoCase(*path, 0, r.name)) {
            path->erase(0, wcslen(r.name));
            return r.root;
        }
    }
    return nullptr;
}

// A section starting with a minus sign, regedit's form for deleting a key, matches no root and is
// refused.
bool CRegMgr::IsImportableKey(const std::wstring& sectionPath) {
    std::wstring rest = sectionPath;
    HKEY root = ParseRootKey(&rest);
    if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER) return false;
    const wchar_t* panel = HP_PANEL_KEY;
    size_t n = wcslen(panel);
    if (!EqualsNoCase(rest, 0, panel)) return false;
    // The prefix match alone would also admit a sibling whose name merely begins with the panel
    // key's, so what follows must be nothing or a backslash and a name.
    if (rest.size() == n) return true;
    // Below the key: a backslash, then a name that does not climb out of it.
    if (rest[n] != L'\\' || rest.size() == n + 1) return false;
    return rest.find(L"\\\\") == std::wstring::npos && rest.back() != L'\\';
}

// Accepts a path under any known root; the limit to the panel key comes from IsImportableKey,
// which ImportRegFile calls first.
bool CRegMgr::CreateKey(const std::wstring& sectionPath) {
    std::wstring rest = sectionPath;
    HKEY root = ParseRootKey(&rest);
    if (!root) return false;
    HKEY key;
    wchar_t cls[] = L" ";
    if (RegCreateKeyExW(root, rest.c_str(), 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool CRegMgr::SetStringValue(const std::wstring& sectionPath, const std::wstring& name, const std::wstring& text) {
    std::wstring rest = sectionPath;
    HKEY root = ParseRootKey(&rest);
    if (!root) return false;
    // The raw name is compared as well because a quoted "@" also strips to @, yet it names an
    // ordinary value.
    std::wstring valueName = StripQuotes(name);
    // regedit writes the key's default value as @.
    if (valueName == L"@" && name == L"@")
        valueName.clear();
    else
        valueName = UnescapeRegText(valueName);
    // Quotes must go before unescaping, or an escaped quote at the end would look like a
    // delimiter: "a\"" becomes a\" and then a". The profile call may already have removed the
    // outer pair, and the odd-backslash rule still keeps the escaped quote.
    std::wstring data = StoredTextBeginning(UnescapeRegText(StripQuotes(text)));
    HKEY key;
    wchar_t cls[] = L" ";
    if (RegCreateKeyExW(root, rest.c_str(), 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CRegMgr::ImportRegFile(const std::wstring& path) {
    std::vector<std::wstring> sections;
    if (!GetSectionNames(path, &sections)) return false;
    bool ok = true;
    bool wroteAny = false;
    for (const std::wstring& section : sections) {
        // Skipping a foreign section is not a failure; the rest of the file is still imported.
        if (!IsImportableKey(section)) continue;
        if (!CreateKey(section)) {
            ok = false;
            continue;
        }
        wroteAny = true;
        std::vector<std::wstring> keys;
        // The result is ignored because a section without values is valid and still gets its key.
        GetKeyNames(path, section, &keys);
        for (const std::wstring& k : keys) {
            if (!SetStringValue(section, k, GetProfileValue(path, section, k))) ok = false;
        }
    }
    // False can follow a partial import: keys and values already written are not rolled back. A
    // file with no importable section also gives false.
    return ok && wroteAny;
}
