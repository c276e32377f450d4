// The chip models and the exports' logic against the simulated board in this
// process: golden access traces, readings, fan control, release, and what a
// failed access does.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_access.h"
#include "fx/fx.h"
#include "golden_traces.h"
#include "monitor_library/alarm.h"
#include "monitor_library/conversions.h"
#include "monitor_library/hwm_library.h"
#include "test_support/process.h"
#include "trace_lines.h"

using namespace hwm;
using namespace hwmtest;

namespace {

// The tool's records for one chip.
struct Records {
    // The arrays have one slot more than the IT8720F has inputs (9 voltages, 5 fans, 3
    // temperatures), so a test can also ask for an input that the chip lacks.
    ChipInfo chip = {};
    VoltageSensor volts[10] = {};
    FanSensor fans[6] = {};
    TempSensor temps[4] = {};
    HwmInfo info = {};

    // info points into this same object, so a copied Records would still refer to the arrays of
    // the one it was copied from. The counts may be smaller than the arrays, even 0, but must not
    // exceed 10, 6 and 4.
    Records(int32_t modelId, int voltages, int fans_, int temps_) {
        chip.modelId = modelId;
        chip.indexPort = 0x295;
        chip.dataPort = 0x296;
        info.chipCount = 1;
        info.chips = &chip;
        info.voltageCount = voltages;
        info.voltages = volts;
        info.fanCount = fans_;
        info.fans = fans;
        info.tempCount = temps_;
        info.temps = temps;
    }
};

using test_support::ThreadsOfThisProcess;

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// EnumChildWindows finishes its walk before it returns, so the address of the local counter stays
// valid for the callback. The walk goes on only while CountChild returns TRUE. Tests use the count
// to see whether a model's window exists under the host.
int ChildWindows(HWND parent) {
    int n = 0;
    EnumChildWindows(parent, &CountChild, reinterpret_cast<LPARAM>(&n));
    return n;
}

// Fixture that ties a simulated board, the library working on it and a host window together. A
// test calls Start, usually drops the log of the start with TakeLog, acts through lib and then
// compares Trace with the expected lines. Register values are planted directly in the board, past
// the library.
class Models : public ::testing::Test {
protected:
    // boardModel: the simulated board; published: the board type the panel published.
    void Start(uint32_t boardModel, uint32_t published) {
        // The library works on this board object, so an earlier library must be gone before the
        // board is replaced. A test that starts more than once therefore calls TearDown first.
        board = std::make_unique<BoardAccess>(boardModel);
        published_ = published;
        lib = std::make_unique<HwmLibrary>(*board);
        // The library gets the address of the member, not its value. published_ must hold the type
        // beforehand and must live as long as the library does.
        lib->UseBoardType(&published_);
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"monitor test host", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
        // The device handle is a dummy: any non-null value will do, because accesses go to the
        // simulated board. A null one would make InitialHWM return 0.
        ASSERT_EQ(1, lib->InitialHWM(&host, reinterpret_cast<HANDLE>(1)));
    }
    // Releases in the order of dependence: the model first, since it may write fan registers back
    // to the board and has a child window in the host, then the library, then the host window. The
    // checks let it run before the first Start and a second time after a test has called it
    // itself.
    void TearDown() override {
        if (lib) lib->FreeHWMModel();
        lib.reset();
        if (host.m_hWnd) host.DestroyWindow();
    }
    // Taking the log also empties it, so each call returns just the accesses made since the last
    // one. That is why a second Trace with nothing in between gives an empty text.
    Lines Trace() { return TraceLines(board->TakeLog()); }
    void PinMonitor(uint8_t reg, uint8_t value) {
        ASSERT_TRUE(board->Set(BOARD_DEV_PORT, 0x295, reg, value));
    }
    // Controller bytes are found by address alone, with the index left at 0, whereas the monitor's
    // registers need the port 0x295 and a register index.
    void PinEc(uint32_t address, uint8_t value) { ASSERT_TRUE(board->Set(BOARD_DEV_EC, address, 0, value)); }

    std::unique_ptr<BoardAccess> board;
    std::unique_ptr<HwmLibrary> lib;
    CWnd host;
    volatile uint32_t published_ = 0;
};

// ---- IT8720F: golden traces ----

TEST_F(Models, It8720fStartPerBoardType) {
    struct Case {
        uint32_t boardModel, published;
    } cases[] = {{1, 1}, {2, 2}, {1, 4}};  // type 4: neither the type 2 set-up nor register 0x51
    for (const Case& c : cases) {
        SCOPED_TRACE(c.published);
        // Each case needs a fresh board, as the start before it has changed registers. In the
        // first round there is nothing to release and the checks in TearDown skip it all.
        TearDown();
        Start(c.boardModel, c.published);
        Records r(HWM_MODEL_IT8720F, 9, 5, 3);
        board->TakeLog();
        // The last three arguments come back in the trace: 0x2E is the configuration port, 0x58
        // the first vendor id register read on 0x295, and 0x20 the first chip id register read on
        // 0x2E.
        EXPECT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
        EXPECT_EQ(Joined(It8720fStartTrace(int(c.published))), Joined(Trace()));
        // Index 0xFF00 is no chip register here but asks the simulated board whether its
        // configuration mode is open. It must be 0 after the closing write of 0x02 to register
        // 0x02.
        EXPECT_EQ(0u, board->Get(BOARD_DEV_PORT, 0x2E, 0xFF00)) << "configuration mode left";
        lib->FreeHWMModel();  // while the records live, as the tool does
    }
}

TEST_F(Models, WrongVendorTouchesNoConfigurationPort) {
    Start(1, 1);
    // One wrong byte of the two is enough. The expected trace still holds both reads, 0x58 and
    // 0x5B, so the comparison comes after the pair has been read.
    PinMonitor(0x58, 0x91);
    Records r(HWM_MODEL_IT8720F, 9, 5, 3);
    board->TakeLog();
    EXPECT_EQ(0, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    EXPECT_EQ(Joined(WrongVendorTrace()), Joined(Trace()));
    lib->FreeHWMModel();
    EXPECT_EQ("", Joined(Trace())) << "nothing was saved, so nothing is written back";
}

TEST_F(Models, WrongChipLeavesConfigurationModeAndRestoresNothing) {
    // Board type 2 is chosen on purpose: its long extra set-up must not run before the chip id has
    // been accepted. The expected trace goes from the id reads straight to leaving configuration
    // mode.
    Start(2, 2);
    ASSERT_TRUE(board->Set(BOARD_DEV_PORT, 0x2E, 0x21, 0x16));  // an IT8716F
    Records r(HWM_MODEL_IT8720F, 9, 5, 3);
    board->TakeLog();
    EXPECT_EQ(0, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    EXPECT_EQ(Joined(WrongChipTrace()), Joined(Trace()));
    EXPECT_EQ(0u, board->Get(BOARD_DEV_PORT, 0x2E, 0xFF00));
    lib->FreeHWMModel();
    EXPECT_EQ("", Joined(Trace()));
}

TEST_F(Models, FanSettingsAndReleaseRestoreExactlyTheSavedBytes) {
    Start(1, 1);
    // The values must be in place before InitHWMModel, because the start reads these 24 registers
    // and keeps them for the release. Register 0x14, for example, gets 0x14 ^ 0x5A = 0x4E, which
    // RestoreTrace expects back.
    for (BYTE reg : CSIO_ITE_IT8720F::kSavedRegisters) PinMonitor(reg, SavedValue(reg));
    Records r(HWM_MODEL_IT8720F, 9, 5, 3);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    // The modes follow from the planted bytes. Fans 0 and 1 hold 0x80 and 0x81, where bit 7 means
    // smart, mode 0. Fan 2 holds 0x33 = 51 without bit 7, so it is in duty mode 2, and 51 * 100 /
    // 127 gives the 40 % read below.
    EXPECT_EQ(0, lib->GetSmartFanMode(0));
    EXPECT_EQ(0, lib->GetSmartFanMode(1));
    EXPECT_EQ(2, lib->GetSmartFanMode(2));
    EXPECT_EQ(0x80, lib->GetSmartFanPWM(0));
    EXPECT_EQ(40, lib->GetSmartFanPWM(2));
    board->TakeLog();

    EXPECT_EQ(1, lib->SetSmartFanMode(1, 2));
    EXPECT_EQ(1, lib->SetSmartFanPWM(1, 50));
    EXPECT_EQ(1, lib->SetSmartFanMode(2, 1));
    EXPECT_EQ(Joined(FanSettingsTrace()), Joined(Trace()));
    EXPECT_EQ(2, lib->GetSmartFanMode(1));
    // The register holds 0x3F = 63 of 127, which is 49.6 %. The caller must still get the 50 it
    // set, and a plain truncating conversion of the register would show 49.
    EXPECT_EQ(50, lib->GetSmartFanPWM(1));
    EXPECT_EQ(1, lib->GetSmartFanMode(2));
    EXPECT_EQ(80, lib->GetSmartFanPWM(2));

    lib->FreeHWMModel();
    // The release writes back all 24 bytes in the order they were saved, including those the fan
    // calls never changed. After this the saved set counts as used up, so the next release stays
    // silent.
    EXPECT_EQ(Joined(RestoreTrace()), Joined(Trace()));
    lib->FreeHWMModel();
    EXPECT_EQ("", Joined(Trace())) << "a second release writes nothing";
}

TEST_F(Models, FanModeRules) {
    Start(1, 1);
    Records r(HWM_MODEL_IT8720F, 9, 5, 3);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    board->TakeLog();
    // The cases build on each other and must keep their order: mode 2 writes nothing only because
    // the case before has already put fan 0 into duty mode, and mode 0 then has something to
    // change back. An empty list of writes also means that no register was read.
    struct Case {
        int fan, mode, result;
        Lines writes;
    } cases[] = {
        {0, 0x80, 1, {}},  // bit 7: smart fan, which fan 0 already is
        {0, 5, 1,
         {"I 295 13=77", "I 295 15=72", "I 295 60=7F", "I 295 61=7F", "I 295 62=7F", "I 295 63=00", "I 295 64=00",
          "I 295 65=7F"}},  // above 2: duty cycle
        {0, 2, 1, {}},     // already
        {0, 0, 1,
         {"I 295 13=77", "I 295 15=82", "I 295 60=00", "I 295 61=14", "I 295 62=50", "I 295 63=46", "I 295 64=04",
          "I 295 65=7F"}},
        {3, 1, 0, {}},  // the chip has three fan outputs
        {-1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, lib->SetSmartFanMode(c.fan, c.mode)) << c.fan << " " << c.mode;
        EXPECT_EQ(Joined(c.writes), Joined(Trace())) << c.fan << " " << c.mode;
    }
    // 255 and 127 are the answers for a fan that does not exist. They differ from the real modes 0
    // to 2, and the controller model gives the same pair.
    EXPECT_EQ(255, lib->GetSmartFanMode(3));
    EXPECT_EQ(127, lib->GetSmartFanPWM(3));

    // A percentage becomes percent * 127 / 100, so 50 gives 63 = 0x3F. Without the limit 150 would
    // give 190 = 0xBE, whose bit 7 would switch the fan to smart mode. A working value of -1 skips
    // the read-back for a fan that does not exist.
    struct Pwm {
        int fan, percent, result, working;
        Lines writes;
    } pwms[] = {
        {0, 50, 1, 50, {"I 295 15=3F"}},
        {0, 150, 1, 100, {"I 295 15=7F"}},  // kept to 100 %: never bit 7
        {2, -20, 1, 0, {"I 295 17=00"}},
        {3, 50, 0, -1, {}},
    };
    for (const Pwm& p : pwms) {
        EXPECT_EQ(p.result, lib->SetSmartFanPWM(p.fan, p.percent)) << p.percent;
        EXPECT_EQ(Joined(p.writes), Joined(Trace())) << p.percent;
        if (p.working >= 0) {
            EXPECT_EQ(p.working, lib->GetSmartFanPWM(p.fan));
        }
    }
}

// ---- IT8720F: readings ----

TEST_F(Models, It8720fReadings) {
    Start(2, 2);
    Records r(HWM_MODEL_IT8720F, 10, 6, 4);
    // A count is worth 0.016 V, then scaled by (r1 + r2) / r2. So 100 gives 1.6 V, input 1 on
    // board type 2 gives 97 * 0.016 = 1.552 V, and 200 with 30 and 10 gives 3.2 * 4 = 12.8 V. With
    // r2 at 0 the division is left out.
    struct Volt {
        uint8_t raw;
        float r1, r2, volts;
    } volts[] = {
        {100, 0, 0, 1.6f},
        {100, 0, 0, 1.552f},  // input 1 on board type 2: three counts low
        {100, 10, 10, 3.2f},
        {100, 10, 0, 1.6f},  // no lower resistance: unscaled
        {200, 30, 10, 12.8f},
    };
    for (int i = 0; i < 5; ++i) {
        PinMonitor(uint8_t(0x20 + i), volts[i].raw);
        r.volts[i].r1 = volts[i].r1;
        r.volts[i].r2 = volts[i].r2;
    }
    // Speed is 675000 / count, cut to a whole number: 0x0200 = 512 gives 1318. Counts below 0x26 =
    // 38 are treated as 38, so 0x10 shows the same 17763 rpm as 0x26. The full count 0xFFFF means
    // no turning fan and shows 0.
    struct Fan {
        uint8_t high, low;
        int32_t rpm;
    } fans[] = {{0x00, 0x26, 17763}, {0x02, 0x00, 1318}, {0xFF, 0xFF, 0}, {0x00, 0x10, 17763}};
    // The two bytes of a count lie in separate registers. The fourth fan breaks the sequence of
    // the first three, so the addresses are listed and not computed.
    const uint8_t highRegs[] = {0x18, 0x19, 0x1A, 0x81};
    const uint8_t lowRegs[] = {0x0D, 0x0E, 0x0F, 0x80};
    for (int i = 0; i < 4; ++i) {
        PinMonitor(highRegs[i], fans[i].high);
        PinMonitor(lowRegs[i], fans[i].low);
    }
    // The temperature register is a signed byte: 0xF6 is 246 - 256 = -10 degrees, and 0x7F is the
    // highest value, 127.
    const uint8_t temps[] = {0xF6, 40, 0x7F};
    const int32_t degrees[] = {-10, 40, 127};
    for (int i = 0; i < 3; ++i) PinMonitor(uint8_t(0x29 + i), temps[i]);

    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(volts[i].volts, r.volts[i].value) << "input " << i;
    EXPECT_FLOAT_EQ(-1.0f, r.volts[9].value) << "no input 9";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fans[i].rpm, r.fans[i].speed) << "fan " << i;
    EXPECT_EQ(0, r.fans[4].speed) << "fan 4: no fan on this board";
    EXPECT_EQ(0, r.fans[5].speed) << "no fan 5";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(degrees[i], r.temps[i].temperature) << "temperature " << i;
    EXPECT_EQ(-1, r.temps[3].temperature);
}

TEST_F(Models, It8720fSmoothsThroughTheHistory) {
    Start(1, 1);
    Records r(HWM_MODEL_IT8720F, 0, 0, 1);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    // The shown values match a mean of the last three raw readings, cut to whole degrees: 40, then
    // 81 / 2 = 40, then 123 / 3 = 41, then (41 + 42 + 50) / 3 = 44. Four readings would give 43,
    // so the oldest must have dropped out.
    struct Step {
        uint8_t reg;
        int32_t shown;
    } steps[] = {{40, 40}, {41, 40}, {42, 41}, {50, 44}};
    for (const Step& s : steps) {
        PinMonitor(0x29, s.reg);
        ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
        EXPECT_EQ(s.shown, r.temps[0].temperature) << int(s.reg);
    }
}

// The number of records, not the number of chip inputs, decides what is read. A poll with no
// records still succeeds but makes no access at all.
TEST_F(Models, ZeroRecordsReadNothing) {
    Start(1, 1);
    Records r(HWM_MODEL_IT8720F, 0, 0, 0);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    board->TakeLog();
    EXPECT_EQ(1, lib->GetHWMInfo(&r.info));
    EXPECT_EQ("", Joined(Trace()));
}

TEST_F(Models, FailedReadsShowNoReadingAndStayOutOfTheHistory) {
    Start(1, 1);
    Records r(HWM_MODEL_IT8720F, 1, 1, 1);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    PinMonitor(0x20, 200);
    PinMonitor(0x18, 0x01);
    PinMonitor(0x0D, 0x00);  // 256: 2636 rpm
    PinMonitor(0x29, 50);
    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
    EXPECT_FLOAT_EQ(3.2f, r.volts[0].value);
    EXPECT_EQ(2636, r.fans[0].speed);
    EXPECT_EQ(50, r.temps[0].temperature);
    // The pointer is good only until the next InitHWMModel, which replaces the model. This test
    // makes no further call of it.
    CKvcxhnChipModel* model = lib->Model();
    EXPECT_FALSE(model->ReadFailed(SensorKind::Voltage, 0));

    // A dead driver: every access refused.
    ASSERT_TRUE(board->Fault(BOARD_DEV_PORT, 0x295, board::Fault::Refuse));
    // Three passes would fill a history of three entries, so failures wrongly stored as readings
    // would push the 50 degrees out. For the fan, a failed count taken as 0 would be raised to 38
    // and shown as 17763 rpm, hence the check for 0.
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
        EXPECT_FLOAT_EQ(0.0f, r.volts[0].value) << "the input reads 0 V";
        EXPECT_EQ(0, r.fans[0].speed) << "not 17763 rpm";
        EXPECT_EQ(-1, r.temps[0].temperature);
        EXPECT_TRUE(model->ReadFailed(SensorKind::Voltage, 0));
        EXPECT_TRUE(model->ReadFailed(SensorKind::Fan, 0));
        EXPECT_TRUE(model->ReadFailed(SensorKind::Temperature, 0));
    }

    // Back: the histories hold only the real readings.
    board->ClearFaults();
    PinMonitor(0x29, 60);
    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
    EXPECT_EQ(55, r.temps[0].temperature) << "(60 + 50) / 2: the failures did not count";
    EXPECT_FLOAT_EQ(3.2f, r.volts[0].value);
    EXPECT_EQ(2636, r.fans[0].speed);
    EXPECT_FALSE(model->ReadFailed(SensorKind::Temperature, 0));
}

// ---- IT8512E embedded controller ----

TEST_F(Models, EcStartReadingsAndModes) {
    Start(4, 4);
    Records r(HWM_MODEL_IT8512E_EC, 8, 5, 5);
    // The mode byte holds two bits per fan, fan 0 lowest. 0x93 is 10 01 00 11, so fans 0 to 3 have
    // the fields 3, 0, 1 and 2. Field 3 is reported as mode 0, while the working byte read right
    // after the start still shows the bare 3.
    PinEc(0xC10, 0x93);
    PinEc(0xC14, 102);
    PinEc(0xC31, 120);
    PinEc(0xC35, 120);
    PinEc(0xC50, 0x0A);
    PinEc(0xC51, 0x8C);
    PinEc(0xC20, 0xF6);
    board->TakeLog();
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0, 0, 0));
    EXPECT_EQ("E C10?\n", Joined(Trace()));
    // At start the working bytes hold the mode fields.
    EXPECT_EQ(3, lib->GetSmartFanPWM(0));
    EXPECT_EQ(2, lib->GetSmartFanPWM(3));

    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
    // A count is 0.01 V, and inputs from 4 on add 2.55 V: byte 120 gives 1.20 V on input 1 and
    // 2.55 + 1.20 = 3.75 V on input 5. Fan speed needs no conversion, as 0x0A8C is 2700 rpm
    // directly.
    EXPECT_FLOAT_EQ(1.20f, r.volts[1].value);
    EXPECT_FLOAT_EQ(3.75f, r.volts[5].value);
    EXPECT_FLOAT_EQ(-1.0f, r.volts[7].value);
    EXPECT_EQ(2700, r.fans[0].speed);
    EXPECT_EQ(0, r.fans[4].speed);
    EXPECT_EQ(-10, r.temps[0].temperature);
    EXPECT_EQ(0, r.temps[3].temperature) << "input 3: 0 without a read";
    EXPECT_EQ(-1, r.temps[4].temperature);

    const int modes[4] = {0, 0, 1, 2};
    // These mode calls must come before the duty check below. GetSmartFanMode reads the duty byte
    // of a fan in mode 2 and refreshes the working byte, which GetSmartFanPWM then returns. Before
    // them fan 3 would still give the 2 from the start.
    for (int fan = 0; fan < 4; ++fan) EXPECT_EQ(modes[fan], lib->GetSmartFanMode(fan)) << fan;
    EXPECT_EQ(40, lib->GetSmartFanPWM(3)) << "102 / 255 of the duty byte";
    EXPECT_EQ(255, lib->GetSmartFanMode(4));
    EXPECT_EQ(127, lib->GetSmartFanPWM(4));

    // The duty cycle cannot be read: the working byte becomes 0, not the old 40.
    ASSERT_TRUE(board->Fault(BOARD_DEV_EC, 0xC14, board::Fault::Refuse));
    EXPECT_EQ(2, lib->GetSmartFanMode(3));
    EXPECT_EQ(0, lib->GetSmartFanPWM(3));
}

TEST_F(Models, EcModeAndDutyWritesWithAFailingAddress) {
    Start(4, 4);
    Records r(HWM_MODEL_IT8512E_EC, 7, 4, 3);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0, 0, 0));
    // With all bits set, the trace shows exactly which two bits a mode change touches. Fan 2 to
    // mode 2 turns 0xFF into 0xEF, and the later step for fan 0 to mode 1 turns that 0xEF into
    // 0xED, so the steps depend on their order.
    ASSERT_TRUE(board->Set(BOARD_DEV_EC, 0xC10, 0, 0xFF));
    board->TakeLog();
    // Duty is written as percent * 255 / 100, so 40 gives 102 = 0x66, to address 0xC11 plus the
    // fan number. The last step shows that a fault at 0xC12 does not disturb fan 2, whose duty
    // lies at 0xC13. A "!" in a trace marks a refused access.
    struct Step {
        uint32_t faultAt;  // 0: none
        bool mode;         // SetSmartFanMode, else SetSmartFanPWM
        int fan, value, result;
        Lines trace;
    } steps[] = {
        {0, true, 2, 2, 1, {"E C10?", "E C10=EF"}},
        {0, true, 1, 3, 0, {}},  // mode 3 is refused without an access
        {0, true, 0, 9, 0, {}},  // above 3 counts as 3
        {0, true, 4, 1, 0, {}},
        {0, true, 0, 1, 1, {"E C10?", "E C10=ED"}},
        {0, false, 1, 40, 1, {"E C12=66"}},
        {0, false, 0, 250, 1, {"E C11=FF"}},  // kept to 100 %
        {0, false, 4, 40, 0, {}},
        {0xC12, false, 1, 40, 0, {"E C12=66 !"}},
        {0xC10, true, 3, 1, 0, {"E C10? !"}},  // a failed read is not written back
        {0xC12, false, 2, 40, 1, {"E C13=66"}},
    };
    for (const Step& s : steps) {
        // A fault stays until it is cleared, so each step starts with none and sets its own.
        board->ClearFaults();
        if (s.faultAt) {
            ASSERT_TRUE(board->Fault(BOARD_DEV_EC, s.faultAt, board::Fault::Refuse));
        }
        int got = s.mode ? lib->SetSmartFanMode(s.fan, s.value) : lib->SetSmartFanPWM(s.fan, s.value);
        EXPECT_EQ(s.result, got) << s.fan << " " << s.value;
        EXPECT_EQ(Joined(s.trace), Joined(Trace())) << s.fan << " " << s.value;
    }
    EXPECT_EQ(40, lib->GetSmartFanPWM(1));
    EXPECT_EQ(100, lib->GetSmartFanPWM(0));
    board->ClearFaults();
    lib->FreeHWMModel();
    EXPECT_EQ("", Joined(Trace())) << "the controller is not written at release";
}

TEST_F(Models, EcFailedReadsReadAsByteZero) {
    Start(4, 4);
    Records r(HWM_MODEL_IT8512E_EC, 5, 1, 1);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0, 0, 0));
    // Of the fan's two bytes only the low one, 0xC51, is refused. The speed must still be 0 as a
    // whole and not a value made from the high byte alone. Inputs 0 and 4 stand for the two
    // voltage ranges.
    for (uint32_t a : {0xC30u, 0xC34u, 0xC51u, 0xC20u}) ASSERT_TRUE(board->Fault(BOARD_DEV_EC, a, board::Fault::Refuse));
    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
    EXPECT_FLOAT_EQ(0.0f, r.volts[0].value) << "byte 0";
    EXPECT_FLOAT_EQ(2.55f, r.volts[4].value) << "byte 0 above 2.55 V";
    EXPECT_GT(r.volts[1].value, 1.0f);
    EXPECT_EQ(0, r.fans[0].speed);
    EXPECT_EQ(-1, r.temps[0].temperature);
    EXPECT_TRUE(lib->Model()->ReadFailed(SensorKind::Voltage, 4));
    EXPECT_FALSE(lib->Model()->ReadFailed(SensorKind::Voltage, 1));
}

// ---- model lifetime ----

TEST_F(Models, ANewModelReleasesThePreviousOneAndReleaseEndsTheJob) {
    Start(1, 1);
    Records r(HWM_MODEL_IT8720F, 9, 5, 3);
    // Taken after Start and before the model exists, so the difference is the one worker thread
    // that a running model adds.
    int baseline = ThreadsOfThisProcess();
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    EXPECT_EQ(1, ChildWindows(host.m_hWnd));
    EXPECT_EQ(baseline + 1, ThreadsOfThisProcess());
    // Changes fan 0 so that the release has something real to undo. If the second start came
    // before the restore, the new model would save this full-speed setting as the original one.
    ASSERT_EQ(1, lib->SetSmartFanMode(0, 1));
    board->TakeLog();

    // The tool describes its second chip: the first model goes, fan settings back.
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    Lines trace = Trace();
    // The indexes and the begin() + 24 below need at least the 24 restore writes. Stopping here
    // avoids reading past the end of a shorter trace.
    ASSERT_GE(trace.size(), 24u);
    EXPECT_EQ("I 295 13=77", trace[0]) << "restored before the new start";
    EXPECT_EQ("I 295 15=80", trace[2]);
    EXPECT_EQ(Joined(It8720fStartTrace(1)), Joined(Lines(trace.begin() + 24, trace.end())));
    EXPECT_EQ(1, ChildWindows(host.m_hWnd));
    EXPECT_EQ(baseline + 1, ThreadsOfThisProcess());

    // An unknown model id: the model before it is released all the same.
    r.chip.modelId = 3;
    EXPECT_EQ(0, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    EXPECT_EQ(0, ChildWindows(host.m_hWnd));
    EXPECT_EQ(baseline, ThreadsOfThisProcess());
    EXPECT_EQ(nullptr, lib->Model());

    r.chip.modelId = HWM_MODEL_IT8720F;
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    lib->FreeHWMModel();
    EXPECT_EQ(0, ChildWindows(host.m_hWnd));
    EXPECT_EQ(baseline, ThreadsOfThisProcess());
    EXPECT_NE(nullptr, lib->Model()) << "the object stays until the library ends";
}

TEST_F(Models, NoHostWindowNoStart) {
    Start(1, 1);
    HwmLibrary orphan(*board);
    orphan.UseBoardType(&published_);
    // A missing host window is accepted at this point, since only the device handle decides the
    // result. It takes effect in InitHWMModel, which must fail before its first chip access and
    // without leaving a thread behind.
    ASSERT_EQ(1, orphan.InitialHWM(nullptr, reinterpret_cast<HANDLE>(1)));
    Records r(HWM_MODEL_IT8720F, 9, 5, 3);
    int baseline = ThreadsOfThisProcess();
    board->TakeLog();
    EXPECT_EQ(0, orphan.InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    EXPECT_EQ("", Joined(Trace())) << "no alarm window: the chip is not touched";
    EXPECT_EQ(baseline, ThreadsOfThisProcess());
}

TEST_F(Models, InitialHwmKeepsAnEarlierHandleOnNull) {
    Start(1, 1);
    EXPECT_EQ(0, lib->InitialHWM(&host, nullptr));
    EXPECT_EQ(reinterpret_cast<HANDLE>(1), lib->Device());
    EXPECT_EQ(&host, lib->HostWindow());
}

// ---- speaker ----

TEST_F(Models, BeepSequencesOnTheSpeakerPorts) {
    Start(2, 2);
    board->TakeLog();
    EXPECT_TRUE(lib->StartBeep(4, 23));
    // Index 0 of port 0x42 gives the tone in Hz. The divisor bytes 0x17 and 0x04, low byte first,
    // make 0x0417 = 1047, and the timer clock 1193182 / 1047 is about 1140. Once the speaker is
    // stopped it reads 0.
    EXPECT_EQ(1140u, board->Get(BOARD_DEV_PORT, 0x42, 0));
    std::vector<std::string> raw;
    for (const BoardLogEntry& e : board->TakeLog()) raw.push_back(TraceLine(e));
    // Port 0x61's read-only bits (4 refresh, 5 timer output) go back as read.
    EXPECT_EQ(Joined({"P 43=B6", "P 42=17", "P 42=04", "P 61?", "P 61=1F"}), Joined(raw));
    EXPECT_TRUE(lib->StartBeep(2, 11));
    EXPECT_EQ(2281u, board->Get(BOARD_DEV_PORT, 0x42, 0));
    board->TakeLog();
    EXPECT_TRUE(lib->StopBeep());
    EXPECT_EQ(0u, board->Get(BOARD_DEV_PORT, 0x42, 0));
    raw.clear();
    for (const BoardLogEntry& e : board->TakeLog()) raw.push_back(TraceLine(e));
    // Stopping clears just the two lowest bits of port 0x61, the timer gate and the speaker
    // output. Starting sets the same two, which is why it needs the read before the write.
    EXPECT_EQ(Joined({"P 61?", "P 61=3C"}), Joined(raw));
    EXPECT_EQ(0x0Cu, board->Get(BOARD_DEV_PORT, 0x42, 2)) << "the other bits kept";

    // Port 0x61 unreadable: its other bits are not guessed.
    ASSERT_TRUE(board->Fault(BOARD_DEV_PORT, 0x61, board::Fault::Refuse));
    // The timer is programmed before port 0x61 is read, so its three writes are in the log
    // although the call fails. Neither call writes 0x61 after its refused read.
    EXPECT_FALSE(lib->StartBeep(4, 23));
    EXPECT_FALSE(lib->StopBeep());
    raw.clear();
    for (const BoardLogEntry& e : board->TakeLog()) raw.push_back(TraceLine(e));
    EXPECT_EQ(Joined({"P 43=B6", "P 42=17", "P 42=04", "P 61? !", "P 61? !"}), Joined(raw));
    board->ClearFaults();

    board->available = false;  // no hardware I/O library
    long before = board->Requests();
    EXPECT_FALSE(lib->StartBeep(4, 23));
    EXPECT_FALSE(lib->StopBeep());
    // The request count stands still, so with no I/O library both calls give up before they ask
    // the board for anything.
    EXPECT_EQ(before, board->Requests());
}

// ---- what the alarm job watches ----

// Every sensor with a chip input on both chips, alone with its alarm on,
// against its chip not answering: the pass sees the failed read as the chip
// reports it (0 V, 0 rpm, 0 degrees; 2.55 V on the controller's inputs above
// 2.55 V) and keeps a sensor out of range at its last reading out while the
// reads fail. The records keep showing what they showed.
class AlarmOnFailedReads : public Models {
protected:
    // counts is indexed by the number of the SensorKind: voltages, fans, temperatures. board
    // serves both as the simulated model and as the published type.
    struct Chip {
        uint32_t board;
        int32_t modelId;
        int counts[3];
    };
    enum Scenario {
        kInRangeThenFailing,   // limits around the reading, above 0
        kOutOfRangeThenFailing,  // the reading above the high limit, 0 in range
        kAlarmOff,             // as the first, alarm switched off
    };

    // Raw chip values: a steady reading, and one back in range of the second scenario.
    void Pin(bool superIo, SensorKind kind, int i, bool back) {
        if (superIo) {
            static const uint8_t kHigh[5] = {0x18, 0x19, 0x1A, 0x81, 0x83};
            static const uint8_t kLow[5] = {0x0D, 0x0E, 0x0F, 0x80, 0x82};
            if (kind == SensorKind::Voltage) PinMonitor(uint8_t(0x20 + i), back ? 25 : 100);  // 0.4 V, 1.6 V
            if (kind == SensorKind::Fan) {
                PinMonitor(kHigh[i], back ? 0x10 : 0x01);  // 164 rpm, 2636 rpm
                PinMonitor(kLow[i], 0x00);
            }
            if (kind == SensorKind::Temperature) PinMonitor(uint8_t(0x29 + i), back ? 20 : 40);
        } else {
            if (kind == SensorKind::Voltage) PinEc(0xC30 + i, back ? 0 : 120);
            if (kind == SensorKind::Fan) {
                PinEc(0xC50 + 2 * i, back ? 0x01 : 0x0A);  // 256 rpm, 2700 rpm
                PinEc(0xC51 + 2 * i, back ? 0x00 : 0x8C);
            }
            if (kind == SensorKind::Temperature) PinEc(0xC20 + 2 * i, back ? 20 : 40);
        }
    }
    // On the IT8720F the sensors share port 0x295, so all of them fail together. That does no
    // harm, because only the sensor under test has its alarm on. The controller can fail at a
    // single address, for a fan that of the high byte.
    void FailReads(bool superIo, SensorKind kind, int i) {
        if (superIo) {
            ASSERT_TRUE(board->Fault(BOARD_DEV_PORT, 0x295, board::Fault::Refuse));
            return;
        }
        uint32_t address = kind == SensorKind::Voltage ? 0xC30 + i : kind == SensorKind::Fan ? 0xC50 + 2 * i : 0xC20 + 2 * i;
        ASSERT_TRUE(board->Fault(BOARD_DEV_EC, address, board::Fault::Refuse));
    }
};

TEST_F(AlarmOnFailedReads, EverySensorOfBothChips) {
    const Chip chips[] = {{1, HWM_MODEL_IT8720F, {9, 5, 3}}, {4, HWM_MODEL_IT8512E_EC, {7, 4, 3}}};
    for (const Chip& chip : chips) {
        bool superIo = chip.modelId == HWM_MODEL_IT8720F;
        for (SensorKind kind : {SensorKind::Voltage, SensorKind::Fan, SensorKind::Temperature}) {
            int k = static_cast<int>(kind);
            for (int i = 0; i < chip.counts[k]; ++i) {
                for (Scenario scenario : {kInRangeThenFailing, kOutOfRangeThenFailing, kAlarmOff}) {
                    SCOPED_TRACE(testing::Message() << "board " << chip.board << " kind " << k << " sensor " << i
                                                    << " scenario " << scenario);
                    TearDown();
                    Start(chip.board, chip.board);
                    Records r(chip.modelId, chip.counts[0], chip.counts[1], chip.counts[2]);
                    // Planted before the model starts, so the first poll already sees the steady
                    // reading and no power-on value enters the history.
                    Pin(superIo, kind, i, false);
                    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
                    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));

                    // The watched record, its reading and the value a failed read shows.
                    HwmSensorHead* head = nullptr;
                    double reading = 0, shownWhenFailed = 0;
                    // The three record types hold their value and limits as float or as int32_t.
                    // These wrappers let the rest of the test work in double for all of them. They
                    // refer to elements of r, which lives until the end of the scenario.
                    std::function<double()> shown;
                    std::function<void(double, double)> limits;
                    if (kind == SensorKind::Voltage) {
                        VoltageSensor& v = r.volts[i];
                        head = &v.head;
                        shown = [&v] { return v.value; };
                        limits = [&v](double lo, double hi) { v.lowLimit = float(lo), v.highLimit = float(hi); };
                        shownWhenFailed = superIo ? 0.0 : EcVolts(i, 0);
                    } else if (kind == SensorKind::Fan) {
                        FanSensor& f = r.fans[i];
                        head = &f.head;
                        shown = [&f] { return f.speed; };
                        limits = [&f](double lo, double hi) { f.lowLimit = int32_t(lo), f.highLimit = int32_t(hi); };
                    } else {
                        TempSensor& t = r.temps[i];
                        head = &t.head;
                        shown = [&t] { return t.temperature; };
                        limits = [&t](double lo, double hi) { t.lowLimit = int32_t(lo), t.highLimit = int32_t(hi); };
                        shownWhenFailed = -1;  // no reading
                    }
                    reading = shown();
                    ASSERT_GT(reading, 0.5);
                    head->present = 1;
                    head->alarmOn = scenario == kAlarmOff ? 0 : 1;
                    bool temperature = kind == SensorKind::Temperature;
                    // A reading of 3.75 V on the controller's input 5 shows the idea. The first
                    // scenario gives 3.375 to 4.125, so the failed value 2.55 is out of range. The
                    // second gives -1 to 3.375, so 3.75 is out but 2.55 is in, and only the memory
                    // of the last reading can keep the alarm.
                    if (scenario == kOutOfRangeThenFailing)
                        temperature ? limits(-10, 30) : limits(kind == SensorKind::Fan ? 0 : -1, 0.9 * reading);
                    else
                        temperature ? limits(30, 50) : limits(0.9 * reading, 1.1 * reading);

                    // One object serves the whole scenario, because it remembers between passes
                    // that a sensor was out of range when its reads began to fail. A new one per
                    // pass would lose that.
                    AlarmCheck check;
                    auto pass = [&] { return check.Pass(r.info, *lib->Model(), {}); };
                    AlarmCheck::Result before = scenario == kOutOfRangeThenFailing ? AlarmCheck::kOutOfRange
                                                                                    : AlarmCheck::kInRange;
                    EXPECT_EQ(before, pass());

                    // An ASSERT inside FailReads leaves only that function. The wrapper makes its
                    // failure end the test too, which would otherwise go on with no fault set.
                    ASSERT_NO_FATAL_FAILURE(FailReads(superIo, kind, i));
                    for (int poll = 0; poll < 3; ++poll) {
                        ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
                        EXPECT_NEAR(shownWhenFailed, shown(), 1e-5) << "shown as before";
                        EXPECT_EQ(scenario == kAlarmOff ? AlarmCheck::kInRange : AlarmCheck::kOutOfRange, pass());
                    }

                    // Answering again, with the reading in range: quiet, and a
                    // later failure weighs only its own value.
                    board->ClearFaults();
                    if (scenario == kOutOfRangeThenFailing) Pin(superIo, kind, i, true);
                    // The pass runs before the poll, so the first round still sees the records of
                    // the failed reads. Smoothing may need several polls to bring the value into
                    // range, and 20 bounds the wait.
                    for (int poll = 0; poll < 20 && pass() != AlarmCheck::kInRange; ++poll) lib->GetHWMInfo(&r.info);
                    EXPECT_EQ(AlarmCheck::kInRange, pass());
                    // The last good reading is now in range, so nothing is held over from before.
                    // The same failure that kept the alarm on earlier must stay quiet here.
                    if (scenario == kOutOfRangeThenFailing) {
                        ASSERT_NO_FATAL_FAILURE(FailReads(superIo, kind, i));
                        ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
                        EXPECT_EQ(AlarmCheck::kInRange, pass()) << "a failed read in range of these limits";
                    }
                }
            }
        }
    }
}

TEST_F(Models, AnInputTheChipLacksIsComparedAsItReads) {
    Start(1, 1);
    Records r(HWM_MODEL_IT8720F, 10, 6, 4);
    ASSERT_EQ(1, lib->InitHWMModel(&r.info, 0x2E, 0x58, 0x20));
    ASSERT_EQ(1, lib->GetHWMInfo(&r.info));
    TempSensor& t = r.temps[3];
    EXPECT_EQ(-1, t.temperature);
    // An absent input is not a failed read, so the shown -1 itself is compared. A failed
    // temperature would be weighed as 0 degrees, which the first limits, 0 to 80, would accept.
    EXPECT_FALSE(lib->Model()->ReadFailed(SensorKind::Temperature, 3));
    t.head.present = t.head.alarmOn = 1;
    t.lowLimit = 0;
    t.highLimit = 80;
    AlarmCheck check;
    EXPECT_EQ(AlarmCheck::kOutOfRange, check.Pass(r.info, *lib->Model(), {})) << "-1 lies below 0";
    t.lowLimit = -5;
    EXPECT_EQ(AlarmCheck::kInRange, check.Pass(r.info, *lib->Model(), {}));
}


TEST(AlarmRange, RecordsInAndOutOfRange) {
    auto volt = [](int present, int alarm, float value, float low, float high) {
        VoltageSensor v = {};
        v.head.present = present;
        v.head.alarmOn = alarm;
        v.value = value;
        v.lowLimit = low;
        v.highLimit = high;
        return v;
    };
    auto temp = [](int alarm, int32_t value, int32_t low, int32_t high) {
        TempSensor t = {};
        t.head.present = 1;
        t.head.alarmOn = alarm;
        t.temperature = value;
        t.lowLimit = low;
        t.highLimit = high;
        return t;
    };
    struct VCase {
        VoltageSensor v;
        bool out;
    } vcases[] = {
        {volt(1, 1, 12.5f, 11.4f, 12.6f), false}, {volt(1, 1, 12.7f, 11.4f, 12.6f), true},
        {volt(1, 1, 12.6f, 11.4f, 12.6f), false},  // equal to a limit: in range
        {volt(1, 1, 11.3f, 11.4f, 12.6f), true},  {volt(1, 0, 20.0f, 11.4f, 12.6f), false},
        {volt(0, 1, 20.0f, 11.4f, 12.6f), false},
    };
    for (const VCase& c : vcases) EXPECT_EQ(c.out, OutOfRange(c.v)) << c.v.value;
    struct TCase {
        TempSensor t;
        bool out;
    } tcases[] = {{temp(1, 30, -10, 70), false}, {temp(1, -15, -10, 70), true}, {temp(1, -10, -10, 70), false},
                  {temp(1, 71, -10, 70), true},  {temp(0, 90, -10, 70), false}};
    for (const TCase& c : tcases) EXPECT_EQ(c.out, OutOfRange(c.t)) << c.t.temperature;
    // The speed stays at 0 from the empty initializer, below the low limit of 1000. The limit
    // itself still counts as in range.
    FanSensor f = {};
    f.head.present = f.head.alarmOn = 1;
    f.lowLimit = 1000;
    f.highLimit = 9000;
    EXPECT_TRUE(OutOfRange(f)) << "a stopped fan";
    f.speed = 1000;
    EXPECT_FALSE(OutOfRange(f));
}

// ---- the job class ----

// Runs until told to stop, then takes a while to finish.
class SlowJob : public CThreadJob {
public:
    volatile LONG finished = 0;
    UINT Run() override {
        while (!StopRequested()) Pause();
        // The delay makes a StopJob that merely signals the worker visible: it would return while
        // finished is still 0.
        Sleep(300);
        InterlockedExchange(&finished, 1);
        // The return value of Run is what StopJob hands back, so 7 proves that the result came
        // from this worker.
        return 7;
    }
};

class QuickJob : public CThreadJob {
public:
    UINT Run() override { return 0; }
};

TEST(ThreadJob, StopWaitsForItsOwnWorkerWhateverOtherEventsExist) {
    // Another process's event of the name the jobs once used, already set.
    HANDLE foreign = CreateEventW(nullptr, TRUE, TRUE, L"HaldenPanelThreadJob1");
    // The foreign event is already signalled. A job that opened it by name would see a stop
    // request at once and end early, so both jobs must still be running and must stop
    // independently.
    SlowJob a, b;
    ASSERT_TRUE(a.StartJob(nullptr, 0, 0, 50, L"a"));
    ASSERT_TRUE(b.StartJob(nullptr, 0, 0, 50, L"b"));
    EXPECT_TRUE(a.IsRunning());
    EXPECT_EQ(1, a.StartCount());
    EXPECT_FALSE(a.StartJob(nullptr, 0, 0, 50, nullptr)) << "one worker at a time";
    EXPECT_EQ(7u, a.StopJob());
    EXPECT_EQ(1, a.finished) << "StopJob returned before the worker ended";
    EXPECT_FALSE(a.IsRunning());
    EXPECT_EQ(0, a.StartCount());
    EXPECT_EQ(0, b.finished) << "the other job goes on";
    EXPECT_EQ(7u, b.StopJob());
    EXPECT_EQ(1, b.finished);
    CloseHandle(foreign);
}

TEST(ThreadJob, StopAfterTheWorkerEndedByItself) {
    QuickJob job;
    ASSERT_TRUE(job.StartJob(nullptr, 1, 2, 500, nullptr));
    Sleep(100);
    EXPECT_TRUE(job.IsRunning()) << "until stopped, the thread object stays";
    // Ending by itself does not free the job: the first StopJob collects the finished worker and
    // its result. The second finds none, and its 0 then means no worker and not a result.
    EXPECT_EQ(0u, job.StopJob());
    EXPECT_EQ(0u, job.StopJob()) << "no worker: 0";
    job.SetAbort(1);
    EXPECT_EQ(1, job.GetAbort());
}

// ---- where the library finds KvIoDll ----

TEST(ProgramPath, ToolAndPanelFolders) {
    // path may be a bare path or a whole command line with quotes and arguments. The tool folder
    // is what precedes the last backslash before the program name, the panel folder its parent.
    // Without a backslash nothing is found, while a program in the root is found with both folders
    // empty.
    struct Case {
        const wchar_t* path;
        bool found;
        const wchar_t* tool;
        const wchar_t* panel;
    } cases[] = {
        {L"C:\\Program Files\\Korvane\\HaldenPanel2\\KCHHWM\\kchhwm.exe", true,
         L"C:\\Program Files\\Korvane\\HaldenPanel2\\KCHHWM", L"C:\\Program Files\\Korvane\\HaldenPanel2"},
        {L"\"D:\\HP\\KCHHWM\\kchhwm.exe\" -c3f07b62,246913,12,", true, L"D:\\HP\\KCHHWM", L"D:\\HP"},
        {L"C:\\HP\\KCHHWM\\KCHHWM.EXE", false, L"", L""},  // the name is matched exactly
        {L"C:\\tests\\hwmlib_probe.exe", false, L"", L""},
        {L"kchhwm.exe", false, L"", L""},
        {L"\\kchhwm.exe", true, L"", L""},
    };
    for (const Case& c : cases) {
        ProgramFolders f = SplitProgramPath(c.path);
        EXPECT_EQ(c.found, f.found) << c.path;
        EXPECT_EQ(std::wstring(c.tool), f.toolFolder) << c.path;
        EXPECT_EQ(std::wstring(c.panel), f.panelFolder) << c.path;
    }
}

// ---- the port lock ----

TEST(PortLock, GoesAheadAtOnceWithoutBothMutexes) {
    // Only one of the two mutexes exists, and the lock must then not wait. The 200 rounds make a
    // leak plain: one handle left open per call would raise the count by 200.
    HANDLE overclocking = CreateMutexW(nullptr, FALSE, L"KR_OVERCLOCKING");
    ASSERT_NE(nullptr, overclocking);
    DWORD before = 0, after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &before);
    int calls = 0;
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(WithPortLock([&]() -> BOOL { return ++calls > 0; }));
    GetProcessHandleCount(GetCurrentProcess(), &after);
    EXPECT_EQ(200, calls);
    EXPECT_EQ(before, after) << "no mutex handle left open";
    CloseHandle(overclocking);
}

// Taken by a wait: CreateMutex's initial ownership is ignored when another
// program of the session has the mutex open already.
bool Take(HANDLE mutex) {
    DWORD r = WaitForSingleObject(mutex, 30000);
    // An abandoned mutex counts as taken, since Windows gives the waiting thread ownership in that
    // case too.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

TEST(PortLock, WaitsForBothMutexesHeldElsewhere) {
    HANDLE ocdeck = CreateMutexW(nullptr, FALSE, L"KR_OCDECK");
    HANDLE overclocking = CreateMutexW(nullptr, FALSE, L"KR_OVERCLOCKING");
    ASSERT_NE(nullptr, ocdeck);
    ASSERT_NE(nullptr, overclocking);
    ASSERT_TRUE(Take(ocdeck));
    ASSERT_TRUE(Take(overclocking));
    struct Shared {
        volatile LONG released = 0;
        volatile LONG accessedWhileHeld = 0;
        volatile LONG accessed = 0;
    } s;
    // A separate thread is needed because a Windows mutex can be taken again by the thread that
    // owns it. On this thread the lock would pass at once and prove nothing.
    std::thread worker([&]() {
        WithPortLock([&]() -> BOOL {
            if (!s.released) InterlockedExchange(&s.accessedWhileHeld, 1);
            // Both are held by this thread now: another taker must wait.
            HANDLE o = OpenMutexW(SYNCHRONIZE, FALSE, L"KR_OVERCLOCKING");
            InterlockedExchange(&s.accessed, 1);
            CloseHandle(o);
            return TRUE;
        });
    });
    Sleep(200);
    EXPECT_EQ(0, s.accessed) << "still waiting while both are held";
    // The flag must be set before the mutexes are let go. Otherwise the worker could enter between
    // the release and the flag and be recorded as having entered while they were held.
    InterlockedExchange(&s.released, 1);
    ReleaseMutex(overclocking);
    ReleaseMutex(ocdeck);
    worker.join();
    EXPECT_EQ(1, s.accessed);
    EXPECT_EQ(0, s.accessedWhileHeld);
    // Both released again by the lock (a lock that kept one would leave it
    // abandoned by its ended thread). Another program's port access may
    // hold them for a moment.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ocdeck, 30000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(overclocking, 30000));
    // The two waits above have taken the mutexes again, so they must be released once more before
    // their handles are closed.
    ReleaseMutex(overclocking);
    ReleaseMutex(ocdeck);
    CloseHandle(overclocking);
    CloseHandle(ocdeck);
}

}  // namespace
