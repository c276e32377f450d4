// Formatting, version, file and registry helpers.
#include "common_ui/helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cui_test::FixturePath;

// The wide conventions matter for %s and %c, which take wide arguments here. Precision and width
// work together in the voltage case: 1.256 rounds to 1.26, and the width of 5 adds one leading
// space.
TEST(FormatString, FormatsWithWideConventions)
{
    struct Case {
        std::wstring got;
        const wchar_t* expected;
    } cases[] = {
        {FormatString(L"Version: %s", L"2.0.1.0"), L"Version: 2.0.1.0"},
        {FormatString(L"%d|%x|%X|%c", -12, 26u, 0xABCu, L'Z'), L"-12|1a|ABC|Z"},
        {FormatString(L"ITEM_%d", 7), L"ITEM_7"},
        {FormatString(L"%5.2f V", 1.256), L" 1.26 V"},
        {FormatString(L"%s\\%s", L"Skin", L"bar.kch"), L"Skin\\bar.kch"},
        {FormatString(L"100%%"), L"100%"},
        {FormatString(L""), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatString, CutsLongResultsAndStaysTerminated)
{
    // One unit of the buffer is kept for the terminator, so 10240 units hold at most 10239
    // characters.
    const size_t limit = kFormatBufferChars - 1;
    ASSERT_EQ(limit, 10239u);
    // The lengths are 10238, 10239, 10240 and 30717: one below the limit, the limit itself, one
    // above it and far beyond it.
    for (size_t length : {limit - 1, limit, limit + 1, limit * 3}) {
        std::wstring input(length, L'x');
        input[0] = L'a';
        std::wstring out = FormatString(L"%s", input.c_str());
        EXPECT_EQ(out.size(), std::min(length, limit)) << length;
        EXPECT_EQ(out[0], L'a');
        // A null inside the result would mean that its size was taken from the buffer and not from
        // the text.
        EXPECT_EQ(out.find(L'\0'), std::wstring::npos);
    }
    // The cut also applies when the long part comes from the format.
    std::wstring format(limit + 50, L'f');
    EXPECT_EQ(FormatString(format.c_str()).size(), limit);
}

// The text is read as a hexadecimal 32-bit number and each half is printed in decimal: 1a0002
// splits into 0x001a, which is 26, and 0x0002, which is 2. Short text has a high word of 0, and
// text that is not a number counts as 0.
TEST(HexWords, SplitsIntoDecimalWords)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* hi;
        const wchar_t* lo;
    } cases[] = {
        {L"1a0002", L"26", L"2"},
        {L"ffffffff", L"65535", L"65535"},
        {L"10000", L"1", L"0"},
        {L"FFFF", L"0", L"65535"},
        {L"0", L"0", L"0"},
        {L"not hex", L"0", L"0"},
        {L"", L"0", L"0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiWordToDecimal(c.text), c.hi) << c.text;
        EXPECT_EQ(LoWordToDecimal(c.text), c.lo) << c.text;
    }
}

std::wstring TestFolder()
{
    std::wstring self = GetFileName();
    // Keeps the trailing backslash, so that a file name can be appended directly.
    return self.substr(0, self.rfind(L'\\') + 1);
}

TEST(ProductVersion, ReadsTheVersionResource)
{
    struct Case {
        std::wstring path;
        const wchar_t* expected;
    } cases[] = {
        {TestFolder() + L"common_ui_version_a.dll", L"1.0.3.12"},
        {TestFolder() + L"common_ui_version_b.dll", L"65535.256.4660.9"},
        {FixturePath(L"region24.bmp"), L"0.0.0.0"},  // a file without version information
        {TestFolder() + L"no such file.dll", L"0.0.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetProductVersionString(c.path), c.expected);
}

TEST(FileName, IsThePathOfTheRunningProgram)
{
    std::wstring name = GetFileName();
    wchar_t expected[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, expected, MAX_PATH);
    EXPECT_EQ(name, expected);
    // Guards the unsigned subtraction below: with a name shorter than 20 units it would wrap round
    // and substr would throw. The expected ending, backslash included, is exactly 20 units long.
    ASSERT_GT(name.size(), 20u);
    EXPECT_EQ(name.substr(name.size() - 20), L"\\common_ui_tests.exe");
    EXPECT_NE(name[1], L'\0');
}

// A scratch folder with one file whose last write is set to a local time.
class FileDateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = std::wstring(temp) + L"cui_file_date";
        // The result is not checked because the folder may already exist; if it is really
        // unavailable, creating the file below fails and the assertion reports it.
        CreateDirectoryW(folder_.c_str(), nullptr);
        file_ = folder_ + L"\\stamp.dat";
        HANDLE f = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        // The handle was opened without sharing, so it must be closed before SetLocalWriteTime can
        // open the file again.
        CloseHandle(f);
    }
    void TearDown() override
    {
        // The file has to go first, since RemoveDirectoryW removes only an empty folder.
        DeleteFileW(file_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // Takes the time as local and converts it to UTC, the form in which SetFileTime expects it. A
    // failed assertion here leaves only this helper; the calling test goes on with the old file
    // time.
    void SetLocalWriteTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
    {
        SYSTEMTIME st = {};
        st.wYear = year;
        st.wMonth = month;
        st.wDay = day;
        st.wHour = hour;
        st.wMinute = minute;
        st.wSecond = second;
        FILETIME local, utc;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
        // Opening for attributes is enough to set times. The two null arguments of SetFileTime
        // leave the creation and access times as they are.
        HANDLE f = CreateFileW(file_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &utc));
        CloseHandle(f);
    }
    std::wstring folder_, file_;
};

// The date fills the high word as years since 1980, month and day (7, 4 and 5 bits), and the time
// fills the low word as hour, minute and half seconds (5, 6 and 5 bits). So 58 and 59 seconds both
// give 29, and midnight on 1 January 1980 gives 1 << 5 | 1 = 0x21 in the high word and 0 below.
TEST_F(FileDateTest, GivesDosDateAndTimeOfTheLastWrite)
{
    struct Case {
        WORD year, month, day, hour, minute, second;
        DWORD expected;
    } cases[] = {
        {2009, 6, 15, 13, 45, 58, (((2009 - 1980) << 9 | 6 << 5 | 15) << 16) | (13 << 11 | 45 << 5 | 29)},
        {1980, 1, 1, 0, 0, 0, 0x00210000},
        {2001, 12, 31, 23, 59, 59, (((2001 - 1980) << 9 | 12 << 5 | 31) << 16) | (23 << 11 | 59 << 5 | 29)},
        // Years from 2044 set the top bit: the date is taken unsigned.
        {2050, 3, 4, 5, 6, 8, (((2050u - 1980) << 9 | 3 << 5 | 4) << 16) | (5 << 11 | 6 << 5 | 4)},
    };
    for (const Case& c : cases) {
        SetLocalWriteTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(static_cast<DWORD>(GetFileDosDateTime(file_)), c.expected) << c.year;
        EXPECT_TRUE(FileExists(file_));
    }
}

TEST_F(FileDateTest, TimeBeforeTheDosEpochStillMeansTheFileExists)
{
    SetLocalWriteTime(1975, 5, 5, 5, 5, 5);
    // A time that has no DOS form gives 0, which must stay distinct from the -1 of a missing file.
    EXPECT_EQ(GetFileDosDateTime(file_), 0);
    EXPECT_TRUE(FileExists(file_));
}

TEST_F(FileDateTest, MissingPathsAndFoldersGiveMinusOne)
{
    SetLocalWriteTime(2009, 6, 15, 13, 45, 58);
    struct Case {
        std::wstring path;
        bool exists;
    } cases[] = {
        {file_, true},
        {folder_ + L"\\st*.dat", true},  // wildcards as the find call allows them
        {folder_, false},                // exists, but is a folder
        {folder_ + L"\\*", false},       // first match is "."
        {folder_ + L"\\missing.dat", false},
        {folder_ + L"\\x*.dat", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        int value = GetFileDosDateTime(c.path);
        // Only exactly -1 means missing. A test for negative values would be wrong, because dates
        // from 2044 on are negative when read as int.
        EXPECT_EQ(value != -1, c.exists) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(FileExists(c.path), c.exists);
    }
}

// Values written into the prefix's real registry under the panel's key and
// removed again.
class PanelRegistryTest : public ::testing::Test {
protected:
    static constexpr const wchar_t* kSubkey = L"CommonUiTest";

    void SetUp() override
    {
        // The key is opened if it exists and created otherwise. If this assertion fails, the test
        // body is skipped but TearDown still runs, with both handles null.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPanelRegKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &panel_,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegCreateKeyExW(panel_, kSubkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The panel key may hold values that are not the test's, so only the names noted by Put
        // are deleted and the key itself stays.
        for (const std::wstring& name : written_)
            RegDeleteValueW(panel_, name.c_str());
        RegCloseKey(sub_);
        // The subkey belongs to the test alone; deleting it also removes its values, so Put does
        // not record those.
        RegDeleteKeyW(panel_, kSubkey);
        RegCloseKey(panel_);
    }
    // The size is in bytes and is stored as given, so the caller decides whether a text value
    // includes its terminator.
    void Put(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        if (key == panel_)
            written_.push_back(name);
    }
    HKEY panel_ = nullptr;
    HKEY sub_ = nullptr;
    std::vector<std::wstring> written_;
};

TEST_F(PanelRegistryTest, ReadsValuesAsText)
{
    DWORD word26 = 26, word10 = 10, zero = 0;
    const wchar_t twelve[] = L"12";
    const wchar_t multi[] = L"first\0second\0";
    // The system counts a terminator that follows the data in memory, so the
    // unit after the stored ones is not zero.
    const wchar_t unterminated[] = {L'a', L'b', L'x'};
    Put(panel_, L"CuiTestDword", REG_DWORD, &word26, sizeof word26);
    Put(panel_, L"CuiTestText", REG_SZ, twelve, sizeof twelve);
    Put(panel_, L"CuiTestZero", REG_DWORD, &zero, sizeof zero);
    // The literal's own terminator follows the written one, which gives the double null that ends
    // a REG_MULTI_SZ list. Only its first string is expected back.
    Put(panel_, L"CuiTestMulti", REG_MULTI_SZ, multi, sizeof multi);
    // Stores 4 bytes, just the a and the b, so the reader has to supply the terminator itself.
    Put(panel_, L"CuiTestNoEnd", REG_SZ, unterminated, 2 * sizeof(wchar_t));
    Put(panel_, L"CuiTestEmpty", REG_SZ, L"", sizeof(wchar_t));
    Put(sub_, L"HWM_COUNT", REG_DWORD, &word10, sizeof word10);
    // 14 bytes are six letters and the terminator, two bytes each.
    Put(sub_, L"ModelID", REG_SZ, L"IT8720", 14);

    // Numbers come back as lower-case hexadecimal without a prefix, so 26 reads as 1a and 10 as a,
    // while text is returned unchanged: the text 12 stays 12. Anything that cannot be read gives
    // NONE, which differs from the empty string of an existing empty value.
    struct Case {
        const wchar_t* subkey;
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"CuiTestDword", L"1a"},
        {L"", L"CuiTestText", L"12"},
        {L"", L"CuiTestZero", L"0"},
        {L"", L"CuiTestMulti", L"first"},
        {L"", L"CuiTestNoEnd", L"ab"},
        {L"", L"CuiTestEmpty", L""},
        {L"CommonUiTest", L"HWM_COUNT", L"a"},
        {L"CommonUiTest", L"ModelID", L"IT8720"},
        {L"", L"CuiTestMissing", L"NONE"},
        {L"CommonUiTest", L"CuiTestText", L"NONE"},  // lives in the panel key, not the subkey
        {L"NoSuchSubkey", L"CuiTestText", L"NONE"},
        {L"CommonUiTest\\Deeper", L"ModelID", L"NONE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPanelRegValue(c.subkey, c.name), c.expected) << c.subkey << L" " << c.name;
}

// The limit applies to the stored bytes, terminator included: 260 units of 2 bytes are 520. A
// value of 522 bytes is not cut to fit but refused as a whole.
TEST_F(PanelRegistryTest, TextSizeLimitIs260Units)
{
    std::wstring fits(259, L'k');                    // 518 bytes + terminator = 520
    std::wstring full(260, L'f');                    // 520 bytes, no terminator
    std::wstring fullSource = full + L"g";           // a nonzero unit after the stored data
    std::wstring over(260, L'o');                    // 520 bytes + terminator = 522
    std::vector<BYTE> binaryBig(600, 0x41);
    Put(panel_, L"CuiTestFits", REG_SZ, fits.c_str(), 520);
    Put(panel_, L"CuiTestFull", REG_SZ, fullSource.data(), 520);
    Put(panel_, L"CuiTestOver", REG_SZ, over.c_str(), 522);
    Put(panel_, L"CuiTestBinary", REG_BINARY, binaryBig.data(), static_cast<DWORD>(binaryBig.size()));

    EXPECT_EQ(ReadPanelRegValue(L"", L"CuiTestFits"), fits);
    // Exactly full without a terminator: read to its end and no further.
    EXPECT_EQ(ReadPanelRegValue(L"", L"CuiTestFull"), full);
    EXPECT_EQ(ReadPanelRegValue(L"", L"CuiTestOver"), L"NONE");
    EXPECT_EQ(ReadPanelRegValue(L"", L"CuiTestBinary"), L"NONE");
}

TEST_F(PanelRegistryTest, OversizedWordReadsAsNone)
{
    // A REG_DWORD whose data is not 4 bytes does not fit the word.
    unsigned long long big = 0x1122334455667788ull;
    Put(panel_, L"CuiTestBadWord", REG_DWORD, &big, sizeof big);
    EXPECT_EQ(ReadPanelRegValue(L"", L"CuiTestBadWord"), L"NONE");
}

}  // namespace
