// The editor's logic without windows: the item model, the base file's
// codec and file object, the transfer of "Program" through a stand-in
// KvIoDll, and the arithmetic of the scrollbar, the speed and the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fake_kvio.h"
#include "light_editor/base_file.h"
#include "light_editor/editor_dialog.h"
#include "light_editor/item_model.h"
#include "light_editor/led_ring.h"
#include "light_editor/pattern_list.h"
#include "light_editor/program.h"
#include "light_editor/tool_state.h"
#include "test_support/light_file.h"

using namespace light;

namespace {

// ---- base files written by hand ----------------------------------------------------------

using FileItem = test_support::LightFileItem;
using test_support::LightBaseFile;

// Walks the linked steps from the head and turns each into its 16-bit mask, so a test can compare
// an item's whole pattern, order included, with one vector. An item without steps gives an empty
// vector.
std::vector<uint16_t> Masks(const LightItem* item) {
    std::vector<uint16_t> m;
    for (const PatternStep* s = item->steps->head; s; s = s->next) m.push_back(StepMask(*s));
    return m;
}

// Copies the names in model order. The copies stay valid after items are deleted, and a name ends
// at its first NUL.
std::vector<std::wstring> Names(const CKRLTItemListCtrl& model) {
    std::vector<std::wstring> names;
    for (const LightItem* item : model.Items()) names.push_back(item->name);
    return names;
}

// Gives n masks of one bit each, going through bits 0 to 9 and then starting over: Range(12) ends
// with 0x100, 0x200, 0x001, 0x002.
std::vector<uint16_t> Range(int n) {
    std::vector<uint16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint16_t>(1 << (i % 10)));
    return v;
}

// Numbers are little-endian: four bytes each for the checksum, the item count and the name length,
// then the name in UTF-16, one byte each for speed and step count, and two bytes per step.
const std::vector<uint8_t> kExample = {0xC8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x41, 0, 3, 1, 0x81, 0};

// ---- codec -------------------------------------------------------------------------------------

TEST(BaseFileCodec, OneItemBothWays) {
    // "A", speed 3, one step with mask 0x0081: the sum is 1 + 1 + 0x41 + 3 + 1 + 0x81 + 0 = 0xC8.
    const std::vector<uint8_t>& file = kExample;
    ASSERT_EQ(18u, file.size());
    CKRLTItemListCtrl model;
    BaseFileCheck check = DecodeBaseFile(file.data(), file.size(), model);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(0xC8u, check.computed);
    ASSERT_EQ(1, model.GetCount());
    const LightItem* a = model.Items().front();
    EXPECT_STREQ(L"A", a->name);
    EXPECT_EQ(3, a->speed);
    EXPECT_EQ(std::vector<uint16_t>{0x0081}, Masks(a));
    // Encoding the decoded model must give back the same 18 bytes, so reader and writer are held
    // to one layout and one sum.
    EXPECT_EQ(file, EncodeBaseFile(model));
}

TEST(BaseFileCodec, ValidFilesLoad) {
    // The vectors names, speeds and steps run in parallel, one entry per item. Eight zero bytes
    // are a valid file, with sum 0 and count 0. In the last case "a" cannot become "a (2)",
    // because "A (2)" compares equal to it, so it gets (3).
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::wstring> names;
        std::vector<int> speeds;
        std::vector<size_t> steps;
    } cases[] = {
        {"8 zero bytes", std::vector<uint8_t>(8, 0), {}, {}, {}},
        {"12 steps load as 10", LightBaseFile({{L"Long", 2, Range(12)}}), {L"Long"}, {2}, {10}},
        {"name length 0", LightBaseFile({{L"", 3, {0x1}}}), {L""}, {3}, {1}},
        {"speed 7 stays", LightBaseFile({{L"Fast", 7, {0x3FF}}}), {L"Fast"}, {7}, {1}},
        {"no steps", LightBaseFile({{L"Empty", 1, {}}}), {L"Empty"}, {1}, {0}},
        {"equal names renamed", LightBaseFile({{L"Red", 1, {1}}, {L"red", 2, {2}}, {L"RED", 3, {3}}}),
         {L"Red", L"red (2)", L"RED (3)"}, {1, 2, 3}, {1, 1, 1}},
        {"a renamed name taken later", LightBaseFile({{L"A", 1, {}}, {L"A (2)", 2, {}}, {L"a", 3, {}}}),
         {L"A", L"A (2)", L"a (3)"}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        CKRLTItemListCtrl model;
        BaseFileCheck check = DecodeBaseFile(c.file.data(), c.file.size(), model);
        EXPECT_TRUE(check.ok) << c.name;
        EXPECT_EQ(check.stored, check.computed) << c.name;
        EXPECT_EQ(c.names, Names(model)) << c.name;
        size_t i = 0;
        for (const LightItem* item : model.Items()) {
            EXPECT_EQ(c.speeds[i], item->speed) << c.name << " item " << i;
            EXPECT_EQ(c.steps[i], Masks(item).size()) << c.name << " item " << i;
            // The item keeps a step count beside its linked list, so both are checked: twelve
            // steps in the file must leave ten links and a count of 10.
            EXPECT_EQ(static_cast<int>(c.steps[i]), item->stepCount) << c.name << " item " << i;
            ++i;
        }
    }
}

// Names that lstrcmpiW takes as equal, which an upper-case key would not.
TEST(BaseFileCodec, NamesThatCompareEqualGetNamesOfTheirOwn) {
    // The soft hyphen case below rests on this comparison, so a system that compares otherwise
    // stops here with a clear message.
    ASSERT_EQ(0, lstrcmpiW(L"Ring", L"Ring\x00AD")) << "the soft hyphen is ignored by the comparison";
    // The explicit length of 5 keeps the NUL and the two characters behind it. Once loaded, both
    // names read as "Ri", so the second must be renamed although the file's bytes differ.
    const std::wstring nulA(L"Ri\0ng", 5), nulB(L"Ri\0xx", 5);
    // The first "A" keeps its name and the other 299 must count up without a gap, from "A (2)" to
    // "A (300)".
    std::vector<std::wstring> manyA(300, L"A"), manyNames = {L"A"};
    for (int k = 2; k <= 300; ++k) manyNames.push_back(L"A (" + std::to_wstring(k) + L")");
    const struct {
        const char* name;
        std::vector<std::wstring> read;
        std::vector<std::wstring> loaded;
    } cases[] = {
        {"case only", {L"Ring", L"RING", L"ring"}, {L"Ring", L"RING (2)", L"ring (3)"}},
        {"soft hyphen", {L"Ring", L"Ring\x00AD", L"RING"}, {L"Ring", L"Ring\x00AD (2)", L"RING (3)"}},
        {"NUL inside a name", {nulA, nulB, L"ri"}, {L"Ri", L"Ri (2)", L"ri (3)"}},
        {"a suffix taken by a later name", {L"A", L"A (2)", L"a", L"A (3)"}, {L"A", L"A (2)", L"a (3)", L"A (3) (2)"}},
        {"300 equal names", manyA, manyNames},
    };
    for (const auto& c : cases) {
        // Item i: speed i + 1 and one step of mask i, so each shows whose it is.
        std::vector<FileItem> items;
        // The speed is one byte and wraps in the case of 300 items: item 255 gets 0 and item 299
        // gets 44. The mask does not wrap, since 299 fits in ten bits, so the two together still
        // tell the items apart.
        for (size_t i = 0; i < c.read.size(); ++i)
            items.push_back({c.read[i], static_cast<uint8_t>(i + 1), {static_cast<uint16_t>(i)}});
        const std::vector<uint8_t> file = LightBaseFile(items);
        CKRLTItemListCtrl model;
        ASSERT_TRUE(DecodeBaseFile(file.data(), file.size(), model).ok) << c.name;
        EXPECT_EQ(c.loaded, Names(model)) << c.name;
        // A wrong number of items has been reported by the line above. Item i of the model would
        // then no longer match item i of the file, so the remaining checks are skipped.
        if (Names(model).size() != c.loaded.size()) continue;
        // Items() is walked by iterator; copying the pointers gives the access by index that the
        // pairwise comparison needs.
        std::vector<const LightItem*> loaded(model.Items().begin(), model.Items().end());
        for (size_t i = 0; i < loaded.size(); ++i) {
            EXPECT_EQ(static_cast<uint8_t>(i + 1), loaded[i]->speed) << c.name << " item " << i;
            EXPECT_EQ(std::vector<uint16_t>{static_cast<uint16_t>(i)}, Masks(loaded[i])) << c.name << " item " << i;
            // Compares pointers, not text: if two names compared equal, one lookup would have to
            // return the wrong item.
            EXPECT_EQ(loaded[i], model.FindItem(loaded[i]->name)) << c.name << ": the name finds its own item " << i;
            // With j below i each pair is compared once.
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(0, lstrcmpiW(loaded[i]->name, loaded[j]->name)) << c.name << " items " << j << ", " << i;
        }
        // The part below decodes the whole file once per item, so its cost grows with the square
        // of the count; the case of 300 names is left out.
        if (loaded.size() > 10) continue;
        // Deleting an item by its name takes that item, and a save holds the rest.
        for (size_t gone = 0; gone < loaded.size(); ++gone) {
            // A fresh model per round, so each deletion starts from the full list.
            CKRLTItemListCtrl edited;
            ASSERT_TRUE(DecodeBaseFile(file.data(), file.size(), edited).ok);
            // Holds what the saved file should contain: the names as the load changed them, with
            // the speed and mask that belong to each item's place in the file. It is filled before
            // the deletion, while the places still match.
            std::vector<FileItem> kept;
            size_t i = 0;
            for (const LightItem* item : edited.Items()) {
                if (i != gone) kept.push_back({item->name, static_cast<uint8_t>(i + 1), {static_cast<uint16_t>(i)}});
                ++i;
            }
            // This copy keeps the text alive while DeleteItem removes the item that owns the name.
            const std::wstring name = (*std::next(edited.Items().begin(), static_cast<long>(gone)))->name;
            edited.DeleteItem(name.c_str());
            // Comparing whole files covers names, speeds, steps, order and checksum at once, so
            // deleting a wrong item shows up whichever one it was.
            EXPECT_EQ(LightBaseFile(kept), EncodeBaseFile(edited)) << c.name << ", item " << gone << " deleted";
        }
    }
}

TEST(BaseFileCodec, TenKeptStepsAreTheFirstTen) {
    // The first ten masks have one bit each, all different, and the last two have several. A wrong
    // choice of steps or a changed order therefore cannot pass as the right result.
    std::vector<uint16_t> twelve = {0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x080, 0x100, 0x200, 0x3FF, 0x155};
    std::vector<uint8_t> file = LightBaseFile({{L"Long", 2, twelve}});
    CKRLTItemListCtrl model;
    ASSERT_TRUE(DecodeBaseFile(file.data(), file.size(), model).ok);
    EXPECT_EQ(std::vector<uint16_t>(twelve.begin(), twelve.begin() + 10), Masks(model.Items().front()));
}

TEST(BaseFileCodec, DamagedFilesLeaveTheModelEmpty) {
    // The stored sum 1 equals the sum of what is there, the count alone. The load must fail
    // because the promised item is absent, not because of the checksum.
    std::vector<uint8_t> cutAfterCount = {1, 0, 0, 0, 1, 0, 0, 0};
    // Here too the sum matches, since the count is the only number added. What has to stop the
    // load is a count that eight bytes cannot hold.
    std::vector<uint8_t> hugeCount = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F};
    // With two of the four checksum bytes present, `stored` is expected to hold what those two
    // give, 0xC8, and nothing has been summed.
    std::vector<uint8_t> shortWord = {0xC8, 0x00};
    std::vector<uint8_t> cutInName = LightBaseFile({{L"Abcdef", 3, {1}}});
    // The whole file has 28 bytes, and the name fills bytes 12 to 23. Cutting 8 leaves 20, so the
    // file ends after the fourth of six characters.
    cutInName.resize(cutInName.size() - 8);
    // The fourth value is written as the name length, here 0xFFFFFFFB. The reader's sum stops
    // after it at 1 + 0xFFFFFFFB = 0xFFFFFFFC, while the stored sum also includes the speed 3 and
    // is 0xFFFFFFFF.
    FileItem negative{L"", 3, {}, -5};
    // At two bytes a character, a length of 2^30 means 2^31 bytes, which no longer fits a signed
    // 32-bit number.
    FileItem huge{L"", 3, {}, 1 << 30};
    FileItem manySteps{L"S", 3, {1}, 200};
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t computed;
        uint32_t stored;
    } cases[] = {
        {"checksum off by one", LightBaseFile({{L"A", 3, {0x81}}}, -1, 1), 0xC8, 0xC9},
        {"cut after the count", cutAfterCount, 1, 1},
        {"count 0x7FFFFFFF in 8 bytes", hugeCount, 0x7FFFFFFF, 0x7FFFFFFF},
        {"only half a checksum", shortWord, 0, 0xC8},
        {"name length -5", LightBaseFile({negative}), 1 + 0xFFFFFFFBu, 1 + 0xFFFFFFFBu + 3},
        {"name length 2^30", LightBaseFile({huge}), 1 + (1u << 30), 1 + (1u << 30) + 3},
        {"more steps than bytes", LightBaseFile({manySteps}), 0, 0},
        {"file ends in a name", cutInName, 0, 0},
    };
    for (const auto& c : cases) {
        CKRLTItemListCtrl model;
        // An item present beforehand shows that a failed load also clears the old content, rather
        // than merely adding nothing.
        model.AddItem(L"before");
        BaseFileCheck check = DecodeBaseFile(c.file.data(), c.file.size(), model);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_EQ(0, model.GetCount()) << c.name;
        EXPECT_TRUE(model.Items().empty()) << c.name;
        // Cases with 0 in both columns leave the sums unchecked and are judged by the failure and
        // the empty model alone.
        if (c.computed || c.stored) {
            EXPECT_EQ(c.computed, check.computed) << c.name;
            EXPECT_EQ(c.stored, check.stored) << c.name;
        }
    }
}

TEST(BaseFileCodec, SavedItemsLoadBackInOrder) {
    CKRLTItemListCtrl model;
    model.AddItem(L"Zeta");
    model.AddItem(L"\x00C4pfel");  // a name beyond ASCII
    model.AddItem(L"");
    // AppendPattern takes the mask as two bytes, low one first: 0x155 goes in as 0x55 and 0x01.
    // The mask 0x000 makes a step like the others and must survive the save.
    for (uint16_t m : {0x3FFu, 0x000u, 0x155u}) model.AppendPattern(model.FindItem(L"Zeta"), m & 0xFF, m >> 8);
    // A speed other than the 3 that new items start with, so a reader that left the default in
    // place would be noticed.
    model.FindItem(L"\x00C4pfel")->speed = 5;
    std::vector<uint8_t> bytes = EncodeBaseFile(model);
    CKRLTItemListCtrl back;
    ASSERT_TRUE(DecodeBaseFile(bytes.data(), bytes.size(), back).ok);
    EXPECT_EQ(Names(model), Names(back));
    // The lookups use another letter case than the names were added with, so they also show that
    // FindItem ignores case after a load.
    EXPECT_EQ((std::vector<uint16_t>{0x3FF, 0x000, 0x155}), Masks(back.FindItem(L"zeta")));
    EXPECT_EQ(5, back.FindItem(L"\x00C4PFEL")->speed);
    CKRLTItemListCtrl none;
    // A model without items is written as sum 0 and count 0, the same eight bytes that load as an
    // empty list.
    EXPECT_EQ(std::vector<uint8_t>(8, 0), EncodeBaseFile(none));
}

// ---- model --------------------------------------------------------------------------------------

TEST(ItemModel, Operations) {
    // The whole test works on this one model, and each block counts on the state the previous one
    // left. Moving a block changes the numbers expected after it.
    CKRLTItemListCtrl model;
    EXPECT_STREQ(L"NewItem1", model.AddItem(L"NewItem1"));
    ASSERT_NE(nullptr, model.AddItem(L"Second"));
    // Unlike a load, AddItem renames nothing. "Second" and "second" now stand side by side, which
    // the deletion further down relies on.
    EXPECT_NE(nullptr, model.AddItem(L"second")) << "the model does not refuse equal names";
    EXPECT_EQ(3, model.GetCount());
    LightItem* first = model.FindItem(L"NEWITEM1");
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ(L"NewItem1", first->name);
    EXPECT_EQ(3, first->speed);
    // The whole name has to match: "NewItem" is only the beginning of "NewItem1" and finds
    // nothing.
    EXPECT_EQ(nullptr, model.FindItem(L"NewItem"));

    // Ten steps at most; the eleventh is refused quietly.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(model.AppendPattern(first, static_cast<BYTE>(i), 0)) << i;
    // The eleventh call returned TRUE like the others, so a caller learns from the count, not from
    // the result, that nothing was added.
    EXPECT_EQ(10, first->stepCount);
    // The step at position 9 carries 9, the tenth value added; the 10 of the refused call is
    // nowhere in the list.
    EXPECT_EQ(9, CKRLTItemListCtrl::FindStep(first, 9)->low);
    // An unknown name does give FALSE, unlike a full item. The cast is needed because the function
    // takes a non-const list while Items() hands out a const one.
    EXPECT_FALSE(model.AppendPatternByName(const_cast<ItemList*>(&model.Items()), L"missing", 1, 1));

    // Removing renumbers; a position no step has removes nothing but renumbers.
    model.RemovePattern(L"newitem1", 0);
    EXPECT_EQ(9, first->stepCount);
    // The step that carried 1 has moved up from position 1 to position 0.
    EXPECT_EQ(1, CKRLTItemListCtrl::FindStep(first, 0)->low);
    // Spoils the numbering on purpose, to 0, 1, 2, 40, 4 and so on. The following call finds no
    // step 77 to remove but must still number the nine steps 0 to 8 again.
    CKRLTItemListCtrl::FindStep(first, 3)->position = 40;
    model.RemovePattern(L"NewItem1", 77);
    EXPECT_EQ(9, first->stepCount);
    int expected = 0;
    for (const PatternStep* s = first->steps->head; s; s = s->next) EXPECT_EQ(expected++, s->position);

    // Clearing removes the steps but keeps the item and its list object, so `first` and
    // `first->steps` can still be used below.
    model.ClearPatterns(L"NewItem1");
    EXPECT_EQ(0, first->stepCount);
    EXPECT_EQ(nullptr, first->steps->head);

    // Deleting takes the first of that name.
    model.DeleteItem(L"SECOND");
    // Both "Second" and "second" match the name given; the later one is still there, so one call
    // removes one item.
    EXPECT_EQ((std::vector<std::wstring>{L"NewItem1", L"second"}), Names(model));
    EXPECT_EQ(2, model.GetCount());
    model.DeleteItem(L"nothing");
    EXPECT_EQ(2, model.GetCount());
    model.DeleteAllItems();
    EXPECT_EQ(0, model.GetCount());
    EXPECT_TRUE(model.Items().empty());

    // CreatePatternNode puts a new step into an empty link and refuses one that is already filled.
    // No item owns this node, so the test deletes it itself.
    PatternStep* link = nullptr;
    EXPECT_TRUE(model.CreatePatternNode(&link, 0, 1, 2));
    EXPECT_FALSE(model.CreatePatternNode(&link, 1, 3, 4)) << "an occupied link";
    delete link;
}

// ---- "Program" through a stand-in library --------------------------------------------------

class ProgramTest : public testing::Test {
protected:
    ToolState tool;
    // `tool.BoardTypeView` points at this variable, so a test changes the board by assigning here,
    // without touching `tool`.
    DWORD boardType = 1;
    // Points into the loaded library, so it is valid only until TearDown frees that library.
    FakeSmbusLog* log = nullptr;
    CKRLTItemListCtrl model;

    // Loads the fake library from the build folder, finds its log, and fills `tool` with values
    // that the tests later look for in the recorded call. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        std::wstring dll = std::wstring(HP_BUILD_DIR) + L"\\light_editor\\tests\\light_fake_kvio.dll";
        tool.IoLibrary = LoadLibraryW(dll.c_str());
        ASSERT_NE(nullptr, tool.IoLibrary);
        // The detour through void* keeps compilers quiet that warn about casts between unlike
        // function types.
        auto logOf = reinterpret_cast<PFN_FakeSmbusLogOf>(
            reinterpret_cast<void*>(GetProcAddress(tool.IoLibrary, "FakeSmbusLogOf")));
        ASSERT_NE(nullptr, logOf);
        // The log belongs to the library, which may still be loaded from before. Resetting it
        // makes every test start at 0 calls and with the answer TRUE.
        log = logOf();
        *log = FakeSmbusLog();
        // Any recognizable value will do, since the fake records the handle and never uses it.
        tool.driver = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1A4));
        // The two bases differ so that the recorded ioBase shows which one a call used.
        tool.SmbusBase0 = 0x0500;
        tool.SmbusBase1 = 0x0600;
        tool.SmbusType = 3;
        tool.BoardTypeView = &boardType;
    }
    // Runs even when SetUp stopped early, hence the check for a library that was not loaded.
    void TearDown() override {
        if (tool.IoLibrary) FreeLibrary(tool.IoLibrary);
    }
    // AddItem returns a name, not the item, so the item is looked up again. Names within one test
    // must therefore differ even without regard to case. The model owns the item returned.
    LightItem* Item(LPCWSTR name, BYTE speed, std::vector<uint16_t> masks) {
        model.AddItem(name);
        LightItem* item = model.FindItem(name);
        item->speed = speed;
        for (uint16_t m : masks) model.AppendPattern(item, static_cast<BYTE>(m), static_cast<BYTE>(m >> 8));
        return item;
    }
};

TEST_F(ProgramTest, ThreeStepsGoOutAsOneBlockWrite) {
    Item(L"Three", 3, {0x0001, 0x0200, 0x01FF});
    EXPECT_EQ(ProgramResult::Sent, ProgramItem(tool, model, L"three", 2));
    ASSERT_EQ(1, log->calls);
    const FakeSmbusCall& c = log->last;
    EXPECT_EQ(tool.driver, c.device);
    EXPECT_EQ(0, c.read);
    EXPECT_EQ(8u, c.protocol);
    EXPECT_EQ(3u, c.type);
    EXPECT_EQ(0x0500, c.ioBase);
    EXPECT_EQ(0x48, c.slave);
    EXPECT_EQ(0, c.extra);
    // The command byte carries the selector's speed 2, not the 3 that the item was created with.
    EXPECT_EQ(2, c.command);
    ASSERT_EQ(6, c.count);
    // Each mask goes out inverted, low byte first. 0x0001 becomes 0xFFFE and is sent as FE FF,
    // 0x0200 becomes 0xFDFF and is sent as FF FD, and 0x01FF becomes 0xFE00 and is sent as 00 FE.
    const BYTE wire[6] = {0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0xFE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(wire[i], c.data[i]) << i;
    EXPECT_EQ(2, model.FindItem(L"Three")->speed) << "the item takes the selector's speed";
}

// The cases share one model and depend on their order. "Ten" has speed 5 after the case for board
// 2, so the 3 expected after the failed sends shows that the selector's speed is taken even when
// nothing goes out. An item without steps keeps its own speed: "None" stays at 4.
TEST_F(ProgramTest, Outcomes) {
    Item(L"Ten", 3, Range(10));
    Item(L"None", 4, {});
    Item(L"Slow", 7, {0x0081});
    Item(L"Zero", 0, {0x0081});
    const struct {
        const char* name;
        LPCWSTR item;
        int selector;
        DWORD board;
        bool library;
        BOOL answer;
        ProgramResult result;
        int calls;
        int command;
        int count;
        int speedAfter;
    } cases[] = {
        {"ten steps", L"Ten", 3, 1, true, TRUE, ProgramResult::Sent, 1, 3, 20, 3},
        {"board 2", L"Ten", 5, 2, true, TRUE, ProgramResult::Sent, 1, 5, 20, 5},
        {"no steps", L"None", 3, 1, true, TRUE, ProgramResult::NoSteps, 0, -1, -1, 4},
        {"no such item", L"Gone", 3, 1, true, TRUE, ProgramResult::NoItem, 0, -1, -1, -1},
        {"board 4", L"Ten", 3, 4, true, TRUE, ProgramResult::SendFailed, 0, -1, -1, 3},
        {"board 3", L"Ten", 3, 3, true, TRUE, ProgramResult::SendFailed, 0, -1, -1, 3},
        {"no board type", L"Ten", 3, 0, true, TRUE, ProgramResult::SendFailed, 0, -1, -1, 3},
        {"no library", L"Ten", 3, 1, false, TRUE, ProgramResult::SendFailed, 0, -1, -1, 3},
        {"refused", L"Ten", 3, 1, true, FALSE, ProgramResult::SendFailed, 1, 3, 20, 3},
        {"speed 7 goes out as 7", L"Slow", 7, 1, true, TRUE, ProgramResult::Sent, 1, 7, 2, 7},
        {"speed 0 goes out as 0", L"Zero", 0, 1, true, TRUE, ProgramResult::Sent, 1, 0, 2, 0},
        {"speed 255 goes out as 255", L"Slow", 255, 1, true, TRUE, ProgramResult::Sent, 1, 255, 2, 255},
    };
    // Kept aside because the case without a library sets `tool.IoLibrary` to null.
    HMODULE library = tool.IoLibrary;
    for (const auto& c : cases) {
        *log = FakeSmbusLog();
        // Has to follow the reset, which puts the answer back to TRUE.
        log->answer = c.answer;
        boardType = c.board;
        tool.IoLibrary = c.library ? library : nullptr;
        EXPECT_EQ(c.result, ProgramItem(tool, model, c.item, c.selector)) << c.name;
        EXPECT_EQ(c.calls, log->calls) << c.name;
        // A value of -1 marks what a case does not check. Where no call was made, the reset log
        // holds zeros, which say nothing about a command or a count.
        if (c.command >= 0) {
            EXPECT_EQ(c.command, log->last.command) << c.name;
        }
        if (c.count >= 0) {
            EXPECT_EQ(c.count, log->last.count) << c.name;
        }
        if (c.speedAfter >= 0) {
            EXPECT_EQ(c.speedAfter, model.FindItem(c.item)->speed) << c.name;
        }
    }
    // TearDown frees whatever handle `tool` holds, so the real one must be back in place whichever
    // case ran last.
    tool.IoLibrary = library;
}

// ---- the file object -----------------------------------------------------------------------------

class RecordingReports : public CFileReports {
public:
    std::vector<std::wstring> messages;
    void Message(LPCWSTR text) override { messages.push_back(text); }
    // The prefix lets one list hold both kinds of report and still shows which method was called.
    void SaveFailed(LPCWSTR text) override { messages.push_back(std::wstring(L"ERROR: ") + text); }
};

// Runs the file object on real files in a temporary folder. Bytes, Write and HeldByAnother open
// the file by separate handles, so they see it as another program would.
class FileObjectTest : public testing::Test {
protected:
    std::wstring folder, path;
    RecordingReports reports;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test runs that overlap from sharing a folder. The trailing
        // backslash lets file names be appended directly.
        folder = std::wstring(temp) + L"light file test " + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        path = folder + kBaseFileName;
    }
    // Windows does not delete a read-only file, so the attribute goes first. The temporary name
    // may be a folder or a file, depending on the test; both removals are tried and the unsuitable
    // one simply fails. The folder comes last because it must be empty.
    void TearDown() override {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        RemoveDirectoryW((path + kBaseFileTempSuffix).c_str());
        DeleteFileW((path + kBaseFileTempSuffix).c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Returns nothing if the file cannot be opened, which includes a file held exclusively. Tests
    // therefore call it before a load or after the file object is gone.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> b;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return b;
        b.resize(GetFileSize(f, nullptr));
        DWORD n = 0;
        if (!b.empty()) ReadFile(f, b.data(), static_cast<DWORD>(b.size()), &n, nullptr);
        b.resize(n);
        CloseHandle(f);
        return b;
    }
    // Clears the read-only attribute first, since a file object leaves it set and opening for
    // writing would then fail.
    void Write(const std::vector<uint8_t>& bytes) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
    }
    // Shares reading, writing and deleting, so a sharing violation here can only come from another
    // handle that does not share reading. A missing file or another error counts as not held.
    bool HeldByAnother() {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
        CloseHandle(f);
        return false;
    }
};

TEST_F(FileObjectTest, CreatedEmptyHeldExclusivelyAndReadOnlyAfterwards) {
    {
        CFileObjectCtrl file(path);
        file.SetReports(&reports);
        // The read works because the exclusive hold is not yet in place; it is checked after the
        // load below.
        EXPECT_EQ(std::vector<uint8_t>(8, 0), Bytes()) << "made when the object is built";
        EXPECT_FALSE(file.m_bModified);
        CKRLTItemListCtrl model;
        // Loading an empty file must replace the model's content, so this item has to disappear.
        model.AddItem(L"stale");
        EXPECT_TRUE(file.LoadFromFile(&model));
        EXPECT_EQ(0, model.GetCount());
        EXPECT_TRUE(HeldByAnother()) << "no other program may read or write it";
        EXPECT_TRUE(reports.messages.empty());
    }
    // The file object was destroyed at the end of the block, which released the file and set the
    // attribute checked next.
    EXPECT_FALSE(HeldByAnother());
    DWORD attributes = GetFileAttributesW(path.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

    // The next start clears the attribute and loads it.
    Write(kExample);
    // Write has just cleared the attribute, so it is set again to match what an earlier run leaves
    // behind.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    CFileObjectCtrl again(path);
    again.SetReports(&reports);
    CKRLTItemListCtrl model;
    EXPECT_TRUE(again.LoadFromFile(&model));
    EXPECT_EQ(1, model.GetCount());
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(FileObjectTest, SaveReplacesTheFileAndKeepsItOpen) {
    Write(kExample);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);  // left so by an earlier run
    {
        CFileObjectCtrl file(path);
        file.SetReports(&reports);
        CKRLTItemListCtrl model;
        ASSERT_TRUE(file.LoadFromFile(&model));
        // Low byte 0x00 and high byte 0x02 make the mask 0x0200, the second step expected in the
        // file below.
        model.AppendPattern(model.FindItem(L"A"), 0x00, 0x02);
        EXPECT_TRUE(file.SaveToFile(&model));
        EXPECT_TRUE(HeldByAnother());
        // No attributes can be read for a name that does not exist, so this shows that the
        // temporary file is gone after the save.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + kBaseFileTempSuffix).c_str()));
    }
    std::vector<uint8_t> expected = LightBaseFile({{L"A", 3, {0x0081, 0x0200}}});
    // Read only after the block has ended, since Bytes cannot open the file while the object holds
    // it.
    EXPECT_EQ(expected, Bytes());
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(FileObjectTest, ASaveBlockedAtTheTemporaryNameKeepsTheOldBytes) {
    Write(kExample);
    // A folder occupying the temporary name keeps a file from being created there, so the save
    // fails before the old file is replaced.
    ASSERT_TRUE(CreateDirectoryW((path + kBaseFileTempSuffix).c_str(), nullptr));
    {
        CFileObjectCtrl file(path);
        file.SetReports(&reports);
        CKRLTItemListCtrl model;
        ASSERT_TRUE(file.LoadFromFile(&model));
        // Makes the model differ from the file, so that the comparison at the end would notice a
        // save that got through.
        model.AddItem(L"More");
        EXPECT_FALSE(file.SaveToFile(&model));
        ASSERT_EQ(1u, reports.messages.size());
        EXPECT_EQ(L"ERROR: Save to file fail cause unknown issue occurs!", reports.messages[0]);
        EXPECT_TRUE(HeldByAnother()) << "the old file is held again";
    }
    EXPECT_EQ(kExample, Bytes());
}

TEST_F(FileObjectTest, LoadMessages) {
    // The message shows the computed sum first and the stored one second, each as eight hex
    // digits. A file cut after its count gets the same text although both sums are 1, so equal
    // numbers there point to damage other than the sum.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const wchar_t* message;
    } cases[] = {
        {"checksum off by one", LightBaseFile({{L"A", 3, {0x0081}}}, -1, 1), L"Checksum error! ([krlcebase] 0x000000C8:0x000000C9)"},
        {"cut after the count", {0x01, 0, 0, 0, 0x01, 0, 0, 0}, L"Checksum error! ([krlcebase] 0x00000001:0x00000001)"},
        {"negative length", LightBaseFile({{L"", 3, {}, -5}}), L"Checksum error! ([krlcebase] 0xFFFFFFFC:0xFFFFFFFF)"},
    };
    for (const auto& c : cases) {
        reports.messages.clear();
        // Possible in each round because the file object of the previous round has been destroyed
        // by then and holds the file no longer.
        Write(c.file);
        CFileObjectCtrl file(path);
        file.SetReports(&reports);
        CKRLTItemListCtrl model;
        EXPECT_FALSE(file.LoadFromFile(&model)) << c.name;
        ASSERT_EQ(1u, reports.messages.size()) << c.name;
        EXPECT_EQ(c.message, reports.messages[0]) << c.name;
        EXPECT_EQ(0, model.GetCount()) << c.name;
        EXPECT_TRUE(HeldByAnother()) << c.name << ": the damaged file stays open";
    }
    // No file, and no folder to make one in.
    reports.messages.clear();
    // The constructor cannot create a file in a folder that does not exist. The test sees the
    // failure at the load, as one message.
    CFileObjectCtrl missing(folder + L"no such folder\\" + kBaseFileName);
    missing.SetReports(&reports);
    CKRLTItemListCtrl model;
    EXPECT_FALSE(missing.LoadFromFile(&model));
    ASSERT_EQ(1u, reports.messages.size());
    EXPECT_EQ(L"Cannot find krlcebase file", reports.messages[0]);
}

// ---- arithmetic -----------------------------------------------------------------------------------

TEST(Scrollbar, ThumbOnAHundredSixtyPixelList) {
    // Rows of 40 in a list of 160 show four at a time, so ten rows scroll from 0 to 6. The thumb
    // moves 14 pixels per row from 25: position 3 gives 25 + 42 = 67 and position 6 gives 109.
    // Position 9 lies past the end and stays at 109.
    const struct {
        int rows, position, top;
    } cases[] = {
        {3, 0, 25}, {3, 5, 25},    // nothing to scroll
        {4, 0, 25}, {4, 2, 25},    // exactly full
        {10, 0, 25}, {10, 1, 39}, {10, 3, 67}, {10, 6, 109}, {10, 9, 109},
        {0, 0, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.top, ThumbTop(c.rows, 160, 40, c.position, 160)) << c.rows << " rows at " << c.position;
    // From y 41 to y 125, 84 pixels stand for ten rows, so 83 gives 42 * 10 / 84 = 5. The result
    // may exceed the last scroll position: 125 gives 10, where ten rows scroll only to 6. Lists 76
    // and 50 pixels high give 0.
    const struct {
        int y, rows, h, position;
    } drags[] = {{30, 10, 160, 0}, {41, 10, 160, 0}, {125, 10, 160, 10}, {83, 10, 160, 5}, {100, 10, 76, 0}, {100, 10, 50, 0}};
    for (const auto& d : drags) EXPECT_EQ(d.position, ThumbDragPosition(d.y, d.rows, d.h)) << d.y << " / " << d.h;
}

TEST(Scrollbar, FadeFromInvisibleToOpaque) {
    // The percentage is transparency, so it runs against alpha, with rounding: 50 gives 127.5 and
    // so 128, 96 gives 10.2 and so 10. Values outside 0 to 100 are treated as the nearer end.
    const struct {
        int percent;
        BYTE alpha;
    } alphas[] = {{100, 0}, {0, 255}, {50, 128}, {96, 10}, {4, 245}, {-5, 255}, {150, 0}};
    for (const auto& a : alphas) EXPECT_EQ(a.alpha, TransparencyAlpha(a.percent)) << a.percent;
    int t = 100, ticks = 0;
    // The limit on ticks ends the loop even if the fade got stuck above 0. From 100, 25 ticks mean
    // 4 percent each.
    while (t > 0 && ticks < 100) {
        t = NextFadeStep(t);
        ++ticks;
    }
    EXPECT_EQ(25, ticks);
    EXPECT_EQ(0, NextFadeStep(0)) << "the fade stops at 0";
    // A rest smaller than one step ends at 0 instead of going below it.
    EXPECT_EQ(0, NextFadeStep(2));
}

TEST(Scrollbar, AutoScrollPeriods) {
    // Each full row of 40 beyond the edge shortens the period, which is 250 divided by the rows
    // plus one. At y 200 the pointer is one row below 160, giving 125; at 245 it is two full rows
    // below, giving 250 / 3 = 83.
    EXPECT_EQ(250u, AutoScrollPeriodBelow(155, 160, 40));
    EXPECT_EQ(250u, AutoScrollPeriodBelow(199, 160, 40));
    EXPECT_EQ(125u, AutoScrollPeriodBelow(200, 160, 40));
    EXPECT_EQ(83u, AutoScrollPeriodBelow(245, 160, 40));
    EXPECT_EQ(250u, AutoScrollPeriodAbove(5, 40));
    // Above the list the distance counts from 0, so -40 is one full row away.
    EXPECT_EQ(125u, AutoScrollPeriodAbove(-40, 40));
}

TEST(Speed, ArrowsStepThenClamp) {
    // The step is added first and the sum then limited to 1 to 5. A code of 7 therefore becomes 5
    // with either arrow, since 8 and 6 both lie above the range.
    const struct {
        int code, delta, next;
    } cases[] = {{3, +1, 4}, {3, -1, 2}, {5, +1, 5}, {1, -1, 1}, {7, +1, 5}, {7, -1, 5}, {0, +1, 1}, {0, -1, 1}, {6, -1, 5}};
    for (const auto& c : cases) EXPECT_EQ(c.next, StepSpeedCode(c.code, c.delta)) << c.code << " " << c.delta;
    // Codes outside 1 to 5 have no period and give 0.
    const struct {
        int code;
        UINT period;
    } periods[] = {{1, 18}, {2, 47}, {3, 136}, {4, 200}, {5, 322}, {0, 0}, {6, 0}};
    for (const auto& p : periods) EXPECT_EQ(p.period, SpeedPeriodMs(p.code)) << p.code;
}

// The LED number is not the bit number: in these cases LED 2 is bit 9 and LED 3 is bit 0.
TEST(LedEditor, TogglesKeepTheOtherLeds) {
    // LED 0 of the views is mask bit 7.
    EXPECT_EQ(0xFC80, SetLedInCell(0xFC00, 0, true));
    // Switching an LED off also drops the bits above the ten LEDs, so 0xFC80 becomes 0, while
    // switching one on in the line before left 0xFC00 as it was.
    EXPECT_EQ(0x0000, SetLedInCell(0xFC80, 0, false));
    EXPECT_EQ(0x0201, SetLedInCell(0x0001, 2, true));
    EXPECT_EQ(0x0001, SetLedInCell(0x0201, 2, false));
    EXPECT_EQ(0x03FE, SetLedInCell(0xFFFF, 3, false));
}

TEST(Dialog, PlacementAndAutomaticNames) {
    // The results fit a window of 532 by 600 centred on the screen: (1024 - 532) / 2 = 246 and
    // (768 - 600) / 2 = 84. On a smaller screen the coordinate is 0 rather than negative, which
    // keeps the top left corner visible.
    const struct {
        int w, h, x, y;
    } screens[] = {{1024, 768, 246, 84}, {500, 768, 0, 84}, {1280, 480, 374, 0}, {800, 600, 134, 0}};
    for (const auto& s : screens) {
        POINT p = EditorWindowPlace(s.w, s.h);
        EXPECT_EQ(s.x, p.x) << s.w << "x" << s.h;
        EXPECT_EQ(s.y, p.y) << s.w << "x" << s.h;
    }
    // The lowest free number wins, so gaps are filled: with 1, 2 and 4 taken the next is 3. Case
    // is ignored, so "newitem1" blocks NewItem1.
    const struct {
        std::vector<std::wstring> names;
        const wchar_t* next;
    } cases[] = {{{}, L"NewItem1"},
                 {{L"A", L"NewItem1"}, L"NewItem2"},
                 {{L"newitem1"}, L"NewItem2"},
                 {{L"NewItem2"}, L"NewItem1"},
                 {{L"NewItem1", L"NEWITEM2", L"NewItem4"}, L"NewItem3"}};
    for (const auto& c : cases) {
        std::wstring name;
        EXPECT_TRUE(AutomaticItemName(c.names, &name));
        EXPECT_EQ(c.next, name);
    }
}

}  // namespace
