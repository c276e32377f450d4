// First-run import and the panel's registry values, against the registry of
// the test prefix (run with the registry lock).
#include "panel/board_id.h"
#include "panel/reg_mgr.h"

#include <common_ui/helpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The same path is used under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. The tests read and delete
// it under both roots, because the board description is kept per machine and the NotFirstRun flag
// per user.
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";

// Writes the wchar_t units as they lie in memory, which on Windows is UTF-16LE, after an optional
// FF FE mark. CREATE_ALWAYS replaces a file left by an earlier test. Empty text with the mark
// gives a file of just two bytes.
void WriteUtf16(const std::wstring& path, const std::wstring& text, bool bom = true) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // ASSERT_NE needs a function that returns void, and it leaves only this helper, not the test
    // that called it.
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    if (bom) {
        const BYTE mark[2] = {0xFF, 0xFE};
        WriteFile(f, mark, 2, &n, nullptr);
    }
    WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(f);
}

// A value as (type, text); type 0 when absent.
struct Value {
    // 0 is REG_NONE, so it cannot be confused with the REG_SZ or REG_DWORD that the tests expect.
    DWORD type = 0;
    std::wstring text;
    DWORD number = 0;
};

// Goes straight to the registry API instead of through the panel's own readers, so what the import
// or a write has stored is checked independently of them. A missing key and a missing value both
// return the default Value, with type 0, empty text and number 0.
Value Read(HKEY root, const std::wstring& subkey, const wchar_t* name) {
    Value v;
    HKEY k;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    if (RegQueryValueExW(k, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        // The first query gives only type and size. The two extra zero bytes end the text even
        // when the stored data has no terminator, since RegQueryValueExW does not add one.
        std::vector<BYTE> buf(size + 2, 0);
        RegQueryValueExW(k, name, nullptr, nullptr, buf.data(), &size);
        if (v.type == REG_DWORD)
            memcpy(&v.number, buf.data(), 4);
        else
            v.text = reinterpret_cast<const wchar_t*>(buf.data());
    }
    RegCloseKey(k);
    return v;
}

// Also true for a key that holds no values, which Read cannot tell from a missing key. The tests
// use it to show that a refused section did not even create its key.
bool KeyExists(HKEY root, const wchar_t* path) {
    HKEY k;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// The folder must end in a backslash, since the pattern and the file names are appended directly.
// Subfolders stay, and a folder that does not exist is left alone.
void EmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// Path below the panel key: P(L"rt") gives kPanelKey followed by \rt, and P(L"") gives kPanelKey
// itself without a trailing backslash.
std::wstring P(const wchar_t* sub) { return std::wstring(kPanelKey) + (sub[0] ? L"\\" : L"") + sub; }

// Gives each test an empty panel key under both roots and an empty Reg folder. The keys are
// cleaned before the test as well as after it, so values left by an aborted run cannot make a
// check pass or fail.
class RegistryTest : public testing::Test {
protected:
    // Ends in a backslash, so file names and L"Reg\\" are appended as they are.
    std::wstring dir;

    void SetUp() override {
        Clean();
        dir = std::wstring(HP_BUILD_DIR) + L"\\panel_registry_test\\";
        CreateDirectoryW(dir.c_str(), nullptr);
        // Only Reg is emptied. Files directly in dir, such as mixed.reg, outlive the test, so a
        // test that relies on a file being absent must delete it or use a name that no test
        // writes.
        EmptyFolder(dir + L"Reg\\");
        // Created again for each test, because RemoveFirstRunFiles takes the whole Reg folder
        // away.
        CreateDirectoryW((dir + L"Reg").c_str(), nullptr);
    }
    void TearDown() override { Clean(); }
    // RegDeleteTreeW removes the key with its subkeys and returns an error for a missing key,
    // which is ignored here. The last two keys are ones the import must refuse; they are removed
    // so that a leftover cannot look like a key the import created.
    static void Clean() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\HpImportForeign");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Korvane\\HaldenPanel2Other");
    }
};

// Accepted and refused sections in one file. Backslashes are doubled once for C++ and once for the
// registration format: four in the source are two in the file and one in the registry.
// HaldenPanel2Other begins with the text of the panel key, so it catches a comparison that does
// not stop at a whole key name. The last section, with its leading minus, is regedit's form for
// deleting a key.
const wchar_t kMixedFile[] =
    L"Windows Registry Editor Version 5.00\r\n\r\n"
    L"[HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2]\r\n"
    L"\"MAP_KEY\"=\"HALDEN\"\r\n"
    L"\"TYPE\"=\"2\"\r\n"
    L"\"PATH\"=\"C:\\\\Program Files\\\\Korvane\"\r\n"
    L"\"QUOTE\"=\"say \\\"hi\\\"\"\r\n"
    L"\"WORD\"=dword:0000000a\r\n"
    L"@=\"default text\"\r\n\r\n"
    L"[HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\\kchhwm\\HWM_0]\r\n"
    L"\"ModelID\"=\"1\"\r\n\r\n"
    L"[HKEY_CURRENT_USER\\Software\\Korvane\\HaldenPanel2\\Prefs]\r\n"
    L"\"Theme\"=\"dark\"\r\n\r\n"
    L"[HKEY_LOCAL_MACHINE\\Software\\HpImportForeign]\r\n"
    L"\"Evil\"=\"1\"\r\n\r\n"
    L"[HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2Other]\r\n"
    L"\"X\"=\"1\"\r\n\r\n"
    L"[-HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\\Gone]\r\n\r\n";

TEST_F(RegistryTest, ImportsRegeditTextAsStrings) {
    std::wstring file = dir + L"mixed.reg";
    WriteUtf16(file, kMixedFile);
    CRegMgr reg;
    // The import succeeds although some sections are refused: those are skipped and the rest is
    // stored.
    ASSERT_TRUE(reg.ImportRegFile(file));

    // sub is relative to the panel key. An empty name stands for the key's default value, which
    // the file writes as @.
    struct Expect {
        HKEY root;
        const wchar_t* sub;
        const wchar_t* name;
        const wchar_t* text;
    } expected[] = {
        {HKEY_LOCAL_MACHINE, L"", L"MAP_KEY", L"HALDEN"},
        {HKEY_LOCAL_MACHINE, L"", L"TYPE", L"2"},
        {HKEY_LOCAL_MACHINE, L"", L"PATH", L"C:\\Program Files\\Korvane"},
        {HKEY_LOCAL_MACHINE, L"", L"QUOTE", L"say \"hi\""},
        {HKEY_LOCAL_MACHINE, L"", L"WORD", L"dword:0000000a"},  // typed values stay literal text
        {HKEY_LOCAL_MACHINE, L"", L"", L"default text"},
        {HKEY_LOCAL_MACHINE, L"kchhwm\\HWM_0", L"ModelID", L"1"},
        {HKEY_CURRENT_USER, L"Prefs", L"Theme", L"dark"},
    };
    for (const Expect& e : expected) {
        Value v = Read(e.root, P(e.sub), e.name);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ)) << e.name;
        EXPECT_EQ(v.text, e.text) << e.name;
    }
    // The machine-wide description does not land under the current user.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, P(L""), L"MAP_KEY").type, 0u);
    // Keys outside the panel key are not touched.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\HpImportForeign"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Korvane\\HaldenPanel2Other"));
    // No test step creates Gone, so this shows that a deletion section is not taken for an
    // ordinary one that creates its key.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, P(L"Gone").c_str()));
    // A TYPE in the typed form reads back as board type 0.
    EXPECT_EQ(ParseDecimal(Read(HKEY_LOCAL_MACHINE, P(L""), L"WORD").text), 0);
}

// Three ways to import nothing: no file, a file holding only the byte-order mark, and a
// well-formed file whose one section lies outside the panel key. The last must report failure and
// still leave the foreign key uncreated.
TEST_F(RegistryTest, ImportOfNothingFails) {
    CRegMgr reg;
    EXPECT_FALSE(reg.ImportRegFile(dir + L"missing.reg"));
    WriteUtf16(dir + L"empty.reg", L"");
    EXPECT_FALSE(reg.ImportRegFile(dir + L"empty.reg"));
    WriteUtf16(dir + L"foreign.reg",
               L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\HpImportForeign]\r\n"
               L"\"A\"=\"1\"\r\n");
    EXPECT_FALSE(reg.ImportRegFile(dir + L"foreign.reg"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\HpImportForeign"));
}

TEST_F(RegistryTest, ImportableKeys) {
    // The path must be the panel key or lie below it, under one of the two accepted roots, with
    // letter case ignored (SOFTWARE passes). Refused are the parent key, a longer sibling name, a
    // trailing or doubled backslash, a leading minus, a missing root and text before the root.
    const struct {
        const wchar_t* path;
        bool ok;
    } cases[] = {
        {L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\HaldenPanel2\\kchhwm\\HWM_0", true},
        {L"HKEY_CURRENT_USER\\Software\\Korvane\\HaldenPanel2\\x", true},
        {L"HKEY_USERS\\Software\\Korvane\\HaldenPanel2", false},
        {L"HKEY_CLASSES_ROOT\\Software\\Korvane\\HaldenPanel2", false},
        {L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel22", false},
        {L"HKEY_LOCAL_MACHINE\\Software\\Korvane", false},
        {L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\\", false},
        {L"HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\\a\\\\b", false},
        {L"-HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2", false},
        {L"Software\\Korvane\\HaldenPanel2", false},
        {L"X HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CRegMgr::IsImportableKey(c.path), c.ok) << c.ok;
    // On success ParseRootKey cuts the root and its backslash off the string it is given, leaving
    // the subkey path. It knows more roots than IsImportableKey accepts, such as
    // HKEY_CURRENT_CONFIG, but not the short form HKLM.
    std::wstring p = L"HKEY_CURRENT_USER\\Software\\X";
    EXPECT_EQ(CRegMgr::ParseRootKey(&p), HKEY_CURRENT_USER);
    EXPECT_EQ(p, L"Software\\X");
    p = L"HKEY_CURRENT_CONFIG\\A";
    EXPECT_EQ(CRegMgr::ParseRootKey(&p), HKEY_CURRENT_CONFIG);
    p = L"HKLM\\A";
    EXPECT_EQ(CRegMgr::ParseRootKey(&p), nullptr);
    EXPECT_EQ(UnescapeRegText(L"a\\\\b\\\"c\\d\\"), L"a\\b\"c\\d\\");
}

// What regedit itself writes imports back to the same values.
TEST_F(RegistryTest, RegeditExportRoundTrip) {
    // Longer than kStoredTextUnits, so this item comes back cut while the others come back whole.
    const std::wstring longText(600, L'x');
    // text is what gets written, imported what is expected after the round trip. The names say
    // which part of the format each item strains: escaping, separators inside the text, letters
    // outside ASCII, length, and no text at all.
    struct Item {
        const wchar_t* name;
        std::wstring text;
        std::wstring imported;  // empty: the text itself
    } items[] = {
        {L"Plain", L"HALDEN"},
        {L"Backslashes", L"C:\\Program Files\\Korvane\\HaldenPanel2\\"},
        {L"Quotes", L"\"quoted\" and \\\"escaped\\\""},
        {L"Equals", L"a=b; c=d;"},
        {L"Unicode", L"\u00B0C \u00E9t\u00E9"},
        {L"Long", longText, longText.substr(0, kStoredTextUnits)},  // the beginning that the panel's reads see
        {L"Empty", L""},
    };
    // SetUp has removed the panel key, so these writes must also create the path down to rt.
    for (const Item& i : items) ASSERT_TRUE(WritePanelRegValue(HKEY_LOCAL_MACHINE, L"rt", i.name, i.text.c_str()));

    std::wstring file = dir + L"exported.reg";
    // An export from an earlier run would otherwise satisfy the file check below even if regedit
    // wrote nothing.
    DeleteFileW(file.c_str());
    std::wstring cmd = L"regedit.exe /E \"" + file + L"\" \"HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Waits up to two minutes, because the file is complete only once regedit has ended.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);

    // Takes away the values written above. Without this the reads below would find them and pass
    // even if the import stored nothing.
    Clean();
    CRegMgr reg;
    ASSERT_TRUE(reg.ImportRegFile(file));
    for (const Item& i : items) {
        Value v = Read(HKEY_LOCAL_MACHINE, P(L"rt"), i.name);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ)) << i.name;
        EXPECT_EQ(v.text, i.imported.empty() ? i.text : i.imported) << i.name;
    }
}

// Texts longer than the 259 characters that the panel's reads take: the
// import stores their beginning, and a text stored whole (by regedit) reads
// as its beginning too, where the plain read gives "NONE".
TEST_F(RegistryTest, LongTextsGiveTheirBeginning) {
    std::wstring name300;
    // The running number makes each stretch of the text different, so a cut at the wrong place
    // shows in the comparison. The loop overshoots, and resize then trims to exactly 300 units.
    for (int i = 0; name300.size() < 300; ++i) name300 += L"Row name " + std::to_wstring(i) + L" ";
    name300.resize(300);
    const std::wstring first259 = name300.substr(0, 259);
    // A surrogate pair across the cut: its first half is not kept alone.
    const std::wstring straddling = std::wstring(258, L'y') + L"\xD83D\xDE00" + std::wstring(40, L'z');
    // Built by appending, since constructing from a literal would stop at the NUL. The result has
    // 2 + 1 + 400 = 403 units.
    std::wstring nulInside = L"ab";
    nulInside += L'\0';
    nulInside += std::wstring(400, L'c');

    WriteUtf16(dir + L"long.reg", L"Windows Registry Editor Version 5.00\r\n\r\n"
                                  L"[HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2\\ITEM_2]\r\n"
                                  L"\"NAME\"=\"" + name300 + L"\"\r\n\"PAIR\"=\"" + straddling + L"\"\r\n");
    CRegMgr reg;
    ASSERT_TRUE(reg.ImportRegFile(dir + L"long.reg"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L"ITEM_2"), L"NAME").text, first259);
    // The text is 258 + 2 + 40 = 300 units long and the pair sits at indexes 258 and 259. A cut
    // after 259 units would keep only its first half, so the text ends one unit earlier, at 258.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L"ITEM_2"), L"PAIR").text, straddling.substr(0, 258));

    HKEY key;
    // ITEM_3 is filled through the API because the import would shorten the texts, and here they
    // must lie in the registry whole.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, P(L"ITEM_3").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Stores the terminator too, as REG_SZ expects. The length comes from size() and not from a
    // search for the end, so the text with the NUL inside is stored in full.
    auto put = [&](const wchar_t* name, DWORD type, const std::wstring& text) {
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    put(L"NAME", REG_SZ, name300);
    put(L"EXPAND", REG_EXPAND_SZ, name300);
    put(L"PAIR", REG_SZ, straddling);
    put(L"NUL", REG_SZ, nulInside);
    put(L"SHORT", REG_SZ, L"Overclocking");
    // The longest text the plain read takes: 259 units and the terminator make 260, or 520 bytes.
    put(L"FULL", REG_SZ, first259);
    // 26 is 1a in hexadecimal, which is how both reads give a 32-bit value as text.
    const DWORD word = 26;
    RegSetValueExW(key, L"WORD", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof(word));
    RegCloseKey(key);
    // plain is what ReadPanelRegValue gives, beginning what ReadPanelRegTextBeginning gives. They
    // differ only for texts that are too long. The stored length decides that, so NUL gives "NONE"
    // in the plain read although only "ab" stands before its NUL.
    const struct {
        const wchar_t* name;
        std::wstring plain;
        std::wstring beginning;
    } cases[] = {
        {L"NAME", L"NONE", first259},
        {L"EXPAND", L"NONE", first259},
        {L"PAIR", L"NONE", straddling.substr(0, 258)},
        {L"NUL", L"NONE", L"ab"},
        {L"SHORT", L"Overclocking", L"Overclocking"},
        {L"FULL", first259, first259},
        {L"WORD", L"1a", L"1a"},
        {L"MISSING", L"NONE", L"NONE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadPanelRegValue(L"ITEM_3", c.name), c.plain) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(ReadPanelRegTextBeginning(L"ITEM_3", c.name), c.beginning)
            << std::string(c.name, c.name + wcslen(c.name));
    }
    // A missing key gives the same "NONE" as a missing value in an existing key.
    EXPECT_EQ(ReadPanelRegTextBeginning(L"NO_SUCH_KEY", L"NAME"), L"NONE");
}

TEST_F(RegistryTest, QueryAndWritePanelValues) {
    // A null subkey means the panel key itself. The type of the last argument picks what is
    // stored: a number becomes REG_DWORD, a text REG_SZ.
    ASSERT_TRUE(WritePanelRegValue(HKEY_CURRENT_USER, nullptr, L"NotFirstRun", 1));
    ASSERT_TRUE(WritePanelRegValue(HKEY_LOCAL_MACHINE, L"overclocking", L"CPU", L"Vcore;CPU_VTT;"));
    DWORD n = 0;
    wchar_t text[260] = {};
    // The last argument is the buffer's size in bytes, not in characters.
    EXPECT_TRUE(QueryPanelRegValue(HKEY_CURRENT_USER, nullptr, L"NotFirstRun", &n, text, sizeof(text)));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, P(L""), L"NotFirstRun").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_TRUE(QueryPanelRegValue(HKEY_LOCAL_MACHINE, L"overclocking", L"CPU", &n, text, sizeof(text)));
    EXPECT_STREQ(text, L"Vcore;CPU_VTT;");
    EXPECT_FALSE(QueryPanelRegValue(HKEY_LOCAL_MACHINE, L"overclocking", L"MEMORY", &n, text, sizeof(text)));
    // A text larger than the buffer is not read.
    wchar_t small[8];
    // The text has 14 characters and a terminator, so it needs 30 bytes, and the buffer has 16.
    EXPECT_FALSE(QueryPanelRegValue(HKEY_LOCAL_MACHINE, L"overclocking", L"CPU", &n, small, sizeof(small)));
}

TEST_F(RegistryTest, BoardCheckWithMapKeyAndType) {
    // The board ID follows the $KB$ marker, which need not stand at the start of the area. The NUL
    // added below ends the ID.
    std::string bios = "xx$KB$KRV-X58E-HALDEN V3.05";
    bios.push_back('\0');
    std::vector<BYTE> area(bios.begin(), bios.end());
    std::vector<BYTE> blank(256, 0xFF);
    // Starts at a value that no case expects, so the 0 checked below must have been written by the
    // failed call.
    int type = -1;
    // No MAP_KEY: it reads as "NONE".
    EXPECT_FALSE(MatchBiosBoardId(area.data(), area.size(), &type, nullptr));
    EXPECT_EQ(type, 0);

    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", L"HALDEN");
    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"TYPE", L"4");
    // HALDEN need only occur inside the ID KRV-X58E-HALDEN V3.05. On a match the type comes from
    // the TYPE value in the registry, not from the BIOS.
    EXPECT_TRUE(MatchBiosBoardId(area.data(), area.size(), &type, nullptr));
    EXPECT_EQ(type, 4);
    // The registry is unchanged, but an area filled with 0xFF has no marker, so the match fails
    // and type goes back from 4 to 0.
    EXPECT_FALSE(MatchBiosBoardId(blank.data(), blank.size(), &type, nullptr));
    EXPECT_EQ(type, 0);

    // An empty MAP_KEY accepts every board, also one without a marker.
    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", L"");
    EXPECT_TRUE(MatchBiosBoardId(blank.data(), blank.size(), &type, nullptr));
    EXPECT_EQ(type, 4);

    // The comparison minds letter case: halden does not match HALDEN.
    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", L"halden");
    EXPECT_FALSE(MatchBiosBoardId(area.data(), area.size(), &type, nullptr));
}

// Tests the first-run import as a whole. A test puts a list and model files into Reg, calls
// RunFirstRunImport with the folder and a board ID, and then looks at three things: the result,
// the user's flag under HKEY_CURRENT_USER and the description under HKEY_LOCAL_MACHINE.
class FirstRunTest : public RegistryTest {
protected:
    // Contains the list names KRV-X48T and X48T but neither KRV-P45H nor KRV-X58E. The choice of
    // model files in the tests below rests on that.
    std::wstring biosId = L"KRV-X48T-HALDEN V1.02";

    void WriteModels() {
        // The spaces around KRV-P45H and the blank line are deliberate: the list must come back
        // trimmed and without an empty name.
        WriteUtf16(dir + L"Reg\\filesname.txt", L"KRV-X48T\r\n KRV-P45H \r\n\r\nKRV-X58E\r\n");
        WriteModel(L"KRV-X48T", L"1");
        WriteModel(L"KRV-P45H", L"2");
        WriteModel(L"KRV-X58E", L"4");
    }
    // All model files write the same three values, so TYPE and MAP_KEY tell which file was
    // imported last.
    void WriteModel(const std::wstring& name, const std::wstring& type) {
        WriteUtf16(dir + L"Reg\\" + name + L".reg",
                   L"Windows Registry Editor Version 5.00\r\n\r\n"
                   L"[HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2]\r\n\"MAP_KEY\"=\"" +
                       name + L"\"\r\n\"TYPE\"=\"" + type + L"\"\r\n\"Model\"=\"" + name + L"\"\r\n\r\n");
    }
    bool Exists(const std::wstring& rel) { return GetFileAttributesW((dir + rel).c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Type 0 means that this user has no flag at all, which is not the same as a flag holding 0.
    Value Flag() { return Read(HKEY_CURRENT_USER, P(L""), L"NotFirstRun"); }
};

TEST_F(FirstRunTest, FirstUserImportsTheMatchingModel) {
    WriteModels();
    FirstRunOutcome r = RunFirstRunImport(dir, biosId);
    EXPECT_EQ(r.result, FirstRunResult::Imported);
    EXPECT_EQ(r.models, (std::vector<std::wstring>{L"KRV-X48T", L"KRV-P45H", L"KRV-X58E"}));
    EXPECT_EQ(Flag().type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Flag().number, 1u);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L""), L"TYPE").text, L"1");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L""), L"MAP_KEY").text, L"KRV-X48T");
    // The files stay until the caller removes them after the board check.
    EXPECT_TRUE(Exists(L"Reg\\filesname.txt"));
    RemoveFirstRunFiles(dir, r.models);
    EXPECT_FALSE(Exists(L"Reg"));

    // The next start of the same user imports nothing.
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::NotNeeded);
}

// Another user ran first: the description is there, the files are gone.
TEST_F(FirstRunTest, SecondUserAdoptsTheMachineDescription) {
    WriteModels();
    FirstRunOutcome r = RunFirstRunImport(dir, biosId);
    ASSERT_EQ(r.result, FirstRunResult::Imported);
    RemoveFirstRunFiles(dir, r.models);
    RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);  // a user who never ran the panel

    FirstRunOutcome second = RunFirstRunImport(dir, biosId);
    EXPECT_EQ(second.result, FirstRunResult::AdoptedMachine);
    EXPECT_TRUE(second.models.empty());
    EXPECT_EQ(Flag().number, 1u);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L""), L"TYPE").text, L"1");

    // A flag of 0 counts as not set.
    WritePanelRegValue(HKEY_CURRENT_USER, nullptr, L"NotFirstRun", DWORD{0});
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::AdoptedMachine);
}

TEST_F(FirstRunTest, NoFilesAndNoDescription) {
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::NoListFile);
    // Without a flag the next start tries again, for instance once the files are there.
    EXPECT_EQ(Flag().type, 0u);
}

// Without the files, only a description of this very board is taken over:
// one of another board still needs them, and this user is not marked.
TEST_F(FirstRunTest, DescriptionOfAnotherBoardIsNotTakenOver) {
    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", L"KRV-P45H");
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::NoListFile);
    EXPECT_EQ(Flag().type, 0u);
    // Its MAP_KEY as a 32-bit word is no text to look for either.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", DWORD{26});
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::NoListFile);
    EXPECT_EQ(Flag().type, 0u);
    // The same board's description is taken over.
    WritePanelRegValue(HKEY_LOCAL_MACHINE, nullptr, L"MAP_KEY", L"X48T-HALDEN");
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::AdoptedMachine);
    EXPECT_EQ(Flag().number, 1u);
}

TEST_F(FirstRunTest, FailedImportLeavesFlagAndFiles) {
    WriteUtf16(dir + L"Reg\\filesname.txt", L"KRV-X48T\r\nKRV-P45H\r\n");
    // The matching model's file is missing; the other one does not match.
    WriteModel(L"KRV-P45H", L"2");
    FirstRunOutcome r = RunFirstRunImport(dir, biosId);
    EXPECT_EQ(r.result, FirstRunResult::ImportFailed);
    EXPECT_EQ(Flag().type, 0u);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L""), L"TYPE").type, 0u);
    EXPECT_TRUE(Exists(L"Reg\\filesname.txt"));
}

TEST_F(FirstRunTest, EveryMatchingNameIsImportedInListOrder) {
    // The first two names both occur in the board ID, so X48T writes TYPE 3 and then KRV-X48T
    // overwrites it with 1. The last line has no line break.
    WriteUtf16(dir + L"Reg\\filesname.txt", L"X48T\r\nKRV-X48T\r\nKRV-P45H");
    WriteModel(L"X48T", L"3");
    WriteModel(L"KRV-X48T", L"1");
    WriteModel(L"KRV-P45H", L"2");
    FirstRunOutcome r = RunFirstRunImport(dir, biosId);
    EXPECT_EQ(r.result, FirstRunResult::Imported);
    // The later file wrote last.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L""), L"TYPE").text, L"1");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, P(L""), L"MAP_KEY").text, L"KRV-X48T");
}

TEST_F(FirstRunTest, ListWithoutByteOrderMark) {
    // Without the mark the list must still be read as UTF-16.
    WriteUtf16(dir + L"Reg\\filesname.txt", L"KRV-X48T\r\n", false);
    WriteModel(L"KRV-X48T", L"1");
    EXPECT_EQ(RunFirstRunImport(dir, biosId).result, FirstRunResult::Imported);
}

}  // namespace

namespace {

// The boards' registration files as the product ships them.
struct ModelCase {
    const wchar_t* name;
    const wchar_t* type;
    const wchar_t* fifthRow;
    int voltages, fans, temps;
    int cpuRails, chipsetRails, memoryRails;
};

const ModelCase kModels[] = {
    {L"KRV-X48T", L"1", L"Voltage Calibration", 9, 5, 3, 4, 2, 1},
    {L"KRV-P45H", L"2", L"OC Deck Utility", 9, 5, 3, 3, 4, 1},
    {L"KRV-P43L", L"3", L"OC Deck Utility", 9, 5, 3, 3, 4, 1},
    {L"KRV-X58E", L"4", L"OC Deck Utility", 7, 4, 3, 2, 2, 3},
};

// Counts the semicolons, as each name in a rail list is followed by one: "Vcore;CPU_VTT;" gives 2.
int CountNames(const std::wstring& list) {
    int n = 0;
    for (wchar_t c : list) n += c == L';';
    return n;
}

TEST_F(RegistryTest, ShippedModelFilesImportCompletely) {
    const std::wstring reg = std::wstring(HP_BUILD_DIR) + L"\\assets\\panel\\Reg\\";
    std::vector<BYTE> list;
    {
        // Read as raw bytes, at most 4096, so that the byte-order mark can be checked before
        // ParseModelList gets the same bytes.
        HANDLE f = CreateFileW((reg + L"filesname.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        BYTE buf[4096];
        DWORD n = 0;
        ReadFile(f, buf, sizeof(buf), &n, nullptr);
        CloseHandle(f);
        list.assign(buf, buf + n);
    }
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], 0xFF);  // UTF-16LE with a byte-order mark
    EXPECT_EQ(list[1], 0xFE);
    std::vector<std::wstring> names = ParseModelList(list.data(), list.size());
    ASSERT_EQ(names.size(), 4u);

    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(testing::Message() << "model " << std::string(m.name, m.name + wcslen(m.name)));
        EXPECT_NE(std::find(names.begin(), names.end(), m.name), names.end());
        // Values of the model before would otherwise hide gaps in this model's file.
        Clean();
        CRegMgr mgr;
        ASSERT_TRUE(mgr.ImportRegFile(reg + m.name + L".reg"));
        // A missing value reads as empty text, so the checks for text that is not empty are also
        // checks that the value exists.
        auto text = [](const wchar_t* sub, const wchar_t* name) { return Read(HKEY_LOCAL_MACHINE, P(sub), name).text; };
        EXPECT_EQ(text(L"", L"MAP_KEY"), m.name);
        EXPECT_EQ(text(L"", L"TYPE"), m.type);
        EXPECT_EQ(text(L"", L"ITEM"), L"6");
        EXPECT_FALSE(text(L"", L"Version").empty());
        // Panel rows are numbered from 1, the sensors further down from 0.
        for (int n = 1; n <= 6; ++n) {
            std::wstring item = L"ITEM_" + std::to_wstring(n);
            EXPECT_EQ(ParseDecimal(text(item.c_str(), L"ID")), n);
            EXPECT_EQ(text(item.c_str(), L"DISPEAR"), L"0");
            EXPECT_FALSE(text(item.c_str(), L"NAME").empty());
        }
        EXPECT_EQ(text(L"ITEM_5", L"NAME"), m.fifthRow);

        // The sensor description: totals agree with the chip's counts, the
        // names the other tools look up are there, every sensor has its values.
        EXPECT_EQ(text(L"kchhwm", L"HWM_COUNT"), L"1");
        EXPECT_EQ(ParseDecimal(text(L"kchhwm", L"VIN_COUNT")), m.voltages);
        EXPECT_EQ(ParseDecimal(text(L"kchhwm", L"FAN_COUNT")), m.fans);
        EXPECT_EQ(ParseDecimal(text(L"kchhwm", L"TEMP_COUNT")), m.temps);
        EXPECT_EQ(ParseDecimal(text(L"kchhwm\\HWM_0\\Voltage", L"COUNT")), m.voltages);
        EXPECT_EQ(ParseDecimal(text(L"kchhwm\\HWM_0\\Fan", L"COUNT")), m.fans);
        EXPECT_EQ(ParseDecimal(text(L"kchhwm\\HWM_0\\Temperature", L"COUNT")), m.temps);
        // A missing value and a text in the dword: form both parse as 0, so a number above 0 shows
        // that the value is there in plain decimal.
        for (const wchar_t* key : {L"ModelID", L"VID", L"DID", L"IndexPort", L"DataPort", L"ConfigIndexAddr",
                                   L"VIDOffset", L"DIDOffset"})
            EXPECT_GT(ParseDecimal(text(L"kchhwm\\HWM_0", key)), 0) << key;
        for (int n = 0; n < m.voltages; ++n) {
            std::wstring v = L"VIN_" + std::to_wstring(n);
            EXPECT_FALSE(text(L"kchhwm\\HWM_0\\Voltage\\Name", v.c_str()).empty());
            EXPECT_FALSE(text(L"kchhwm\\HWM_0\\Voltage\\LowLimit", v.c_str()).empty());
            EXPECT_FALSE(text(L"kchhwm\\HWM_0\\Voltage\\HighLimit", v.c_str()).empty());
            EXPECT_FALSE(text(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", (v + L"_R1").c_str()).empty());
            EXPECT_FALSE(text(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", (v + L"_R2").c_str()).empty());
            EXPECT_EQ(text(L"kchhwm\\HWM_0\\Voltage\\Alarm", v.c_str()), L"0");
        }
        EXPECT_EQ(text(L"kchhwm\\HWM_0\\Voltage\\Name", L"VIN_0"), L"VCORE");
        EXPECT_EQ(text(L"kchhwm\\HWM_0\\Fan\\Name", L"FAN_0"), L"CPU");
        EXPECT_EQ(text(L"kchhwm\\HWM_0\\Temperature\\Name", L"TEMP_0"), L"CPU");
        EXPECT_EQ(text(L"kchhwm\\HWM_0\\Temperature\\Name", L"TEMP_1"), L"SYSTEM");
        EXPECT_EQ(text(L"kchhwm\\HWM_0\\Temperature\\Name", L"TEMP_2"), L"MEM");

        // The rail lists name as many rails as the board's model has per group.
        EXPECT_EQ(CountNames(text(L"overclocking", L"CPU")), m.cpuRails);
        EXPECT_EQ(CountNames(text(L"overclocking", L"CHIPSET")), m.chipsetRails);
        EXPECT_EQ(CountNames(text(L"overclocking", L"MEMORY")), m.memoryRails);
    }
}

}  // namespace
