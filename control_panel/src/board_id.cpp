/*
 * Works out which board the panel runs on and imports its registry description on a user's first
 * run. The BIOS bytes are reduced to an identification string; RunFirstRunImport imports the .reg
 * files whose listed names occur in it, then MatchBiosBoardId compares it with MAP_KEY and reads
 * the board type. PanelMain keeps that order and deletes the import files only after the match has
 * succeeded too.
 */
#include "panel/board_id.h"

#include "panel/reg_mgr.h"

#include <common_ui/helpers.h>
#include <panel_shared.h>

#include <cwctype>

// Returns the text between the first $KB$ marker, in either letter case, and the next zero byte:
// "$kB$AB1" plus a zero gives "AB1". Testing i + 4 <= size, not i <= size - 4, keeps areas shorter
// than four bytes from wrapping around. The first marker decides; no later one is tried if its
// text has no end.
std::wstring ExtractBiosIdString(const BYTE* area, size_t size) {
    if (!area) return std::wstring();
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (area[i] == '$' && (area[i + 1] | 0x20) == 'k' && (area[i + 2] | 0x20) == 'b' && area[i + 3] == '$') {
            std::wstring id;
            for (size_t j = i + 4; j < size; ++j) {
                if (area[j] == 0) return id;
                id += static_cast<wchar_t>(area[j]);
            }
            return std::wstring();  // no terminating zero before the end
        }
    }
    return std::wstring();
}

// Stops at the first character that is not a digit, so " 12x" gives 12 and text without digits
// gives 0.
int ParseDecimal(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        // Checked after each digit, so v stays small enough that the next multiplication cannot
        // overflow; a larger magnitude gives 0.
        if (v > 0x7FFFFFFF) return 0;
    }
    return static_cast<int>(negative ? -v : v);
}

std::wstring ReadBoardType() { return ReadPanelRegValue(L"", L"TYPE"); }

bool MatchBiosBoardId(const BYTE* area, size_t size, int* boardType, const wchar_t* modelName) {
    std::wstring id = ExtractBiosIdString(area, size);
    // With a model name only the string is compared: the registry is not read and boardType stays
    // untouched.
    if (modelName) return id.find(modelName) != std::wstring::npos;
    // Cleared before the comparison, so a mismatch leaves 0 and not the caller's old value.
    if (boardType) *boardType = 0;
    std::wstring mapKey = ReadPanelRegValue(L"", L"MAP_KEY");
    if (id.find(mapKey) == std::wstring::npos) return false;
    if (boardType) *boardType = ParseDecimal(ReadBoardType());
    return true;
}

// Other types give an empty name, which makes PanelDlgProc skip the splash.
std::wstring BoardStartImage(int boardType) {
    switch (boardType) {
    case 2: return L"TR1101.kch";
    case 3: return L"TR1102.kch";
    case 4: return L"TR2101.kch";
    default: return std::wstring();
    }
}

DWORD PublishedBoardType(int boardType) { return boardType == 3 ? 2u : static_cast<DWORD>(boardType); }

// Decodes little-endian UTF-16, so bytes 41 00 give "A"; an odd last byte is dropped. Only a CR LF
// pair separates lines.
std::vector<std::wstring> ParseModelList(const BYTE* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    std::vector<std::wstring> names;
    size_t start = 0;
    // start may equal the size after a final CR LF: substr then gives an empty line, and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find(L"\r\n", start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        size_t a = 0, b = line.size();
        while (a < b && (iswspace(line[a]) || line[a] == 0)) ++a;
        while (b > a && (iswspace(line[b - 1]) || line[b - 1] == 0)) --b;
        // Blank lines must go: an empty name would be found in every identification string.
        if (b > a) names.push_back(line.substr(a, b - a));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return names;
}

// The machine holds a description of this very board: its MAP_KEY is text
// that occurs in the identification string.
static bool MachineDescribesBoard(const std::wstring& biosId) {
    wchar_t text[260] = {};
    DWORD number = static_cast<DWORD>(-1);
    return QueryPanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", &number, text, sizeof(text)) &&
           number == static_cast<DWORD>(-1) && biosId.find(text) != std::wstring::npos;
}

FirstRunOutcome RunFirstRunImport(const std::wstring& panelFolder, const std::wstring& biosId) {
    FirstRunOutcome out;
    // The preset counts as "no number"; only a number other than it and 0 skips the import.
    DWORD flag = static_cast<DWORD>(-1);
    wchar_t unused[260];
    if (QueryPanelRegValue(HKEY_CURRENT_USER, nullptr, L"NotFirstRun", &flag, unused, sizeof(unused)) &&
        flag != static_cast<DWORD>(-1) && flag != 0)
        return out;

    std::wstring listPath = panelFolder + L"Reg\\filesname.txt";
    HANDLE file = CreateFileW(listPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Another user imported the description already and the files are
        // gone: every later user would be refused for good. A description of
        // another board still needs the files.
        if (MachineDescribesBoard(biosId) && WritePanelRegValue(HKEY_CURRENT_USER, nullptr, L"NotFirstRun", 1)) {
            out.result = FirstRunResult::AdoptedMachine;
            return out;
        }
        out.result = FirstRunResult::NoListFile;
        return out;
    }
    LARGE_INTEGER size = {};
    std::vector<BYTE> data;
    // The 16 MiB limit also keeps the size within the DWORD that ReadFile takes.
    bool readOk = GetFileSizeEx(file, &size) && size.QuadPart < (16 << 20);
    if (readOk) {
        // The two spare bytes keep the buffer non-empty for an empty file; the parser is given the
        // file size without them.
        data.assign(static_cast<size_t>(size.QuadPart) + 2, 0);
        DWORD got = 0;
        readOk = ReadFile(file, data.data(), static_cast<DWORD>(size.QuadPart), &got, nullptr) &&
                 got == static_cast<DWORD>(size.QuadPart);
    }
    CloseHandle(file);
    if (!readOk) {
        out.result = FirstRunResult::ListReadFailed;
        return out;
    }
    out.models = ParseModelList(data.data(), static_cast<size_t>(size.QuadPart));
    // Stands unless a matching model is both imported and marked in NotFirstRun.
    out.result = FirstRunResult::ImportFailed;
    CRegMgr reg;
    for (const std::wstring& name : out.models) {
        if (biosId.find(name) == std::wstring::npos) continue;
        // A model name names a file in Reg, never a path elsewhere.
        if (name.find_first_of(L"\\/:") != std::wstring::npos) continue;
        if (reg.ImportRegFile(panelFolder + L"Reg\\" + name + L".reg") &&
            WritePanelRegValue(HKEY_CURRENT_USER, nullptr, L"NotFirstRun", 1))
            out.result = FirstRunResult::Imported;
    }
    return out;
}

void RemoveFirstRunFiles(const std::wstring& panelFolder, const std::vector<std::wstring>& models) {
    std::wstring reg = panelFolder + L"Reg\\";
    for (const std::wstring& name : models) DeleteFileW((reg + name + L".reg").c_str());
    DeleteFileW((reg + L"filesname.txt").c_str());
    // Comes last because RemoveDirectoryW removes only an empty folder; with other files left in
    // it, Reg stays.
    RemoveDirectoryW((panelFolder + L"Reg").c_str());
}

std::wstring FirstRunMessage(FirstRunResult result) {
    const wchar_t* first = result == FirstRunResult::ListReadFailed
                               ? L"It cannot initial application program second time when first running."
                               : L"It cannot initial application program first time when first running.";
    return std::wstring(first) + L"\n\nYou can double click Reg\\[ModalName].reg to execute initialization.\n\n";
}
