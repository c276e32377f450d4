#include "common_ui/helpers.h"

#include <cwchar>
#include <memory>
#include <vector>

// A null format gives an empty string, and longer output is cut to kFormatBufferChars - 1 units
// without any sign to the caller.
std::wstring FormatStringV(const wchar_t* format, va_list args)
{
    if (!format)
        return std::wstring();
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[kFormatBufferChars]);
    // The bounded routine leaves no terminator when it cuts, so the last
    // unit is reserved for one.
    _vsnwprintf(buffer.get(), kFormatBufferChars - 1, format, args);
    buffer[kFormatBufferChars - 1] = L'\0';
    return std::wstring(buffer.get());
}

std::wstring FormatString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatStringV(format, args);
    va_end(args);
    return text;
}

namespace {

// Text that does not start with a hex number counts as 0.
unsigned int ScanHex(const std::wstring& text)
{
    unsigned int value = 0;
    if (swscanf(text.c_str(), L"%x", &value) != 1)
        value = 0;
    return value;
}

}  // namespace

// The text is hex without needing a prefix: "a0001" is 0x000A0001, whose high word gives "10".
std::wstring HiWordToDecimal(const std::wstring& hexText)
{
    return FormatString(L"%d", static_cast<int>(ScanHex(hexText) >> 16));
}

std::wstring LoWordToDecimal(const std::wstring& hexText)
{
    return FormatString(L"%d", static_cast<int>(ScanHex(hexText) & 0xFFFF));
}

std::wstring GetProductVersionString(const std::wstring& path)
{
    const std::wstring none = L"0.0.0.0";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return none;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return none;
    // fixed will point into block, so block has to outlive every use of it.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return none;
    std::wstring ms = FormatString(L"%x", static_cast<unsigned>(fixed->dwProductVersionMS));
    std::wstring ls = FormatString(L"%x", static_cast<unsigned>(fixed->dwProductVersionLS));
    return FormatString(L"%s.%s.%s.%s", HiWordToDecimal(ms).c_str(), LoWordToDecimal(ms).c_str(),
                        HiWordToDecimal(ls).c_str(), LoWordToDecimal(ls).c_str());
}

std::wstring GetFileName()
{
    wchar_t path[1024] = {};
    // One unit short of the buffer: the text stays terminated even when the
    // system cuts a longer path.
    GetModuleFileNameW(nullptr, path, 1023);
    return path;
}

// An empty subkey reads from kPanelRegKey itself. A REG_DWORD comes back as lowercase hex without
// prefix, so 255 gives "ff"; other types are taken as wide text up to the first zero unit.
std::wstring ReadPanelRegValue(const std::wstring& subkey, const std::wstring& valueName)
{
    std::wstring result = L"NONE";
    std::wstring keyPath = kPanelRegKey;
    if (!subkey.empty())
        keyPath += L"\\" + subkey;

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return result;

    DWORD type = 0;
    DWORD size = 0;
    // This first query fetches only type and size, which choose the branch below.
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        if (type == REG_DWORD) {
            DWORD word = 0;
            DWORD wordSize = sizeof word;
            if (RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&word),
                                 &wordSize) == ERROR_SUCCESS)
                result = FormatString(L"%x", static_cast<unsigned>(word));
        } else {
            // 260 units are read; the extra unit keeps a value that fills
            // them without a terminator from being read past its end.
            const DWORD kTextBytes = 520;
            wchar_t text[kTextBytes / sizeof(wchar_t) + 1] = {};
            DWORD textSize = kTextBytes;
            // A value over 520 bytes is not cut but leaves "NONE".
            if (size <= kTextBytes &&
                RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                                 &textSize) == ERROR_SUCCESS)
                result = text;
        }
    }
    RegCloseKey(key);
    return result;
}

int GetFileDosDateTime(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    FindClose(find);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return -1;
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    // A time the DOS format cannot hold (before 1980) leaves 0: the file
    // still exists, so the result must not be -1.
    if (!FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
        date = 0;
        time = 0;
    }
    // Date in the high word, time in the low: noon on 1 January 2024 is 0x5821 and 0x6000, giving
    // 0x58216000. Dates from 2044 on set the top bit, so a negative result other than -1 is still
    // a valid time.
    return static_cast<int>((static_cast<DWORD>(date) << 16) | time);
}

bool FileExists(const std::wstring& path)
{
    return GetFileDosDateTime(path) != -1;
}
