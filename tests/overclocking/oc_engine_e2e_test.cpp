// The overclocking engine against the simulated board through KvIoDll and
// the stand-in driver: checked-in traces of the board's access log per
// board type, the chips' state afterwards, faults, and the port lock
// against another process.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_chips.h"
#include "board_control.h"
#include "board_trace.h"
#include "chips/clockgen.h"
#include "engine/chip_access.h"
#include "engine/cpu_clock.h"
#include "kvcpuid.h"
#include "engine/rail_model.h"
#include "fake_dialog.h"
#include "golden_traces.h"
#include "kvio_exports.h"
#include "panel_shared.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/held_mutex.h"
#include "test_support/process.h"

using namespace oc;
using namespace octest;

namespace {

using test_support::OwnFolder;

HMODULE g_kvio = nullptr;
HANDLE g_device = nullptr;

class DriverEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        drvtest::RemoveService();
        ASSERT_EQ("", drvtest::LoadKvIo(&g_kvio, &g_device));
        ASSERT_EQ(BOARD_CONTROL_MAGIC, drvtest::Ping(g_device).magic);
    }
    void TearDown() override {
        if (g_kvio) drvtest::UnloadKvIo(g_kvio);
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

// What the panel would publish, asked of KvIoDll as the panel does.
struct SmbusData {
    WORD base = 0;
    DWORD type = 0;
};
SmbusData QuerySmbus() {
    auto base = reinterpret_cast<PFN_GetSMBusBaseAddress>(reinterpret_cast<void*>(GetProcAddress(g_kvio, "GetSMBusBaseAddress")));
    auto type = reinterpret_cast<PFN_GetSMBusType>(reinterpret_cast<void*>(GetProcAddress(g_kvio, "GetSMBusType")));
    SmbusData d;
    if (base && type) {
        d.base = static_cast<WORD>(base(0) & 0xFFFF);
        d.type = type();
    }
    return d;
}

class OcBoard : public ::testing::Test {
protected:
    void TearDown() override { drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR); }

    // Builds the board model afresh; the panel publishes model 3 as type 2.
    void Board(uint32_t model) {
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_SELECT, 0, 0, 0, model).ok);
        boardType = model == 3 ? 2 : model;
        smbus = QuerySmbus();
        ASSERT_EQ(BOARD_SMBUS0_BASE, smbus.base);
        io = std::make_shared<KvIoChipAccess>(g_kvio, g_device, smbus.type);
        ClearLog();
    }
    Lines Trace() { return BoardLines(drvtest::ReadLog(g_device, true)); }
    void ClearLog() { drvtest::BoardOp(g_device, BOARD_OP_LOG_CLEAR); }
    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) { return drvtest::RegGet(g_device, kind, address, reg); }
    bool Set(uint32_t kind, uint32_t address, uint32_t reg, uint32_t value) {
        return drvtest::RegSet(g_device, kind, address, reg, value);
    }
    uint32_t Smbus(BYTE slave, uint32_t reg) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg); }
    void Fault(uint32_t kind, uint32_t address) {
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_FAULT_SET, kind, address, 0, BOARD_FAULT_REFUSE).ok);
    }
    std::unique_ptr<CMBTypeManager> Rails() {
        return std::make_unique<CMBTypeManager>(&dialog, *io, &boardType, smbus.base);
    }

    uint32_t boardType = 0;
    SmbusData smbus;
    std::shared_ptr<KvIoChipAccess> io;
    FakeDialog dialog;
};

// Rail (group, row) pairs in rail order.
std::vector<std::pair<RailGroup, int>> RowsOf(const CMBTypeManager& m) {
    std::vector<std::pair<RailGroup, int>> rows;
    for (RailGroup g : {RailGroupCpu, RailGroupChipset, RailGroupMemory})
        for (int r = 0; r < m.GroupRailCount(g); ++r) rows.push_back({g, r});
    return rows;
}

TEST_F(OcBoard, RailStartAndApplyOnEachModel) {
    struct Case {
        uint32_t model;
        Lines start;
        std::vector<Lines> apply;
        int launches;
    } cases[] = {
        {1, GoldenType1Start(), GoldenType1Apply(), 4},
        {2, GoldenType2Start(), GoldenType2Apply(), 0},
        {3, GoldenType2Start(), GoldenType2Apply(), 0},
        {4, GoldenType4Start(), GoldenType4Apply(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Board(c.model);
        dialog.launches = 0;
        auto rails = Rails();
        EXPECT_EQ(Joined(c.start), Joined(Trace()));
        auto rows = RowsOf(*rails);
        ASSERT_EQ(c.apply.size(), rows.size());
        for (size_t n = 0; n < rows.size(); ++n) {
            rails->StepRail(rows[n].second, rows[n].first, 1);
            EXPECT_TRUE(Trace().empty()) << "a step writes nothing";
            rails->ApplyRail(static_cast<int>(n));
            EXPECT_EQ(Joined(c.apply[n]), Joined(Trace())) << "rail " << n;
        }
        EXPECT_EQ(c.launches, dialog.launches);
    }
}

// What the chips do with those writes.
TEST_F(OcBoard, RailsReachTheRegulators) {
    Board(1);
    auto rails = Rails();
    for (size_t n = 0; n < 7; ++n) {
        auto rows = RowsOf(*rails);
        rails->StepRail(rows[n].second, rows[n].first, 1);
        rails->ApplyRail(static_cast<int>(n));
    }
    EXPECT_EQ(1075000u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x100)) << "IT8266R level 6";
    EXPECT_EQ(1306250u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xE0), 0x100)) << "VT1115M VID 0x31";
    EXPECT_EQ(4u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x105));
    EXPECT_EQ(4u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x107));
    EXPECT_FLOAT_EQ(1.30625f, rails->GetRailValue(1, RailGroupCpu));
    // Rail 3 into the high range: level 0 and the GPIO output low.
    for (int i = 0; i < 12; ++i) rails->StepRail(3, RailGroupCpu, 1);
    EXPECT_EQ(16, rails->Rail(3)->index);
    Trace();
    rails->ApplyRail(3);
    EXPECT_EQ(Joined({"S 5E 05=00", "S 5E 06=00", "P 801?", "P 801=F7", "P 801?"}), Joined(Trace()));
    EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100)) << "range pin low";

    Board(2);
    rails = Rails();
    for (size_t n = 0; n < 8; ++n) {
        auto rows = RowsOf(*rails);
        rails->StepRail(rows[n].second, rows[n].first, 1);
        rails->ApplyRail(static_cast<int>(n));
    }
    EXPECT_EQ(115u, Smbus(0x54, 2));
    EXPECT_EQ(128u, Smbus(0x54, 3));
    EXPECT_EQ(128u, Smbus(0x54, 4));
    EXPECT_EQ(128u, Smbus(0x54, 1));

    Board(4);
    rails = Rails();
    for (size_t n = 0; n < 7; ++n) {
        auto rows = RowsOf(*rails);
        rails->StepRail(rows[n].second, rows[n].first, 1);
        rails->ApplyRail(static_cast<int>(n));
    }
    const uint32_t readBack[7] = {0, 94, 86, 141, 117, 59, 59};
    const uint32_t readBackReg[7] = {0, 0xC4A, 0xC4B, 0xC49, 0xC48, 0xC4C, 0xC4D};
    for (int n = 1; n < 7; ++n) EXPECT_EQ(readBack[n], Get(BOARD_DEV_EC, readBackReg[n], 0)) << "rail " << n;
    EXPECT_EQ(0x41u, Get(BOARD_DEV_EC, 0xC91, 0));
    // Above 1.600 V: VID 2 and the offset the controller reads back at 0xC4E.
    EXPECT_EQ(1640, rails->SetRailFromRemote(0, 180, true));
    Trace();
    rails->ApplyRail(0);
    EXPECT_EQ(Joined({"E C46=04", "E CAB=02", "E C91=02", "E CA9=02", "E C91?", "E C4E?"}), Joined(Trace()));
    EXPECT_EQ(4u, Get(BOARD_DEV_EC, 0xC4E, 0));
    auto again = Rails();
    EXPECT_EQ(180, again->Rail(0)->index) << "read back as 176 + the offset";
}

// ---- clock generator ----

struct NoPause : TimeSources {
    int64_t PerformanceCounter() override { return 0; }
    int64_t PerformanceFrequency() override { return 1; }
    uint32_t MultimediaTime() override { return 0; }
    uint64_t TimeStampCounter() override { return 0; }
    void Pause(DWORD) override {}
};

TEST_F(OcBoard, SetFsbOnEachModel) {
    struct Case {
        uint32_t model;
        float before, target;
        Lines trace;
        uint32_t lowKHz, highKHz;
    } cases[] = {
        {1, 333.34f, 343.0f, GoldenBlockWrite("01", "01"), 343000, 343100},
        {2, 266.67f, 276.0f, GoldenBlockWrite("01", "01"), 276000, 276000},
        {3, 266.67f, 276.0f, GoldenBlockWrite("01", "01"), 276000, 276000},
        {4, 133.33f, 143.33f, {"E CA1=00", "E CA2=8F", "E CA3=00", "E CA1=01"}, 143000, 143000},
    };
    NoPause time;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Board(c.model);
        auto chip = MakeClockgen(boardType, *io, time);
        ASSERT_TRUE(chip);
        chip->Init(smbus.base);
        EXPECT_NEAR(c.before, chip->GetFsb(false), 0.01);
        Trace();
        EXPECT_NE(0, chip->SetFsb(c.target));
        EXPECT_EQ(Joined(c.trace), Joined(Trace()));
        uint32_t khz = Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2), 0x100);
        EXPECT_GE(khz, c.lowKHz);
        EXPECT_LE(khz, c.highKHz);
        EXPECT_NEAR(khz / 1000.0, chip->GetFsb(false), 0.01);
        EXPECT_EQ(15u, Smbus(0xD2, 8)) << "byte count as it was";
    }
}

TEST_F(OcBoard, PcieClockOnModel1) {
    NoPause time;
    Board(1);
    auto chip = MakeClockgen(1, *io, time);
    chip->Init(smbus.base);
    EXPECT_EQ(Joined({"C 0:0.0 00?"}), Joined(Trace())) << "the 9LPRS919 starts without touching the chip";
    EXPECT_EQ(100, chip->GetPcieClock(false));
    EXPECT_EQ(Joined(GoldenBlockRead("01")), Joined(Trace()));
    EXPECT_NE(0, chip->SetPcieClock(105.0f));
    EXPECT_EQ(Joined(GoldenBlockWrite("01", "01")), Joined(Trace()));
    uint32_t khz = Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2), 0x101);
    EXPECT_GE(khz, 105000u);
    EXPECT_LT(khz, 105100u);
    EXPECT_EQ(105, chip->GetPcieClock(false));
    Trace();
    EXPECT_EQ(0, chip->SetPcieClock(256.0f));
    EXPECT_TRUE(Trace().empty());
}

TEST_F(OcBoard, MemoryClockOnEachModel) {
    struct Case {
        uint32_t model;
        int mhz;
        Lines trace;
    } cases[] = {
        {1, 800, {"C 0:0.0 48?", "M FED14C00?"}},          // MCHBAR: DDR2-800 on FSB 333
        {2, 800, {"C FF:3.4 50?", "B A0 09+1?"}},          // no uncore on a P45: the SPD's 2.5 ns
        {3, 800, {"C FF:3.4 50?", "B A0 09+1?"}},
        {4, 1067, {"C FF:3.4 50?"}},                       // ratio 8 on the X58's uncore
    };
    NoPause time;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Board(c.model);
        auto chip = MakeClockgen(boardType, *io, time);
        chip->Init(smbus.base);
        float fsb = chip->GetFsb(false);
        Trace();
        EXPECT_EQ(c.mhz, chip->GetMemoryClock(fsb));
        EXPECT_EQ(Joined(c.trace), Joined(Trace()));
    }
}

// ---- the measured clock: MSR 0x10 through the driver, ratios from kvcpuid ----

// kvcpuid's processor object for the selected board.
class CpuIdLibrary {
public:
    CpuIdLibrary() {
        lib_ = LoadLibraryW((test_support::OwnFolder() + L"\\" + KVCPUID_DLL_NAME).c_str());
        if (!lib_) return;
        create_ = reinterpret_cast<PFN_CreateCpuInfo>(reinterpret_cast<void*>(GetProcAddress(lib_, "CreateCpuInfo")));
        destroy_ = reinterpret_cast<PFN_DestroyCpuInfo>(reinterpret_cast<void*>(GetProcAddress(lib_, "DestroyCpuInfo")));
    }
    ~CpuIdLibrary() {
        if (info_ && destroy_) destroy_(info_);
        if (lib_) FreeLibrary(lib_);
    }
    bool ok() const { return create_ && destroy_; }
    KvCpuInfo* Create() {
        if (info_) destroy_(info_);
        info_ = create_(g_device);
        return info_;
    }

private:
    HMODULE lib_ = nullptr;
    PFN_CreateCpuInfo create_ = nullptr;
    PFN_DestroyCpuInfo destroy_ = nullptr;
    KvCpuInfo* info_ = nullptr;
};

TEST_F(OcBoard, MeasuredClockFollowsSetFsb) {
    CpuIdLibrary cpuid;
    ASSERT_TRUE(cpuid.ok());
    struct Case {
        uint32_t model;
        double ratio;
    } cases[] = {{1, 9}, {2, 9}, {3, 10.5}, {4, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Board(c.model);
        KvCpuInfo* info = cpuid.Create();
        ASSERT_NE(nullptr, info);
        auto time = std::make_shared<SystemTimeSources>(io);
        ClockProcessState state;
        {
            CRealCpuClock clock(boardType, smbus.base, io, std::make_shared<KvCpuIdQueries>(info), time, &state);
            EXPECT_EQ(c.ratio, clock.ReferenceMultiplier());
            EXPECT_EQ(1, clock.Scaling());
            auto board = [&] { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2), 0x100) / 1000.0; };
            // Two seconds apart, so that a driver request held up a few ms
            // under load stays inside the 0.5%. On a machine so busy that a
            // sample's requests are held up longer, a reading off the board's
            // clock is taken again, up to three times: a late sample skews one
            // reading, a clock that the measurement does not follow all.
            auto measure = [&](double expected) {
                ClockReading r;
                for (int attempt = 0; attempt < 3; ++attempt) {
                    clock.MeasureCpuClock(&r);
                    Sleep(2000);
                    clock.MeasureCpuClock(&r);
                    if (std::fabs(r.baseClock - expected) <= expected * 0.005) break;
                }
                return r;
            };
            double before = board();
            ClockReading r = measure(before);
            EXPECT_FALSE(time->UsesRdtsc()) << "the counter comes from MSR 0x10";
            EXPECT_EQ(c.ratio, r.multiplier);
            EXPECT_NEAR(before, r.baseClock, before * 0.005);
            EXPECT_NEAR(before * c.ratio, r.cpuClock, before * c.ratio * 0.005);
            ASSERT_NE(0, clock.Clockgen()->SetFsb(static_cast<float>(static_cast<int>(before + 0.5) + 10)));
            double after = board();
            EXPECT_NEAR(before + 10, after, 1.0);
            r = measure(after);
            EXPECT_NEAR(after, r.baseClock, after * 0.005);
        }
    }
}

// ---- faults: a chip that does not answer gets nothing written ----

// Whether the trace writes anything to the chip whose lines start with prefix.
bool WritesTo(const Lines& trace, const std::string& prefix) {
    for (const std::string& l : trace)
        if (l.rfind(prefix, 0) == 0 && l.find('=') != std::string::npos) return true;
    return false;
}

TEST_F(OcBoard, FaultPerChipWritesNothingBack) {
    NoPause time;
    {
        SCOPED_TRACE("clock generator");
        Board(2);
        auto chip = MakeClockgen(2, *io, time);
        chip->Init(smbus.base);
        Fault(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2));
        Trace();
        EXPECT_EQ(0, chip->SetFsb(280.0f));
        EXPECT_EQ(0, chip->SetPcieClock(110.0f));
        EXPECT_EQ(Joined({"B D2 08+1? !", "B D2 08+1? !"}), Joined(Trace()));
    }
    struct Case {
        const char* name;
        uint32_t model;
        uint32_t kind, address;
        const char* prefix;
        int rail;  // stepped and applied after the start (read-modify-writes); -1 none
    } cases[] = {
        {"IT8266R", 1, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), "S 6E", 0},
        {"VT1115M", 1, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xE0), "S E0", 1},
        {"KorOne", 1, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), "S 5E", -1},
        {"IT8720F GPIO", 1, BOARD_DEV_PORT, 0x801, "P 801", 3},
        {"KorTwo", 2, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x54), "S 54", -1},
        {"EC rail request", 4, BOARD_DEV_EC, 0xCAF, "E CAF", 4},
        {"EC core VID", 4, BOARD_DEV_EC, 0xC91, "E C91", 0},
        {"EC rail read-back", 4, BOARD_DEV_EC, 0xC48, "E C4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board(c.model);
        if (c.model == 2) {
            ASSERT_TRUE(Set(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x54), 3, 230));  // out of range
        }
        Fault(c.kind, c.address);
        auto rails = Rails();
        if (c.rail >= 0) {
            auto rows = RowsOf(*rails);
            rails->StepRail(rows[c.rail].second, rows[c.rail].first, 1);
            rails->ApplyRail(c.rail);
        }
        Lines trace = Trace();
        EXPECT_FALSE(WritesTo(trace, c.prefix)) << Joined(trace);
        bool tried = false;
        for (const std::string& l : trace) tried |= l.rfind(c.prefix, 0) == 0;
        EXPECT_TRUE(tried) << "the chip was asked";
        if (c.model == 2) {
            drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
            EXPECT_EQ(230u, Smbus(0x54, 3)) << "the KorTwo code stays as it was";
        }
    }
}

// ---- rails: what lies between two writes, and remote codes at the bounds ----

// Rail 3 across the boundary of its two ranges and back: the state between
// the level write and the range switch is above neither end.
TEST_F(OcBoard, Rail3AcrossItsRangesNeverPassesAboveBothEnds) {
    Board(1);
    auto rails = Rails();
    while (rails->Rail(3)->index < 16) rails->StepRail(3, RailGroupCpu, 1);
    rails->ApplyRail(3);
    ASSERT_EQ(0u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x105));
    ASSERT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100)) << "range pin low: the high range";
    struct Step {
        int up;
        int32_t to;
        uint32_t level, pin;
    } steps[] = {{0, 15, 15, 1}, {1, 16, 0, 0}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.to);
        int32_t from = rails->Rail(3)->index;
        ClearLog();
        rails->StepRail(3, RailGroupCpu, st.up);
        rails->ApplyRail(3);
        std::vector<float> volts = Rail3Volts(Trace(), from & 15, from < 16, "P 801");
        ASSERT_FALSE(volts.empty());
        EXPECT_FLOAT_EQ(TableA()[st.to], volts.back());
        for (float v : volts) EXPECT_LE(v, std::max(TableA()[from], TableA()[st.to]));
        EXPECT_EQ(st.level, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x105));
        EXPECT_EQ(st.pin, Get(BOARD_DEV_PORT, 0x801, 0x100));
    }
}

// ---- board type 1's two-register and two-chip rails, from the access log ----

// Rail 0 (the IT8266R) over all its levels, down and back up: its level
// spans registers 18 and 19, and after each write of the log the level the
// chip runs at lies between the two ends (1.450 -> 1.375 V never passes
// level 0, 1.525 V, as writing register 18 first would).
TEST_F(OcBoard, Rail0NeverPassesAboveBothEndsBetweenItsTwoRegisters) {
    Board(1);
    auto rails = Rails();
    auto volts = [](int level) { return 1.0 + 0.075 * (7 - level); };
    auto stepTo = [&](int up) {
        const int32_t from = rails->Rail(0)->index;
        uint32_t r18 = Smbus(0x6E, 18), r19 = Smbus(0x6E, 19);
        ClearLog();
        rails->StepRail(0, RailGroupCpu, up);
        rails->ApplyRail(0);
        const int32_t to = rails->Rail(0)->index;
        Lines trace = Trace();
        SCOPED_TRACE(testing::Message() << from << " -> " << to << "\n" << Joined(trace));
        int writes = 0;
        for (const std::string& l : trace) {
            unsigned v = 0;
            if (sscanf(l.c_str(), "S 6E 12=%x", &v) == 1)
                r18 = v;
            else if (sscanf(l.c_str(), "S 6E 13=%x", &v) == 1)
                r19 = v;
            else
                continue;
            ++writes;
            int level = static_cast<int>(((r18 >> 6) & 1) | ((r19 & 3) << 1));
            EXPECT_LE(volts(level), std::max(volts(from), volts(to)) + 1e-9) << "level " << level;
        }
        EXPECT_EQ(2, writes);
        EXPECT_EQ(static_cast<uint32_t>(volts(to) * 1e6 + 0.5), Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x6E), 0x100));
    };
    ASSERT_EQ(7, rails->Rail(0)->index);
    for (int i = 0; i < 7; ++i) stepTo(1);
    ASSERT_EQ(0, rails->Rail(0)->index);
    for (int i = 0; i < 7; ++i) stepTo(0);
    EXPECT_EQ(7, rails->Rail(0)->index);
}

// Rail 3 left in its high range (GPIO 0x801 = 0xF7, level 3, 2.217 V), the
// tool started again with the IT8720F's configuration ports failing: the
// range is unknown, the rail shows no value and a step and Apply write
// nothing to the KorOne or the GPIO port.
TEST_F(OcBoard, Rail3WithoutItsRangeIsUnknownAndNotWritten) {
    for (uint32_t fault : {uint32_t(BOARD_FAULT_REFUSE), uint32_t(BOARD_FAULT_NO_ANSWER)}) {
        SCOPED_TRACE(fault == BOARD_FAULT_REFUSE ? "refused" : "unanswered");
        Board(1);
        {
            auto first = Rails();
            while (first->Rail(3)->index < 19) first->StepRail(3, RailGroupCpu, 1);
            first->ApplyRail(3);
        }
        ASSERT_EQ(0xF7u, Get(BOARD_DEV_PORT, 0x801, 1)) << "the range latch";
        ASSERT_EQ(3u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x105));
        for (uint32_t port : {0x2Eu, 0x2Fu})
            ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_FAULT_SET, BOARD_DEV_PORT, port, 0, fault).ok);
        ClearLog();
        auto rails = Rails();
        Lines start = Trace();
        drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
        EXPECT_FALSE(rails->RailKnown(3, RailGroupCpu)) << Joined(start);
        EXPECT_FLOAT_EQ(0.0f, rails->GetRailValue(3, RailGroupCpu));
        EXPECT_FALSE(WritesTo(start, "P 801")) << Joined(start);
        rails->StepRail(3, RailGroupCpu, 1);
        rails->ApplyRail(3);
        Lines apply = Trace();
        EXPECT_TRUE(apply.empty()) << Joined(apply);
        EXPECT_EQ(0xF7u, Get(BOARD_DEV_PORT, 0x801, 1));
        EXPECT_EQ(3u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x105));
    }
}

// From the high range (index 20, 2.273 V) five steps down into the low one
// (index 15, 1.950 V) with the GPIO port failing: the range cannot be
// switched, so the level that the high range would make 2.883 V is not
// written; the rail becomes unknown and the chips keep 2.273 V.
TEST_F(OcBoard, Rail3LevelNotWrittenWhenItsRangeCannotBeSwitched) {
    for (uint32_t fault : {uint32_t(BOARD_FAULT_REFUSE), uint32_t(BOARD_FAULT_NO_ANSWER)}) {
        SCOPED_TRACE(fault == BOARD_FAULT_REFUSE ? "refused" : "unanswered");
        Board(1);
        auto rails = Rails();
        while (rails->Rail(3)->index < 20) rails->StepRail(3, RailGroupCpu, 1);
        rails->ApplyRail(3);
        ASSERT_EQ(20, rails->Rail(3)->index);
        for (int i = 0; i < 5; ++i) rails->StepRail(3, RailGroupCpu, 0);
        ASSERT_EQ(15, rails->Rail(3)->index);
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_FAULT_SET, BOARD_DEV_PORT, 0x801, 0, fault).ok);
        ClearLog();
        rails->ApplyRail(3);
        Lines trace = Trace();
        drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
        EXPECT_EQ(Joined({fault == BOARD_FAULT_REFUSE ? "P 801? !" : "P 801?"}), Joined(trace))
            << "only the range was asked for";
        EXPECT_FALSE(rails->RailKnown(3, RailGroupCpu));
        EXPECT_EQ(4u, Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x5E), 0x105));
        EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x801, 0x100)) << "still the high range";
        rails->ApplyRail(3);
        EXPECT_TRUE(Trace().empty()) << "nothing goes to a rail of unknown range";
    }
}

// The tool's configuration sequences take the sequence lock that the
// monitor library takes too: while another holds it nothing is sent; a
// holder that ended without letting go leaves it to the next; one that never
// lets go makes the sequence fail after the bounded wait, nothing sent.
TEST_F(OcBoard, GpioBaseSequenceTakesTheSequenceLock) {
    const Lines base = {"P 2E=87",  "P 2E=01",  "P 2E=55",    "P 2E=55",    "I 2E 07?", "I 2E 07=07",
                        "I 2E 07?", "I 2E 62?", "I 2E 63?",   "I 2E 07=00", "I 2E 02=02"};
    struct Case {
        const char* name;
        bool release, abandoned, result;
    } cases[] = {
        {"released while the sequence waits", true, false, true},
        {"left by a holder that ended", false, true, true},
        {"never released", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board(1);
        test_support::HeldMutex held(HP_MUTEX_SIO_CONFIG);
        ASSERT_TRUE(held.Held());
        if (c.abandoned) held.Abandon();
        Lines whileHeld;
        std::thread releaser;
        if (c.release) {
            releaser = std::thread([&] {
                Sleep(500);
                whileHeld = Trace();
                held.Release();
            });
        }
        ChipBus bus{io.get(), smbus.base};
        CIT8720F rec;
        EXPECT_EQ(c.result, IT8720FReadGpioBase(bus, rec));
        if (releaser.joinable()) releaser.join();
        held.Release();
        Lines trace = Trace();
        EXPECT_TRUE(whileHeld.empty()) << "sent while the lock was held:\n" << Joined(whileHeld);
        EXPECT_EQ(Joined(c.result ? base : Lines{}), Joined(trace));
        EXPECT_EQ(c.result ? 0x0800 : 0, rec.gpioBase);
    }
}

// The core voltage of board type 4 in VID mode from the front panel: codes
// below the floor that steps keep (index 60, 0.875 V) or beyond the table
// set nothing, and Apply writes the core voltage as it was.
TEST_F(OcBoard, RemoteCoreVoltageStaysInsideTheStepBounds) {
    struct Case {
        uint16_t code;
        int32_t answer;
        int vid;  // the VID code written, -1 for none
    } cases[] = {{16, -1, -1}, {59, -1, -1}, {60, 875, 118}, {176, 1600, 2}, {266, 2500, 2}, {267, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Board(4);
        auto rails = Rails();
        const uint32_t vidBefore = Get(BOARD_DEV_EC, 0xC91, 0);
        ClearLog();
        EXPECT_EQ(c.answer, rails->SetRailFromRemote(0, c.code, true));
        rails->ApplyRail(0);
        const uint32_t vid = c.vid < 0 ? vidBefore : static_cast<uint32_t>(c.vid);
        Lines expected = {"E C46=" + Hex("%02X", c.code > 176 && c.vid >= 0 ? c.code - 176 : 0), "E CAB=02",
                          "E C91=" + Hex("%02X", vid), "E CA9=02", "E C91?"};
        if (vid == 2) expected.push_back("E C4E?");
        EXPECT_EQ(Joined(expected), Joined(Trace()));
        EXPECT_EQ(vid, Get(BOARD_DEV_EC, 0xC91, 0));
    }
}

// ---- the clock thread: Apply against the board's clock generator ----

// Settings given to the clock generator in a trace: its register block
// written (the byte count set around every read aside), or the embedded
// controller's clock request.
int Programmings(const Lines& trace) {
    int n = 0;
    for (const std::string& l : trace)
        n += l.rfind("B D2 00+31=", 0) == 0 || l.rfind("E CA1=01", 0) == 0;
    return n;
}

class OcClock : public OcBoard {
protected:
    void TearDown() override {
        clock.reset();
        OcBoard::TearDown();
    }
    // The thread on the selected board, its sliders on the fake dialog,
    // measuring every 50 ms; waits until it gave the sliders the chip's clocks.
    void StartClock() {
        ASSERT_TRUE(cpuid.ok());
        KvCpuInfo* info = cpuid.Create();
        ASSERT_NE(nullptr, info);
        state = ClockProcessState();
        sliders = std::make_unique<FakeDialog>();
        sliders->sliderExists[1] = boardType == 1;
        clock = std::make_unique<CRealCpuClock>(boardType, smbus.base, io, std::make_shared<KvCpuIdQueries>(info),
                                                std::make_shared<SystemTimeSources>(io), &state);
        clock->SetPeriod(50);
        ASSERT_TRUE(clock->Start(sliders.get()));
        ASSERT_TRUE(test_support::WaitFor([&] { return sliders->Readings() >= 1; }, 30000, false));
        std::lock_guard<std::mutex> hold(sliders->lock);
        ASSERT_FALSE(sliders->sliderSets.empty()) << "the base clock slider was not given the chip's clock";
        shown = sliders->sliders[0];
    }
    // An Apply, until the thread measures again.
    bool Apply() {
        size_t seen = sliders->Readings();
        clock->RequestApply();
        return test_support::WaitFor([&] { return sliders->Readings() >= seen + 2; }, 60000, false);
    }
    double ChipMHz() { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2), 0x100) / 1000.0; }

    CpuIdLibrary cpuid;
    ClockProcessState state;
    std::unique_ptr<FakeDialog> sliders;
    std::unique_ptr<CRealCpuClock> clock;
    int shown = 0;
};

// On each board model: an Apply with the sliders where the thread put them
// programs nothing (board types 2 and 3 run at 266.67 MHz, shown as 266);
// a slider moved by 4 MHz takes four programmings and ends on its value.
TEST_F(OcClock, ApplyProgramsOnlyAMovedSliderAndEndsOnIt) {
    struct Case {
        uint32_t model;
        int shown;
    } cases[] = {{1, 333}, {2, 266}, {3, 266}, {4, 133}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Board(c.model);
        ASSERT_NO_FATAL_FAILURE(StartClock());
        EXPECT_EQ(c.shown, shown);
        const double before = ChipMHz();
        ClearLog();
        ASSERT_TRUE(Apply());
        Lines trace = Trace();
        EXPECT_EQ(0, Programmings(trace)) << Joined(trace);
        EXPECT_EQ(before, ChipMHz());

        sliders->SetSlider(ClockSlider::Base, c.shown + 4);
        ASSERT_TRUE(Apply());
        trace = Trace();
        EXPECT_EQ(4, Programmings(trace)) << Joined(trace);
        EXPECT_NEAR(c.shown + 4, ChipMHz(), 0.1) << "on the slider's value, not on the chip's old fraction";
        ASSERT_TRUE(Apply());
        EXPECT_EQ(0, Programmings(Trace())) << "nothing more once there";
        clock.reset();
    }
}

// Applies pressed during a ramp (front panel settings in a row), one in the
// round that finds the slider reached: the clock never turns away from it.
TEST_F(OcClock, AppliesDuringARampNeverTurnTheClockAway) {
    Board(2);
    ASSERT_NO_FATAL_FAILURE(StartClock());
    const int target = shown + 6;
    std::mutex lock;
    std::vector<double> seen;  // the chip's clock at each round of the ramp
    bool sent = false;
    sliders->onSliderRead = [&] {
        double mhz = ChipMHz();
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(mhz);
        if (!sent && std::fabs(mhz - target) < 0.05) {
            sent = true;
            clock->RequestApply();
        }
    };
    sliders->SetSlider(ClockSlider::Base, target);
    ASSERT_TRUE(Apply());
    clock.reset();
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(sent);
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i] + 0.05, seen[i - 1]) << "turned away at round " << i;
        EXPECT_LE(seen[i], target + 0.05);
    }
    EXPECT_NEAR(target, ChipMHz(), 0.05);
}

// ---- the port lock against another process ----

TEST_F(OcBoard, PortAccessWaitsForAnotherProcessHoldingBothMutexes) {
    Board(1);
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, L"oc_e2e_held");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"oc_e2e_release");
    HANDLE holder = test_support::Start(OwnFolder() + L"\\oc_mutex_holder.exe", L"oc_e2e_held oc_e2e_release");
    ASSERT_NE(nullptr, holder);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 20000));
    Trace();
    std::atomic<bool> done{false};
    BYTE value = 0;
    std::thread access([&] {
        io->CallIoProtocol(1, 0x801, 0, &value);
        done = true;
    });
    Sleep(300);
    EXPECT_FALSE(done.load()) << "waits while another process holds both";
    EXPECT_TRUE(Trace().empty());
    SetEvent(release);
    access.join();
    EXPECT_EQ(Joined({"P 801?"}), Joined(Trace()));
    EXPECT_EQ(0xFF, value);
    WaitForSingleObject(holder, 20000);
    DWORD code = 1;
    GetExitCodeProcess(holder, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(holder);
    CloseHandle(held);
    CloseHandle(release);
}

TEST_F(OcBoard, PortAccessLeavesNoHandleBehind) {
    Board(1);
    // The panel's mutex exists, KR_OCDECK does not: each access goes ahead.
    HANDLE overclocking = CreateMutexW(nullptr, FALSE, L"KR_OVERCLOCKING");
    ASSERT_NE(nullptr, overclocking);
    DWORD before = 0, after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &before);
    int ok = 0;
    for (int i = 0; i < 200; ++i) {
        BYTE v = 0;
        ok += io->CallIoProtocol(1, 0x801, 0, &v) ? 1 : 0;
    }
    GetProcessHandleCount(GetCurrentProcess(), &after);
    EXPECT_EQ(200, ok);
    EXPECT_EQ(before, after);
    EXPECT_EQ(200u, Trace().size());
    CloseHandle(overclocking);
}

}  // namespace
