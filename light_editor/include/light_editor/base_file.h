// The base file krlcebase.pif beside the editor: the light items in list
// order behind a checksum and a count, little endian:
//
//   checksum u32 | count i32 | per item: name length L i32, L UTF-16 units,
//   speed u8, step count S u8, S x (mask low u8, mask high u8)
//
// The checksum is the wrapping 32-bit sum of every value after it: the
// count, each name length, each code unit, each speed, step count and step
// byte. An empty base file is 8 zero bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "light_editor/item_model.h"

const wchar_t kBaseFileName[] = L"krlcebase.pif";
// Saves go to this name beside the base file first.
const wchar_t kBaseFileTempSuffix[] = L".new";

struct BaseFileCheck {
    bool ok = false;         // the whole file read and its sum matched
    uint32_t computed = 0;   // sum of what was read
    uint32_t stored = 0;     // the checksum word (what of it the file holds)
};

// Reads a base file's bytes into the model (emptied first). A file that ends
// early, a negative name length or counts the rest cannot hold are damage
// like a checksum mismatch: the model stays empty. Steps after the tenth are
// read and dropped. A name ends at its first NUL; one that compares equal
// to an earlier one (CompareItemNames) gets " (2)", " (3)", ... (the first
// that is free), so every item has a name of its own.
BaseFileCheck DecodeBaseFile(const uint8_t* data, size_t size, CKRLTItemListCtrl& model);

// The bytes of a base file holding the model's items.
std::vector<uint8_t> EncodeBaseFile(const CKRLTItemListCtrl& model);

// How the file object reports to the user. The default shows the editor's
// message boxes.
class CFileReports {
public:
    virtual ~CFileReports() = default;
    // The application's box (OK, the program's name as caption).
    virtual void Message(LPCWSTR text);
    // The failed save: a box without owner, caption "ERROR", error icon.
    virtual void SaveFailed(LPCWSTR text);
};

// The folder of the running program, with its trailing backslash.
std::wstring ProgramFolder();

// The base file: its path, the open handle (held without sharing from a
// load or save until the next one or the end) and the editor's
// unsaved-changes flag.
class CFileObjectCtrl {
public:
    // Beside the running program.
    CFileObjectCtrl();
    // At that path.
    explicit CFileObjectCtrl(const std::wstring& path);
    // Closes the file and leaves it read-only.
    virtual ~CFileObjectCtrl();
    CFileObjectCtrl(const CFileObjectCtrl&) = delete;
    CFileObjectCtrl& operator=(const CFileObjectCtrl&) = delete;

    // Reads the file into the model; FALSE (and a message) when it is
    // missing, cannot be opened or is damaged.
    BOOL LoadFromFile(CKRLTItemListCtrl* model);
    // Writes the model through a temporary file that then replaces the base
    // file; FALSE (and a message) when any step fails, the old file untouched.
    BOOL SaveToFile(CKRLTItemListCtrl* model);

    // The reporter stays the caller's; null restores the message boxes.
    void SetReports(CFileReports* reports) { m_reports = reports ? reports : &m_defaultReports; }
    const std::wstring& Path() const { return m_path; }
    HANDLE Handle() const { return m_hFile; }

    BOOL m_bModified = FALSE;

private:
    void CreateIfMissing();
    void Close();
    HANDLE OpenExclusive() const;

    HANDLE m_hFile = nullptr;
    std::wstring m_path;
    CFileReports m_defaultReports;
    CFileReports* m_reports = &m_defaultReports;
};
