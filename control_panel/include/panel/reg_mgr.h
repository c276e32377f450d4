// The panel's registry: one value under the panel key, and the first-run
// import of a model's registration file (regedit's text form, read through
// the profile-file interface).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Reads one value of Software\Korvane\HaldenPanel2[\subkey] under root: a
// REG_DWORD into *number, text into text (textBytes bytes, terminated).
// True when a value was read.
bool QueryPanelRegValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD* number, wchar_t* text,
                        DWORD textBytes);
// Writes one value there, creating the key; true on success.
bool WritePanelRegValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD number);
bool WritePanelRegValue(HKEY root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text);

// Texts go through a buffer of 520 bytes: at most 259 characters are stored,
// and the panel's reads see no more.
constexpr size_t kStoredTextUnits = 259;
// The beginning of a text that the buffer holds: up to its first NUL, at
// most kStoredTextUnits units, never half of a surrogate pair.
std::wstring StoredTextBeginning(const std::wstring& text);

// A value of the panel key as ReadPanelRegValue gives it, except that a text
// too long for that read (regedit stores a registration file's texts whole)
// gives its beginning instead of "NONE".
std::wstring ReadPanelRegTextBeginning(const std::wstring& subkey, const wchar_t* name);

// Undoes regedit's escapes in a quoted text: \\ and \".
std::wstring UnescapeRegText(const std::wstring& text);

class CRegMgr {
public:
    virtual ~CRegMgr() = default;

    // Section names of a file in file order; true when there is at least one.
    bool GetSectionNames(const std::wstring& file, std::vector<std::wstring>* names);
    // Entry names of one section; true when there is at least one.
    bool GetKeyNames(const std::wstring& file, const std::wstring& section, std::vector<std::wstring>* names);
    // Text of one entry ("0" when missing), quotes removed by the profile reader.
    std::wstring GetProfileValue(const std::wstring& file, const std::wstring& section, const std::wstring& key);

    // Cuts the root name off a full key path and names the root; nullptr
    // when the path starts with none of the five root names.
    static HKEY ParseRootKey(std::wstring* path);
    // True for the key paths an import may write: the panel key or a key below
    // it, under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
    static bool IsImportableKey(const std::wstring& sectionPath);

    bool CreateKey(const std::wstring& sectionPath);
    // Stores one entry as REG_SZ: quotes around name and text removed,
    // regedit's escapes undone, "@" naming the key's default value; the text
    // cut to its stored beginning.
    bool SetStringValue(const std::wstring& sectionPath, const std::wstring& name, const std::wstring& text);

    // Imports a whole file. True only when the file has sections and every
    // value of every section under the panel key was written; sections of
    // other keys are skipped and not written.
    bool ImportRegFile(const std::wstring& path);
};
