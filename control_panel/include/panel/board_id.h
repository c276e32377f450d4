// Which board the panel runs on: the identification string in the BIOS area
// and the model description in the registry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Physical memory the panel copies to find the identification string.
constexpr DWORD kBiosAreaAddress = 0xE0000;
constexpr DWORD kBiosAreaSize = 0x20000;

// The bytes after the first "$KB$" marker (letters in either case) up to the
// next zero byte, one character per byte; empty without a marker or without
// a zero byte after it.
std::wstring ExtractBiosIdString(const BYTE* area, size_t size);

// Decimal number at the start of a text ("NONE" and other text give 0).
int ParseDecimal(const std::wstring& text);

// TYPE of the panel key as text ("NONE" when missing).
std::wstring ReadBoardType();

// With a model name: true when it occurs (case-sensitive) in the BIOS
// identification string. Without one: *boardType becomes 0, MAP_KEY is the
// name, and on a match *boardType becomes the decimal value of TYPE.
bool MatchBiosBoardId(const BYTE* area, size_t size, int* boardType, const wchar_t* modelName);

// Board start image of the splash screen; empty for type 1 and unknown types.
std::wstring BoardStartImage(int boardType);

// Published BoardType: 3 is published as 2.
DWORD PublishedBoardType(int boardType);

// Model names of Reg\filesname.txt: UTF-16LE, a byte-order mark dropped,
// lines split at CR LF, blanks trimmed, empty lines skipped.
std::vector<std::wstring> ParseModelList(const BYTE* data, size_t size);

enum class FirstRunResult {
    NotNeeded,        // NotFirstRun already set for this user
    Imported,         // at least one model file imported and NotFirstRun written
    ImportFailed,     // list read, but no import fully succeeded
    AdoptedMachine,   // another user ran first (MAP_KEY matches): flag set without an import
    NoListFile,       // "...first time when first running."
    ListReadFailed,   // "...second time when first running."
};

struct FirstRunOutcome {
    FirstRunResult result = FirstRunResult::NotNeeded;
    std::vector<std::wstring> models;  // names read from the list file
};

// The first-run import of the panel folder's Reg files for the given BIOS
// identification string.
FirstRunOutcome RunFirstRunImport(const std::wstring& panelFolder, const std::wstring& biosId);

// Removes the Reg files after a successful import: every listed model's
// file, the list file and the folder when it is empty.
void RemoveFirstRunFiles(const std::wstring& panelFolder, const std::vector<std::wstring>& models);

// The two message texts of a failed first run.
std::wstring FirstRunMessage(FirstRunResult result);
