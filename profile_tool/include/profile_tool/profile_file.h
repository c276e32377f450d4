// Profile files (*.ocd): exactly the 256 bytes of one record, no header.
#pragma once

#include <string>

#include "profile_tool/slots.h"

namespace deck {

// A file (not a folder) is there.
bool ProfileFileExists(const std::wstring& path);

// Reads the whole file: opened read-only, others may read it too. False when
// it cannot be opened or read (missing, locked, no access, a folder) or is
// not exactly 256 bytes long. The handle is closed on every path.
bool ReadProfileFile(const std::wstring& path, ProfileRecord* record);

// Writes the record into a temporary file beside path and moves it over path
// once it is complete. False when that did not work; an existing file then
// keeps its bytes and no temporary file is left.
bool SaveProfileFile(const std::wstring& path, const ProfileRecord& record);

}  // namespace deck
