// Small stateless helpers linked by every program and library of the panel:
// formatting, version and file probes, the panel's registry values and
// window regions from white-keyed bitmaps. Safe to call from any thread.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

// The key of the panel under HKEY_LOCAL_MACHINE.
constexpr const wchar_t kPanelRegKey[] = L"Software\\Korvane\\HaldenPanel2";

// Size of the formatting buffer, terminator included; longer results are cut
// to one less than this.
constexpr size_t kFormatBufferChars = 10240;

// printf-style formatting with the Windows wide conventions (%s is a wide
// string).
std::wstring FormatString(const wchar_t* format, ...);
std::wstring FormatStringV(const wchar_t* format, va_list args);

// Decimal text of the upper / lower 16 bits of a hexadecimal text; text that
// does not scan as hexadecimal counts as 0.
std::wstring HiWordToDecimal(const std::wstring& hexText);
std::wstring LoWordToDecimal(const std::wstring& hexText);

// Product version of a file as "a.b.c.d", or "0.0.0.0" when it has none.
std::wstring GetProductVersionString(const std::wstring& path);

// Full path of the running program's own file.
std::wstring GetFileName();

// One value under Software\Korvane\HaldenPanel2[\subkey] of the local
// machine as text: a REG_DWORD as lower-case hexadecimal, anything else as
// the text it holds (at most 260 units); "NONE" when it cannot be read.
std::wstring ReadPanelRegValue(const std::wstring& subkey, const std::wstring& valueName);

// DOS date (upper 16 bits) and time (lower 16 bits) of the last write, local
// time; -1 when nothing matches the path or the match is a folder.
int GetFileDosDateTime(const std::wstring& path);

// The file-exists test of every program.
bool FileExists(const std::wstring& path);

// Window region of the non-white pixels of a bitmap of 1 to 32 bits per
// pixel, read in its own format. The caller owns the region. NULL when the
// bitmap cannot be read.
HRGN BitmapToRegion(HBITMAP bitmap);

// The same through a 32-bit copy: a pixel is transparent when its blue,
// green and red are all 255. NULL when there is no bitmap or the copy fails.
HRGN BitmapToRegion32(HBITMAP bitmap);
