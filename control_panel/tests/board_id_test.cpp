// BIOS identification string and the model list file.
#include "panel/board_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small byte areas and UTF-16 files in memory and checks what the board functions make of
// them. Identification text goes through Area into ExtractBiosIdString or MatchBiosBoardId, and
// list text goes through Utf16 into ParseModelList; the other tests pass plain numbers, strings or
// result codes. Area fills with 0xFF, so a zero byte is present only where a test put one, and it
// drops whatever would run past the end. The tests share no state and can run in any order.
std::vector<BYTE> Area(size_t size, size_t at, const std::string& bytes) {
    std::vector<BYTE> a(size, 0xFF);
    for (size_t i = 0; i < bytes.size() && at + i < size; ++i) a[at + i] = static_cast<BYTE>(bytes[i]);
    return a;
}

TEST(BiosId, Extraction) {
    struct Case {
        const char* what;
        std::vector<BYTE> area;
        const wchar_t* id;
    };
    std::string model = "$KB$KRV-X48T-HALDEN V1.02";
    // The terminator is added by hand because a std::string built from a literal leaves out its
    // zero byte, and the extraction needs one to find the end of the text.
    model.push_back('\0');
    std::string lower = "$kb$KRV-P45H-HALDEN V2.10";
    lower.push_back('\0');
    std::string mixed = "$kB$KRV-X58E";
    mixed.push_back('\0');
    std::string twoMarkers = "$KB$FIRST";
    twoMarkers.push_back('\0');
    twoMarkers += "$KB$SECOND";
    twoMarkers.push_back('\0');
    // The hex escape ends before Z, which is no hex digit. Where char is signed this byte is
    // negative, so widening it without going through BYTE would give 0xFFE9 instead of 0x00E9.
    std::string high = "$KB$A\xE9Z";
    high.push_back('\0');
    const Case cases[] = {
        {"upper-case marker", Area(0x20000, 0x1F000, model), L"KRV-X48T-HALDEN V1.02"},
        {"lower-case marker", Area(0x20000, 0x10, lower), L"KRV-P45H-HALDEN V2.10"},
        {"mixed-case marker", Area(0x20000, 0, mixed), L"KRV-X58E"},
        {"only the first marker counts", Area(64, 0, twoMarkers), L"FIRST"},
        {"bytes above 127 are one character each", Area(64, 3, high), L"A\u00E9Z"},
        {"no marker", Area(0x20000, 0, "KB$KRV"), L""},
        {"marker without a zero byte before the end", Area(32, 20, "$KB$KRV-X48T"), L""},
        {"marker cut by the end", Area(32, 30, "$KB$"), L""},
        {"empty area", {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExtractBiosIdString(c.area.data(), c.area.size()), c.id);
    }
    // A null pointer with a non-zero size must give an empty string, not a read.
    EXPECT_EQ(ExtractBiosIdString(nullptr, 100), L"");
}

TEST(BiosId, ModelNameMatching) {
    std::string model = "$KB$KRV-X48T-HALDEN V1.02";
    model.push_back('\0');
    std::vector<BYTE> a = Area(4096, 100, model);
    // A name matches anywhere inside the extracted text, with case respected. "$KB$KRV" fails
    // because the marker is not part of that text, "V1.02 " fails on its extra blank, and the
    // empty name matches.
    const struct {
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"KRV-X48T", true}, {L"HALDEN", true}, {L"V1.02", true}, {L"", true},
        {L"krv-x48t", false}, {L"KRV-P45H", false}, {L"$KB$KRV", false}, {L"V1.02 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchBiosBoardId(a.data(), a.size(), nullptr, c.name), c.match) << std::wstring(c.name).size();
}

// Types 2 and 3 have different start images but are both published as 2, so the published value
// can't be turned back into the type. The other values tested pass through unchanged, even 7.
TEST(BoardType, StartImageAndPublishedValue) {
    EXPECT_EQ(BoardStartImage(1), L"");
    EXPECT_EQ(BoardStartImage(2), L"TR1101.kch");
    EXPECT_EQ(BoardStartImage(3), L"TR1102.kch");
    EXPECT_EQ(BoardStartImage(4), L"TR2101.kch");
    EXPECT_EQ(BoardStartImage(0), L"");
    EXPECT_EQ(PublishedBoardType(1), 1u);
    EXPECT_EQ(PublishedBoardType(2), 2u);
    EXPECT_EQ(PublishedBoardType(3), 2u);
    EXPECT_EQ(PublishedBoardType(4), 4u);
    EXPECT_EQ(PublishedBoardType(7), 7u);
}

// Leading blanks are skipped and reading stops at the first character that is no digit. Text that
// starts with a letter gives 0, so "dword:00000002" is not read as 2.
TEST(BoardType, DecimalText) {
    EXPECT_EQ(ParseDecimal(L"2"), 2);
    EXPECT_EQ(ParseDecimal(L" 4"), 4);
    EXPECT_EQ(ParseDecimal(L"12abc"), 12);
    EXPECT_EQ(ParseDecimal(L"-3"), -3);
    EXPECT_EQ(ParseDecimal(L"NONE"), 0);
    EXPECT_EQ(ParseDecimal(L"dword:00000002"), 0);
    EXPECT_EQ(ParseDecimal(L""), 0);
}

// Writes the low byte first, so 'A' becomes 0x41 0x00; the optional mark FF FE announces that same
// order.
std::vector<BYTE> Utf16(const std::wstring& s, bool bom) {
    std::vector<BYTE> out;
    if (bom) out = {0xFF, 0xFE};
    for (wchar_t c : s) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

TEST(ModelList, Lines) {
    struct Case {
        const wchar_t* text;
        bool bom;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {L"KRV-X48T\r\nKRV-P45H\r\nKRV-X58E\r\n", true, {L"KRV-X48T", L"KRV-P45H", L"KRV-X58E"}},
        {L"KRV-X48T\r\nKRV-P45H", false, {L"KRV-X48T", L"KRV-P45H"}},  // last line without CR LF
        {L"  KRV-X48T \t\r\n\r\n\r\nKRV-X58E\r\n", true, {L"KRV-X48T", L"KRV-X58E"}},
        {L"", true, {}},
        {L"\r\n", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> data = Utf16(c.text, c.bom);
        // Blanks and tabs around a name are trimmed and empty lines give no entry, so the third
        // case yields two names from four lines.
        EXPECT_EQ(ParseModelList(data.data(), data.size()), c.names);
    }
    // An odd trailing byte is not half a character.
    std::vector<BYTE> odd = Utf16(L"AB", false);
    odd.push_back('C');
    EXPECT_EQ(ParseModelList(odd.data(), odd.size()), (std::vector<std::wstring>{L"AB"}));
}

// The two texts differ only in "first time" and "second time". They are compared whole, so a
// change of wording, spelling or line breaks fails here.
TEST(FirstRun, Messages) {
    EXPECT_EQ(FirstRunMessage(FirstRunResult::NoListFile),
              L"It cannot initial application program first time when first running.\n\n"
              L"You can double click Reg\\[ModalName].reg to execute initialization.\n\n");
    EXPECT_EQ(FirstRunMessage(FirstRunResult::ListReadFailed),
              L"It cannot initial application program second time when first running.\n\n"
              L"You can double click Reg\\[ModalName].reg to execute initialization.\n\n");
}

}  // namespace
