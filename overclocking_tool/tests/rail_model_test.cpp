// The rail model on the recording fake: tables, start readings, steps,
// Apply per rail, front panel codes and the temperature preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "board_chips.h"
#include "engine/rail_model.h"
#include "fake_dialog.h"

using namespace oc;
using namespace octest;

namespace {

// Builds the rail model over recording chips and a recording dialog, then compares chip accesses,
// rail indexes and dialog calls with the expected ones. The usual path is to prepare the chips,
// build a Model, which reads them at once, empty the log with Take, set an index or call a method,
// and compare the new log. Steps and remote settings write nothing to the chips; ApplyRail and the
// preset do. The model is given the addresses of the dialog and the type and works on these chips,
// so all three are declared before it and outlive it.
struct Model {
    FakeChips chips;
    FakeDialog dialog;
    uint32_t type;
    std::unique_ptr<CMBTypeManager> m;

    explicit Model(uint32_t boardType, const std::function<void(FakeChips&)>& setup = nullptr) : type(boardType) {
        // The setup has to run before the model is built, because the constructor already reads
        // the chips. A register or failure set later would not reach the start readings.
        if (setup) setup(chips);
        m = std::make_unique<CMBTypeManager>(&dialog, chips, &type, 0x400);
    }
    // Board types other than 1, 2 and 4 get chips without any setup.
    static std::unique_ptr<Model> Of(uint32_t boardType) {
        switch (boardType) {
            case 1: return std::make_unique<Model>(1, Type1Chips);
            case 2: return std::make_unique<Model>(2, Type2Chips);
            case 4: return std::make_unique<Model>(4, Type4Chips);
            default: return std::make_unique<Model>(boardType);
        }
    }
    // The rail's index and value through (group, row).
    int32_t Index(int rail) const { return m->Rail(rail)->index; }
};

// ---- tables ----

TEST(RailTables, ValuesAtTheEdges) {
    // The core table has two step sizes: 0.00625 V up to index 176 (0.5 + 176 * 0.00625 = 1.600),
    // then 0.01 V up to index 266 (1.6 + 90 * 0.01 = 2.500). That makes 177 + 90 = 267 entries.
    std::vector<float> core = Type4CoreTable();
    ASSERT_EQ(267u, core.size());
    EXPECT_FLOAT_EQ(0.500f, core[0]);
    EXPECT_FLOAT_EQ(0.506f, core[1]);  // 0.50625 rounded half away from zero
    EXPECT_FLOAT_EQ(1.600f, core[176]);
    EXPECT_FLOAT_EQ(1.610f, core[177]);
    EXPECT_FLOAT_EQ(2.500f, core[266]);
    // Two runs of 16 levels: 0 to 15 for rail 3's low range, 16 to 31 for its high range. The
    // voltage keeps rising across the join, from 1.950 to 2.049, so a step of one index can also
    // change the range.
    ASSERT_EQ(32u, TableA().size());
    EXPECT_FLOAT_EQ(1.388f, TableA()[0]);
    EXPECT_FLOAT_EQ(1.950f, TableA()[15]);
    EXPECT_FLOAT_EQ(2.049f, TableA()[16]);
    EXPECT_FLOAT_EQ(2.883f, TableA()[31]);

    // The size with the first, second and last value pins down where a table starts, its first
    // step and where it ends.
    struct Case {
        uint32_t type;
        int rail;
        size_t size;
        float first, second, last;
    } cases[] = {
        {1, 4, 64, 1.100f, 1.115f, 2.025f}, {1, 5, 16, 1.388f, 1.425f, 1.950f}, {1, 6, 64, 1.50f, 1.52f, 2.76f},
        {2, 0, 64, 0.0f, 10.0f, 630.0f},    {2, 1, 31, 0.0f, 20.0f, 600.0f},    {2, 2, 59, 1.603f, 1.617f, 2.419f},
        {2, 3, 36, 1.10f, 1.12f, 1.80f},    {2, 4, 93, 1.004f, 1.013f, 1.800f}, {2, 5, 52, 1.400f, 1.412f, 2.000f},
        {2, 6, 35, 1.400f, 1.412f, 1.800f}, {2, 7, 66, 1.50f, 1.55f, 2.23f},    {4, 1, 44, 0.954f, 0.967f, 1.508f},
        {4, 3, 63, 1.702f, 1.714f, 2.501f}, {4, 4, 102, 1.405f, 1.418f, 2.707f}, {4, 6, 44, 0.696f, 0.709f, 1.250f},
    };
    for (const Case& c : cases) {
        auto model = Model::Of(c.type);
        const VoltageRail* r = model->m->Rail(c.rail);
        ASSERT_TRUE(r);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rail " << c.rail);
        ASSERT_EQ(c.size, r->table.size());
        EXPECT_FLOAT_EQ(c.first, r->table[0]);
        EXPECT_FLOAT_EQ(c.second, r->table[1]);
        EXPECT_FLOAT_EQ(c.last, r->table.back());
    }
    auto type2 = Model::Of(2);
    // The fourth step is 11 mV where the first three are 12. Adding up a rounded 12 mV step would
    // give 1.448 at index 4.
    const float rail5[5] = {1.400f, 1.412f, 1.424f, 1.436f, 1.447f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(rail5[i], type2->m->Rail(5)->table[i]);
}

// ---- construction ----

TEST(RailStart, Type1ReadsEachChipOnce) {
    Model t(1, Type1Chips);
    // A log line starts with S for SMBus, P for a port or E for the embedded controller, then the
    // address. A "?" marks a read, "=" a write with its value in hex, and a trailing "!" an access
    // that failed. Comparing the whole log checks the order too, and that nothing is read twice.
    EXPECT_EQ(Joined(Type1StartTrace()), Joined(t.chips.Take()));
    EXPECT_EQ(L"Memory: ", t.dialog.memoryLabel);
    EXPECT_EQ(L"PCIe: ", t.dialog.pcieLabel);
    // A value is found by group and row: here the CPU group holds rails 0 to 3, the chipset group
    // 4 and 5, the memory group 6. A row past the end, a negative row or an unknown group gives
    // -1, which is not the 0 of a rail whose reading failed.
    struct Case {
        RailGroup group;
        int row;
        float value;
    } cases[] = {
        {RailGroupCpu, 0, 1.300f},     {RailGroupCpu, 1, 1.1375f},     {RailGroupCpu, 2, 1.115f},
        {RailGroupCpu, 3, 2.162f},     {RailGroupChipset, 0, 1.115f}, {RailGroupChipset, 1, 1.725f},
        {RailGroupMemory, 0, 1.52f},   {RailGroupCpu, 4, -1.0f},      {RailGroupMemory, 1, -1.0f},
        {RailGroupChipset, -1, -1.0f}, {RailGroup(3), 0, -1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, t.m->GetRailValue(c.row, c.group)) << c.group << "/" << c.row;
    EXPECT_EQ(18, t.Index(3)) << "high range (GPIO clear) plus level 2";
}

TEST(RailStart, Type1VidWrittenOnlyToAChipThatAnswered) {
    {
        Model t(1, [](FakeChips& c) {
            Type1Chips(c);
            // 0x7F is 127, above 124, the last VID code the chip takes, so the model writes 0x4C
            // instead. The index is the code less 2: 76 - 2 = 74.
            c.Slave(0xE0)[0x18] = 0x7F;
        });
        EXPECT_EQ(74, t.Index(1)) << "0x4C written, then read back";
    }
    {
        Model t(1, [](FakeChips& c) {
            Type1Chips(c);
            c.Slave(0xE0)[0x18] = 0x7F;
            // The read still works, so the code is known to be out of range, but no write goes
            // through. The rail has to end as unknown and not at the 74 the model tried to set.
            c.refuseWrites.insert(0xE0);
        });
        // Each try ends at its first write, which the chip refuses.
        int tries = 0;
        for (const std::string& l : t.chips.log) tries += l == "S E0 1D=55 !";
        EXPECT_EQ(2, tries) << "at most two tries";
        EXPECT_EQ(-1, t.Index(1));
    }
    {
        Model t(1, [](FakeChips& c) {
            // A read that fails is a different case from a code out of range: it gives no ground
            // for writing a replacement, so the chip sees one read and no more.
            Type1Chips(c);
            c.failSlaves.insert(0xE0);
        });
        Lines log = t.chips.Take();
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "S E0 18? !")) << Joined(log);
        // rfind from position 0 returns 0 only when the line begins with this text.
        for (const std::string& l : log) EXPECT_NE(0u, l.rfind("S E0 1D", 0)) << "nothing sent to a silent chip";
        EXPECT_EQ(-1, t.Index(1));
        EXPECT_FLOAT_EQ(0.0f, t.m->GetRailValue(1, RailGroupCpu));
        // No jump to 1.6 V by a step; Apply sends the chip nothing but still
        // starts the front panel tool.
        t.m->StepRail(1, RailGroupCpu, 1);
        t.m->StepRail(1, RailGroupCpu, 0);
        EXPECT_EQ(-1, t.Index(1));
        t.m->ApplyRail(1);
        EXPECT_TRUE(t.chips.Take().empty());
        EXPECT_EQ(1, t.dialog.launches);
    }
}

TEST(RailStart, Type2OutOfRangeCodesWrittenBackOnlyWhenRead) {
    Model t(2, [](FakeChips& c) {
        Type2Chips(c);
        // 230 lies above 208 (0xD0), the code of rail 4's last index 92, and the 100 below lies
        // under 114 (0x72), the code of rail 2's index 0. Each is brought to the nearer end of its
        // table and that end is written back.
        c.Slave(0x54)[3] = 230;
        c.Slave(0x54)[2] = 100;
    });
    EXPECT_EQ(Joined({"S 54 02?", "S 54 02=72", "S 54 03?", "S 54 03=D0", "S 54 04?", "S 54 01?"}),
              Joined(t.chips.Take()));
    EXPECT_EQ(92, t.Index(4));
    EXPECT_EQ(0, t.Index(2));
    EXPECT_EQ(11, t.Index(5));
    // The log above has no access for rails 0, 3 and 7, so these three values are start settings
    // of the model itself: index 1, 1 and 0 of their tables.
    EXPECT_FLOAT_EQ(10.0f, t.m->GetRailValue(0, RailGroupCpu));
    EXPECT_FLOAT_EQ(1.12f, t.m->GetRailValue(0, RailGroupChipset));
    EXPECT_FLOAT_EQ(1.50f, t.m->GetRailValue(0, RailGroupMemory));

    Model silent(2, [](FakeChips& c) {
        Type2Chips(c);
        c.failSlaves.insert(0x54);
    });
    // All four registers are still tried after the first failure, and no write follows any of
    // them.
    EXPECT_EQ(Joined({"S 54 02? !", "S 54 03? !", "S 54 04? !", "S 54 01? !"}), Joined(silent.chips.Take()));
    EXPECT_EQ(-1, silent.Index(4)) << "unknown, nothing written back";
}

TEST(RailStart, Type4ModesAndReadBacks) {
    Model t(4, Type4Chips);
    EXPECT_EQ(Joined(Type4StartTrace()), Joined(t.chips.Take()));
    EXPECT_FALSE(t.m->VcoreDirect());
    EXPECT_FALSE(t.m->VcoreLocked());
    EXPECT_EQ(102, t.Index(0));
    // 0.5 + 0.00625 * 102 is 1.1375, half way between two millivolts, so the expected value has to
    // go through the same rounding as the table.
    EXPECT_FLOAT_EQ(RoundMillivolt(0.5 + 0.00625 * 102), t.m->GetRailValue(0, RailGroupCpu));
    EXPECT_EQ(16, t.Index(1));
    EXPECT_EQ(6, t.Index(2));
    EXPECT_EQ(43, t.Index(6)) << "clamped, nothing written back";

    Model locked(4, [](FakeChips& c) {
        Type4Chips(c);
        // With 0x10 in 0xC90 the core voltage counts as locked. Rail 0 then starts at 60, the
        // lowest index the VID mode allows, although the other registers are those that gave 102
        // above.
        c.ec[0xC90] = 0x10;
    });
    EXPECT_TRUE(locked.m->VcoreLocked());
    EXPECT_EQ(60, locked.Index(0));

    Model direct(4, [](FakeChips& c) {
        Type4Chips(c);
        // 1 in 0xCFD selects direct mode, where rail 0's reading comes from 0xC4E in steps of 0.01
        // V. The 200 put there is past the end and is cut to 126, which is 1.26 V.
        c.ec[0xCFD] = 1;
        c.ec[0xC4E] = 200;
    });
    EXPECT_TRUE(direct.m->VcoreDirect());
    EXPECT_EQ(126, direct.Index(0));
    EXPECT_FLOAT_EQ(1.26f, direct.m->GetRailValue(0, RailGroupCpu));
}

// A rail whose start read failed is unknown ("N/A" on the panel): a step
// does not move it and Apply writes nothing to its chips, until a remote
// setting (or the preset) gives it a setting, which Apply then writes.
TEST(RailStart, FailedStartReadsLeaveTheRailUnknown) {
    // The fault is in place while the model is built and lifted afterwards. One failure can take
    // several rails along: slave 0x5E takes rails 3 and 5, slave 0x54 takes rails 2, 4, 5 and 6,
    // while register 3 of 0x54 alone takes just rail 4.
    struct Case {
        const char* name;
        uint32_t type;
        // A plain function pointer, so the outer lambdas in the table cannot capture anything.
        void (*fault)(FakeChips&);
        std::vector<int> unknown;
        int item;  // a remote setting that gives one of them a setting: item, code, rail; -1 for none
        uint16_t code;
        int rail;
        // The codes follow from the index. Code 4 for KorTwo's rail 2 gives 114 + 4 = 118, so
        // register 2 gets 0x76. Index 102 in VID mode gives 178 - 102 = 76, so 0xC91 gets 0x4C. On
        // board type 4 each list ends with the read of what the controller took.
        Lines written;  // what Apply of that rail writes then
    } cases[] = {
        {"IT8266R", 1, [](FakeChips& c) { c.failSlaves = {0x6E}; }, {0}, -1, 0, 0, {}},
        {"VT1115M", 1, [](FakeChips& c) { c.failSlaves = {0xE0}; }, {1}, 0, 0x4C, 1,
         {"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29", "S E0 1D=00", "S E0 1D=55", "S E0 1D=00",
          "S E0 1D=55", "S E0 1D=00", "S E0 19=00", "S E0 18=4C", "S E0 1D=55", "S E0 19=10"}},
        {"KorOne", 1, [](FakeChips& c) { c.failSlaves = {0x5E}; }, {3, 5}, -1, 0, 0, {}},
        {"KorOne channel 5", 1,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 5E 05?"; }; }, {3}, -1, 0, 0,
         {}},
        {"IT8720F range bit", 1, [](FakeChips& c) { c.failPorts = {0xA01}; }, {3}, -1, 0, 0, {}},
        // The configuration ports refused: no GPIO base, which is no low range.
        {"IT8720F configuration", 1, [](FakeChips& c) { c.failPorts = {0x2E}; }, {3}, -1, 0, 0, {}},
        {"IT8720F GPIO base", 1, [](FakeChips& c) { c.failIndexed = {0x62}; }, {3}, -1, 0, 0, {}},
        {"IT8720F output", 1, [](FakeChips& c) { c.failIndexed = {0xC9}; }, {3}, -1, 0, 0, {}},
        {"KorOne mode", 1,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 5E 0A=08"; }; }, {3, 5}, -1,
         0, 0, {}},
        {"KorTwo", 2, [](FakeChips& c) { c.failSlaves = {0x54}; }, {2, 4, 5, 6}, 2, 4, 2, {"S 54 02=76"}},
        {"KorTwo register 3", 2,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 54 03?"; }; }, {4}, -1, 0, 0,
         {}},
        {"VID 0xC91", 4, [](FakeChips& c) { c.failEc = {0xC91}; }, {0}, 0, 102, 0,
         {"E C46=00", "E CAB=02", "E C91=4C", "E CA9=02", "E C91?"}},
        {"mode 0xCFD", 4, [](FakeChips& c) { c.failEc = {0xCFD}; }, {0}, -1, 0, 0, {}},
        {"lock 0xC90", 4, [](FakeChips& c) { c.failEc = {0xC90}; }, {0}, -1, 0, 0, {}},
        {"direct, 0xC4E", 4,
         [](FakeChips& c) {
             // Direct mode makes 0xC4E the register rail 0 starts from, and that is the one
             // refused. The later Apply writes index 100 as it is, 0x64.
             c.ec[0xCFD] = 1;
             c.failEc = {0xC4E};
         },
         {0}, 0, 100, 0, {"E C46=64", "E CAB=01", "E C4E?"}},
        {"rail 1 0xC4A", 4, [](FakeChips& c) { c.failEc = {0xC4A}; }, {1}, 1, 0, 1,
         {"E CAF?", "E CAF=00", "E C42=4A", "E CAF?", "E CAF=04", "E C4A?"}},
        {"all", 4, [](FakeChips& c) { c.failEc = {0xCFD, 0xC90, 0xC91, 0xC4A, 0xC4B, 0xC49, 0xC48, 0xC4C, 0xC4D}; },
         {0, 1, 2, 3, 4, 5, 6}, 3, 5, 3, {"E CAF?", "E CAF=00", "E C41=89", "E CAF?", "E CAF=02", "E C49?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = c.type == 1 ? Type1Chips : c.type == 2 ? Type2Chips : Type4Chips;
        // The fault comes after the setup, so it can overwrite a register the setup has filled,
        // and before the constructor's reads.
        Model t(c.type, [&](FakeChips& chips) {
            setup(chips);
            c.fault(chips);
        });
        FakeChips* chips = &t.chips;
        // The chips answer again from now on.
        chips->failSlaves.clear();
        // Only the failures are lifted. A register value set by a fault stays, so the direct mode
        // case is still in direct mode when it is applied.
        chips->failEc.clear();
        chips->failPorts.clear();
        chips->failIndexed.clear();
        chips->failSmbusWhen = nullptr;
        std::vector<int> unknown;
        // Going through the groups in this order meets the rails in rising number, so the list can
        // be compared with the expected one without sorting.
        for (RailGroup g : {RailGroupCpu, RailGroupChipset, RailGroupMemory}) {
            for (int row = 0; row < t.m->GroupRailCount(g); ++row) {
                if (t.m->RailKnown(row, g)) continue;
                unknown.push_back(t.m->GroupFirstRail(g) + row);
                EXPECT_FLOAT_EQ(0.0f, t.m->GetRailValue(row, g));
                // An unknown rail has index -1, and -1 plus one would be 0, a valid setting. The
                // step has to look for the unknown state before it counts.
                t.m->StepRail(row, g, 1);
                t.m->StepRail(row, g, 0);
                EXPECT_FALSE(t.m->RailKnown(row, g)) << "a step gives no setting";
            }
        }
        EXPECT_EQ(c.unknown, unknown);
        // Drops the start readings, so the next log holds Apply's accesses alone.
        chips->Take();
        for (int rail : unknown) t.m->ApplyRail(rail);
        EXPECT_TRUE(chips->Take().empty()) << "nothing written to an unknown rail";
        if (c.item < 0) continue;
        // The answer is the voltage in millivolts, so above 0 means the code was accepted. The
        // rail is known from here on, and the chip gets the setting with the ApplyRail below.
        EXPECT_GT(t.m->SetRailFromRemote(static_cast<uint8_t>(c.item), c.code, true), 0);
        EXPECT_GE(t.Index(c.rail), 0);
        t.m->ApplyRail(c.rail);
        EXPECT_EQ(Joined(c.written), Joined(chips->Take()));
    }
}

TEST(RailStart, OtherBoardTypesHaveNoRails) {
    for (uint32_t type : {0u, 3u, 5u}) {
        Model t(type);
        EXPECT_EQ(0, t.m->RailCount());
        EXPECT_FLOAT_EQ(-1.0f, t.m->GetRailValue(0, RailGroupCpu));
        t.m->StepRail(0, RailGroupCpu, 1);
        t.m->ApplyRail(0);
        EXPECT_EQ(-1, t.m->SetRailFromRemote(0, 10, true));
        // Nothing has emptied the log since construction, so this also shows that the constructor
        // reads no chip on these boards.
        EXPECT_TRUE(t.chips.log.empty());
        EXPECT_TRUE(t.dialog.memoryLabel.empty());
        EXPECT_EQ(0, t.dialog.applyClicks);
    }
    FakeChips chips;
    // A null dialog and a null board type pointer have to be accepted by the constructor and give
    // a model without rails.
    CMBTypeManager none(nullptr, chips, nullptr, 0x400);
    EXPECT_EQ(0, none.RailCount());
}

// ---- steps ----

TEST(RailSteps, BoundsAndDirection) {
    // The rail number serves to set and check the index, while StepRail finds the same rail
    // through group and row. A step with up = 1 raises the voltage, which on board type 1's rails
    // 0 and 1 means a lower index, so index 0 is their upper stop.
    struct Case {
        uint32_t type;
        int rail;
        RailGroup group;
        int row;
        int32_t from;
        int up;
        int32_t to;
    } cases[] = {
        {1, 0, RailGroupCpu, 0, 3, 1, 2},        // index 0 is the highest voltage
        {1, 0, RailGroupCpu, 0, 0, 1, 0},
        {1, 0, RailGroupCpu, 0, 7, 0, 7},
        {1, 1, RailGroupCpu, 1, 0, 1, 0},
        {1, 1, RailGroupCpu, 1, 122, 0, 122},    // VID code 124 is the chip's last
        {1, 1, RailGroupCpu, 1, 121, 0, 122},
        {1, 3, RailGroupCpu, 3, 15, 1, 16},      // into the high range
        {1, 3, RailGroupCpu, 3, 31, 1, 31},
        {1, 5, RailGroupChipset, 1, 15, 1, 15},
        {1, 6, RailGroupMemory, 0, 0, 0, 0},
        {2, 1, RailGroupCpu, 1, 30, 1, 30},
        {2, 4, RailGroupChipset, 1, 92, 1, 92},
        {2, 7, RailGroupMemory, 0, 65, 1, 65},
        {4, 0, RailGroupCpu, 0, 60, 0, 60},      // VID mode stays at 60
        {4, 0, RailGroupCpu, 0, 266, 1, 266},
        {4, 0, RailGroupCpu, 0, 176, 1, 177},
        {4, 4, RailGroupMemory, 0, 101, 1, 101},
        {4, 6, RailGroupMemory, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto t = Model::Of(c.type);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rail " << c.rail << " from " << c.from);
        // Rail() hands out a const pointer. Writing the index through it puts the rail at an edge
        // without dozens of steps; the value field and the chips stay as they were.
        const_cast<VoltageRail*>(t->m->Rail(c.rail))->index = c.from;
        t->chips.Take();
        t->m->StepRail(c.row, c.group, c.up);
        EXPECT_EQ(c.to, t->Index(c.rail));
        EXPECT_TRUE(t->chips.log.empty()) << "a step writes nothing";
    }
}

TEST(RailSteps, ValueFollowsTheIndex) {
    auto t1 = Model::Of(1);
    t1->m->StepRail(0, RailGroupCpu, 1);  // level 3 -> 2
    EXPECT_FLOAT_EQ(1.375f, t1->m->GetRailValue(0, RailGroupCpu));
    // Rail 2 starts at 1.115 V, index 1, and goes to index 2. The table's steps are uneven: the
    // first is 15 mV, this one 5.
    t1->m->StepRail(2, RailGroupCpu, 1);  // rail 2 from rail 4's table
    EXPECT_FLOAT_EQ(1.120f, t1->m->GetRailValue(2, RailGroupCpu));
    auto t4 = Model::Of(4);
    // 176 is the last index of the 6.25 mV part, so the next step up is 10 mV.
    const_cast<VoltageRail*>(t4->m->Rail(0))->index = 176;
    t4->m->StepRail(0, RailGroupCpu, 1);
    EXPECT_FLOAT_EQ(1.610f, t4->m->GetRailValue(0, RailGroupCpu));
}

// ---- Apply ----

TEST(RailApply, WritesEachRailsCode) {
    // Rail 0 on board type 1 splits its level over two registers, as twice 0x13 plus bit 0x40 of
    // 0x12: 2 * 2 + 1 = 5. Rail 3 sends its level in both halves of a byte to two registers, so
    // level 15 is FF twice. The core voltage of board type 4 stops at VID code 02 for 1.600 V;
    // above that 0xC46 carries the rest, so index 180 gives 180 - 176 = 04.
    struct Case {
        uint32_t type;
        int rail;
        int32_t index;
        Lines trace;
        // Rails 1, 2, 4 and 6 of board type 1 start the front panel tool, and all but rail 1 do so
        // without any chip access.
        int launches;
    } cases[] = {
        {1, 0, 5, {"S 6E 12?", "S 6E 13?", "S 6E 13=02", "S 6E 12=40"}, 0},  // level 3 -> 5: 19 first
        {1, 1, 74, {"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29", "S E0 1D=00", "S E0 1D=55",
                    "S E0 1D=00", "S E0 1D=55", "S E0 1D=00", "S E0 19=00", "S E0 18=4C", "S E0 1D=55",
                    "S E0 19=10"}, 1},
        {1, 2, 40, {}, 1},
        // Low range: GPIO set (and read back) first; high range: GPIO cleared last.
        {1, 3, 15, {"P A01?", "P A01=08", "P A01?", "S 5E 05=FF", "S 5E 06=FF"}, 0},
        {1, 3, 16, {"S 5E 05=00", "S 5E 06=00", "P A01?", "P A01=00", "P A01?"}, 0},
        {1, 4, 9, {}, 1},
        {1, 5, 4, {"S 5E 07=44", "S 5E 08=44"}, 0},
        {1, 6, 9, {}, 1},
        {2, 0, 9, {}, 0},
        {2, 2, 0, {"S 54 02=72"}, 0},
        {2, 4, 92, {"S 54 03=D0"}, 0},
        {2, 5, 1, {"S 54 04=78"}, 0},
        {2, 6, 34, {"S 54 01=99"}, 0},
        {2, 7, 3, {}, 0},
        // Board type 4: what the controller took is read back.
        {4, 0, 176, {"E C46=00", "E CAB=02", "E C91=02", "E CA9=02", "E C91?", "E C4E?"}, 0},
        {4, 0, 180, {"E C46=04", "E CAB=02", "E C91=02", "E CA9=02", "E C91?", "E C4E?"}, 0},
        {4, 1, 0, {"E CAF?", "E CAF=00", "E C42=4A", "E CAF?", "E CAF=04", "E C4A?"}, 0},
        {4, 3, 62, {"E CAF?", "E CAF=00", "E C41=C2", "E CAF?", "E CAF=02", "E C49?"}, 0},
        {4, 6, 43, {"E CAF?", "E CAF=00", "E C45=61", "E CAF?", "E CAF=20", "E C4D?"}, 0},
    };
    for (const Case& c : cases) {
        auto t = Model::Of(c.type);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rail " << c.rail);
        const_cast<VoltageRail*>(t->m->Rail(c.rail))->index = c.index;
        // Empties the log of the constructor's reads before Apply.
        t->chips.Take();
        t->m->ApplyRail(c.rail);
        EXPECT_EQ(Joined(c.trace), Joined(t->chips.Take()));
        EXPECT_EQ(c.launches, t->dialog.launches);
    }
    auto t = Model::Of(2);
    t->chips.Take();
    // A rail number past the end or below 0 is ignored, without any chip access.
    t->m->ApplyRail(8);
    t->m->ApplyRail(-1);
    EXPECT_TRUE(t->chips.Take().empty());
}

// Rail 3's level and range switch are two writes. Between them the rail
// runs at one new and one old setting, which must not lie above both the
// old and the new voltage (level 15 in the high range is 2.883 V).
TEST(RailApply, Rail3NeverPassesAboveBothEnds) {
    // The order of the two writes depends on the direction. From 16 to 15, level 15 sent first
    // would give 2.883 V in the high range; switching the range first passes through level 0 of
    // the low one, 1.388 V. From 15 to 16 the level goes first, for the same reason.
    struct Case {
        int32_t from, to;
    } cases[] = {{16, 15}, {15, 16}, {31, 0}, {0, 31}, {20, 3}, {3, 20}, {18, 22}, {4, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto t = Model::Of(1);
        const_cast<VoltageRail*>(t->m->Rail(3))->index = c.from;
        // This first Apply brings the chip itself to the starting point. Setting the index alone
        // would leave the registers at the model's start reading.
        t->m->ApplyRail(3);
        // The level sits in both halves of the byte, so the upper half is enough. Bit 0x08 of the
        // port is set in the low range.
        int level = t->chips.Slave(0x5E)[5] >> 4;
        bool low = (t->chips.ports[0xA01] & 0x08) != 0;
        ASSERT_EQ(c.from, (low ? 0 : 16) | level);
        // The log has to be empty here, or the writes of the first Apply would be counted as part
        // of the move under test.
        t->chips.Take();
        const_cast<VoltageRail*>(t->m->Rail(3))->index = c.to;
        t->m->ApplyRail(3);
        std::vector<float> volts = Rail3Volts(t->chips.Take(), level, low, "P A01");
        ASSERT_FALSE(volts.empty());
        EXPECT_FLOAT_EQ(TableA()[c.to], volts.back());
        // The higher of the two ends is the limit, so a dip below both is allowed on the way.
        float ceiling = std::max(TableA()[c.from], TableA()[c.to]);
        for (float v : volts) EXPECT_LE(v, ceiling);
    }
}

// A write that did not go through as a whole: the rail takes what its chip
// reads back, or becomes unknown; a range that cannot be switched gets no
// level written that depends on it.
TEST(RailApply, AWriteThatDidNotGoLeavesTheRailAtWhatTheChipHolds) {
    // Each case first applies "from" with working chips, then brings in the fault and applies
    // "to". A trace line with "!" is the access that failed, and the reads after it are how the
    // model finds out what the chip holds. In the first case 0x13 has taken 02 while 0x12 kept its
    // old bit, which reads back as 2 * 2 + 1 = 5, neither the old 3 nor the wanted 4.
    struct Case {
        const char* name;
        int rail;
        int32_t from, to;
        std::function<void(FakeChips&)> fault;
        Lines trace;
        // -1 where the chip's registers no longer agree: rail 5 going from 9 to 10 leaves AA in
        // one register and 99 in the other, which is no single level.
        int32_t after;
    } cases[] = {
        {"IT8266R second register", 0, 3, 4,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 6E 12=00"; }; },
         {"S 6E 12?", "S 6E 13?", "S 6E 13=02", "S 6E 12=00 !", "S 6E 12?", "S 6E 13?"}, 5},
        {"VT1115M sequence", 1, 74, 73,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S E0 29=29"; }; },
         {"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29 !", "S E0 18?"}, 74},
        // From the high range into the low one with the GPIO port refused:
        // no level goes that the high range would make 2.883 V.
        {"rail 3 range port refused", 3, 20, 15, [](FakeChips& c) { c.failPorts = {0xA01}; }, {"P A01? !"}, -1},
        {"rail 3 range not switched", 3, 20, 15,
         [](FakeChips& c) {
             // The write succeeds, but the port is back at the high range before it is read again.
             // Only the read-back can show this, and no level may follow it: FF would mean 2.883 V
             // there.
             c.afterAccess = [&c](const std::string& l) {
                 if (l == "P A01=08") c.ports[0xA01] = 0x00;
             };
         },
         {"P A01?", "P A01=08", "P A01?"}, -1},
        {"rail 3 level after the switch", 3, 20, 15,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 5E 06=FF"; }; },
         {"P A01?", "P A01=08", "P A01?", "S 5E 05=FF", "S 5E 06=FF !", "S 5E 05?", "S 5E 06?"}, -1},
        {"rail 3 level into the high range", 3, 4, 20,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 5E 05=44"; }; },
         {"S 5E 05=44 !", "S 5E 05?", "S 5E 06?"}, 4},
        {"rail 5 half a pair", 5, 9, 10,
         [](FakeChips& c) { c.failSmbusWhen = [](const std::string& l) { return l == "S 5E 08=AA"; }; },
         {"S 5E 07=AA", "S 5E 08=AA !", "S 5E 07?", "S 5E 08?"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Model::Of(1);
        const_cast<VoltageRail*>(t->m->Rail(c.rail))->index = c.from;
        t->m->ApplyRail(c.rail);
        // Makes sure the starting point was really taken, so that a later change of the index
        // comes from the fault.
        ASSERT_EQ(c.from, t->Index(c.rail));
        t->chips.Take();
        // Brought in after the first Apply, which would otherwise fail as well.
        c.fault(t->chips);
        const_cast<VoltageRail*>(t->m->Rail(c.rail))->index = c.to;
        t->m->ApplyRail(c.rail);
        EXPECT_EQ(Joined(c.trace), Joined(t->chips.Take()));
        EXPECT_EQ(c.after, t->Index(c.rail));
        if (c.after < 0) {
            EXPECT_FLOAT_EQ(0.0f, t->m->Rail(c.rail)->value) << "shown as N/A";
        }
    }
    auto t = Model::Of(2);
    t->chips.Take();
    // Reads still work, so the model can ask the chip after the refused write. The write was 114 +
    // 10 = 124, 0x7C; the register still holds 150, which is index 36.
    t->chips.refuseWrites.insert(0x54);
    const_cast<VoltageRail*>(t->m->Rail(2))->index = 10;
    t->m->ApplyRail(2);
    EXPECT_EQ(Joined({"S 54 02=7C !", "S 54 02?"}), Joined(t->chips.Take()));
    EXPECT_EQ(150 - 114, t->Index(2)) << "the code the chip still holds";
}

// ---- the front panel's codes ----

TEST(RailRemote, AnswersAndSettings) {
    // The item number is not always the rail number: on board type 1 item 1 is rail 6 and item 3
    // is rail 4. Code 0x4C of item 0 is index 76 - 2 = 74, which is 1.6 - 74 * 0.00625 = 1.1375 V,
    // answered as 1138.
    struct Case {
        uint32_t type;
        uint8_t item;
        uint16_t code;
        // The setting in the table's own unit or in millivolts. -999 is the answer to a VID code
        // that board type 1's chip does not take, -1 to an item without a rail or a code outside
        // its bounds.
        int32_t answer;
        int rail;       // the rail set when applied, -1 for none
        int32_t index;
        bool direct;    // board type 4's core voltage in direct mode
    } cases[] = {
        {1, 0, 0x4C, 1138, 1, 74},
        {1, 0, 2, 1600, 1, 0},
        {1, 0, 124, 838, 1, 122},
        {1, 0, 0, -999, -1, 0},
        {1, 0, 1, -999, -1, 0},
        {1, 0, 125, -999, -1, 0},  // the chip takes no VID code above 124
        {1, 0, 127, -999, -1, 0},
        {1, 1, 10, 1700, 6, 10},
        {1, 2, 0, 1100, 2, 0},
        {1, 3, 63, 2025, 4, 63},
        {1, 3, 64, -1, -1, 0},
        {1, 4, 3, -1, -1, 0},
        {2, 0, 12, 120, 0, 12},    // millivolt tables answer themselves
        {2, 1, 30, 600, 1, 30},
        {2, 1, 31, -1, -1, 0},
        {2, 2, 0, 1603, 2, 0},
        {2, 3, 35, 1800, 3, 35},
        {2, 7, 1, 1550, 7, 1},
        {2, 5, 1, -1, -1, 0},
        {4, 0, 176, 1600, 0, 176},  // volt tables answer millivolts
        {4, 1, 0, 954, 1, 0},
        {4, 3, 62, 2501, 3, 62},
        {4, 7, 0, -1, -1, 0},       // no rail 7
        {4, 2, 44, -1, -1, 0},
        // At and beyond the bounds that steps keep to.
        {1, 1, 63, 2760, 6, 63},
        {1, 1, 64, -1, -1, 0},
        {1, 2, 63, 2025, 2, 63},
        {1, 2, 64, -1, -1, 0},
        {2, 0, 63, 630, 0, 63},
        {2, 0, 64, -1, -1, 0},
        {2, 2, 58, 2419, 2, 58},
        {2, 2, 59, -1, -1, 0},
        {2, 7, 65, 2230, 7, 65},
        {2, 7, 66, -1, -1, 0},
        {4, 0, 60, 875, 0, 60},     // the VID mode's floor
        {4, 0, 59, -1, -1, 0},
        {4, 0, 16, -1, -1, 0},      // 0.600 V: inside the table, below the floor
        {4, 0, 266, 2500, 0, 266},
        {4, 0, 267, -1, -1, 0},
        {4, 1, 43, 1508, 1, 43},
        {4, 6, 44, -1, -1, 0},
        {4, 0, 0, 0, 0, 0, true},   // direct mode: 0.00 V to 1.26 V
        {4, 0, 126, 1260, 0, 126, true},
        {4, 0, 127, -1, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " item " << int(c.item) << " code " << c.code);
        // Direct mode is read by the constructor, so it has to be set in the chips beforehand;
        // Model::Of always builds the VID mode here.
        auto t = c.direct ? std::make_unique<Model>(4, [](FakeChips& chips) {
            Type4Chips(chips);
            chips.ec[0xCFD] = 1;
        })
                          : Model::Of(c.type);
        EXPECT_EQ(c.answer, t->m->SetRailFromRemote(c.item, c.code, false));
        std::vector<int32_t> before;
        // Keeps the indexes from before the setting, to show below that no other rail moves with
        // it.
        for (int r = 0; r < t->m->RailCount(); ++r) before.push_back(t->Index(r));
        EXPECT_TRUE(t->dialog.ownerPosts.empty()) << "a query changes nothing";

        t->chips.Take();
        // The same code has to get the same answer whether it is only asked about or also set.
        EXPECT_EQ(c.answer, t->m->SetRailFromRemote(c.item, c.code, true));
        EXPECT_TRUE(t->chips.log.empty()) << "Apply writes, not the setting";
        for (int r = 0; r < t->m->RailCount(); ++r) {
            if (r == c.rail)
                EXPECT_EQ(c.index, t->Index(r));
            else
                EXPECT_EQ(before[r], t->Index(r)) << "rail " << r;
        }
        if (c.rail >= 0) {
            // An accepted setting clicks Apply and posts to the rail owner once each. A refused
            // one does neither, so no Apply runs for a code that changed nothing.
            EXPECT_EQ(1, t->dialog.applyClicks);
            EXPECT_EQ(std::vector<UINT>{WM_USER + 8}, t->dialog.ownerPosts);
        } else {
            EXPECT_EQ(0, t->dialog.applyClicks);
            EXPECT_TRUE(t->dialog.ownerPosts.empty());
        }
    }
}

// Being a rail item does not mean the board has the rail: board type 4 accepts item 7 here, yet
// SetRailFromRemote answers it with -1.
TEST(RailRemote, RailItemsPerBoardType) {
    struct Case {
        uint32_t type;
        std::vector<int> items;
    } cases[] = {{1, {0, 1, 2, 3}}, {2, {0, 1, 2, 3, 7}}, {4, {0, 1, 2, 3, 7}}, {0, {}}};
    for (const Case& c : cases) {
        auto t = Model::Of(c.type);
        std::vector<int> items;
        // Goes through every value the item's byte can hold. The counter is an int, since a
        // uint8_t would wrap to 0 before reaching 256.
        for (int i = 0; i < 256; ++i)
            if (t->m->IsRemoteRailItem(static_cast<uint8_t>(i))) items.push_back(i);
        EXPECT_EQ(c.items, items) << c.type;
    }
}

// ---- the calibration preset ----

TEST(RailPreset, BandsByTemperature) {
    // 30 / 60 and 31 / 61 lie on the two sides of a band edge: rail 1 goes from 13 to 16 and rail
    // 4 from 8 to 0. At 19 / 19 the indexes are the start readings, so nothing moves. With -1 /
    // -1, rails 1 to 3 get the same as at 66 and rail 4 the same as at 61.
    struct Case {
        int32_t cpu, system;
        int32_t rails[5];  // indexes of rails 0-4 after the preset
    } cases[] = {
        {30, 60, {7, 13, 18, 6, 8}},  {31, 61, {7, 16, 18, 6, 0}}, {19, 19, {3, 74, 1, 18, 1}},
        {-1, -1, {7, 64, 8, 3, 0}},   {66, 20, {7, 64, 8, 3, 28}}, {45, 45, {7, 29, 18, 4, 18}},
        {56, 36, {7, 48, 11, 3, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cpu << " / " << c.system);
        auto t = Model::Of(1);
        t->m->ApplyTemperaturePreset(c.cpu, c.system);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(c.rails[r], t->Index(r)) << "rail " << r;
        // The preset posts its own message, WM_USER + 5, where a remote setting posts WM_USER + 8.
        EXPECT_EQ(std::vector<UINT>{WM_USER + 5}, t->dialog.ownerPosts);
        // Three starts of the front panel tool in each case, even at 19 / 19 where no index
        // changes.
        EXPECT_EQ(3, t->dialog.launches);
    }
}

TEST(RailPreset, WritesRails0To3) {
    auto t = Model::Of(1);
    t->chips.Take();
    t->m->ApplyTemperaturePreset(30, 60);
    // Index 7 of rail 0: its steps are 75 mV downwards, so four below the 1.3 V of the start level
    // 3.
    EXPECT_FLOAT_EQ(1.0f, t->m->GetRailValue(0, RailGroupCpu));
    EXPECT_FLOAT_EQ(TableA()[6], t->m->GetRailValue(3, RailGroupCpu));
    // The rails are written in rising order, and rail 2 has no line because its Apply sends the
    // chips nothing. Rail 0 at 7 is 2 * 3 + 1, so 0x13 gets 03; rail 1 at 13 is VID code 15, 0x0F.
    // Rail 3 goes from 18 to 6, out of the high range, so the port is switched before the level 66
    // is sent.
    Lines expected = Concat({{"S 6E 12?", "S 6E 13?", "S 6E 13=03", "S 6E 12=40"},
                             {"S E0 1D=55", "S E0 19=00", "S E0 1D=55", "S E0 29=29", "S E0 1D=00", "S E0 1D=55",
                              "S E0 1D=00", "S E0 1D=55", "S E0 1D=00", "S E0 19=00", "S E0 18=0F", "S E0 1D=55",
                              "S E0 19=10"},
                             {"P A01?", "P A01=08", "P A01?", "S 5E 05=66", "S 5E 06=66"}});
    EXPECT_EQ(Joined(expected), Joined(t->chips.Take()));

    // The preset belongs to board type 1. On these two it must leave the chips alone.
    for (uint32_t type : {2u, 4u}) {
        auto other = Model::Of(type);
        other->chips.Take();
        other->m->ApplyTemperaturePreset(30, 60);
        EXPECT_TRUE(other->chips.log.empty());
        EXPECT_EQ(std::vector<UINT>{WM_USER + 5}, other->dialog.ownerPosts) << "the refresh is posted anyway";
    }
}

}  // namespace
