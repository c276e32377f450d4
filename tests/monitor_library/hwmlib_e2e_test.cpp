// kchhmw.dll as the hardware monitor tool uses it: loaded by name, given a
// host window and the driver handle, with every hardware access going through
// KvIoDll and the stand-in driver to the simulated board. The board's access
// log gives the traces; its speaker tells what the siren sounds.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board_control.h"
#include "test_support/driver.h"
#include "fx/fx.h"
#include "golden_traces.h"
#include "kchhmw_exports.h"
#include "kvio_exports.h"
#include "panel_shared.h"
#include "registry_fixture.h"
#include "test_support/files.h"
#include "test_support/held_mutex.h"
#include "test_support/process.h"
#include "trace_lines.h"

using namespace hwmtest;

namespace {

using test_support::OwnFolder;
using test_support::ThreadsOfThisProcess;

// The driver, installed through KvIoDll as the panel does, for the whole program.
HMODULE g_kvio = nullptr;
HANDLE g_device = nullptr;
HANDLE g_boardMapping = nullptr;
volatile uint32_t* g_boardType = nullptr;

class DriverEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        drvtest::RemoveService();
        ASSERT_EQ("", drvtest::LoadKvIo(&g_kvio, &g_device));
        ASSERT_EQ(BOARD_CONTROL_MAGIC, drvtest::Ping(g_device).magic);
        // What the panel publishes: the board type.
        g_boardMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, HP_MAP_BOARD_TYPE);
        ASSERT_NE(nullptr, g_boardMapping);
        g_boardType = static_cast<volatile uint32_t*>(MapViewOfFile(g_boardMapping, FILE_MAP_WRITE, 0, 0, 4));
        ASSERT_NE(nullptr, g_boardType);
    }
    void TearDown() override {
        if (g_boardType) UnmapViewOfFile(const_cast<uint32_t*>(g_boardType));
        if (g_boardMapping) CloseHandle(g_boardMapping);
        if (g_kvio) drvtest::UnloadKvIo(g_kvio);
        DeleteDescription();
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

// The tool's records for one chip.
struct Records {
    ChipInfo chip = {};
    VoltageSensor volts[9] = {};
    FanSensor fans[5] = {};
    TempSensor temps[3] = {};
    HwmInfo info = {};

    explicit Records(int32_t modelId, int voltages = 9, int fanCount = 5, int tempCount = 3) {
        chip.modelId = modelId;
        chip.indexPort = 0x295;
        chip.dataPort = 0x296;
        info = {1, &chip, voltages, volts, fanCount, fans, tempCount, temps};
    }
};

// One load of kchhmw.dll with the tool's calls looked up by name.
class Library {
public:
    Library() { Reload(); }
    ~Library() { Unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool Loaded() const { return module_ != nullptr; }
    void Unload() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    // A fresh load: the library's state starts anew.
    void Reload() {
        Unload();
        module_ = LoadLibraryW((OwnFolder() + L"\\" + KCHHMW_DLL_NAME).c_str());
    }
    template <typename T>
    T Fn(const char* name) const {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    int InitialHWM(CWnd* host, HANDLE device) const { return Fn<PFN_InitialHWM>("InitialHWM")(host, device); }
    int InitHWMModel(HwmInfo* info, int cfg = 0x2E, int vid = 0x58, int did = 0x20) const {
        return Fn<PFN_InitHWMModel>("InitHWMModel")(info, cfg, vid, did);
    }
    int GetHWMInfo(HwmInfo* info) const { return Fn<PFN_GetHWMInfo>("GetHWMInfo")(info); }
    void FreeHWMModel() const { Fn<PFN_FreeHWMModel>("FreeHWMModel")(); }
    int Int(const char* name, int index) const { return Fn<PFN_GetIntValue>(name)(index); }
    int Set(const char* name, int index, int value) const { return Fn<PFN_SetIntValue>(name)(index, value); }
    float Float(const char* name, int index) const { return Fn<PFN_GetVolLimit>(name)(index); }
    int SetFloat(const char* name, int index, float value) const { return Fn<PFN_SetVolLimit>(name)(index, value); }

private:
    HMODULE module_ = nullptr;
};

class MonitorLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"kchhwm stand-in", WS_POPUP, 0, 0, 60, 60, nullptr, nullptr));
    }
    void TearDown() override {
        lib.Unload();
        drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
        if (host.m_hWnd) host.DestroyWindow();
    }
    // Builds the board model afresh and publishes a board type.
    void Board(uint32_t model, uint32_t published) {
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_SELECT, 0, 0, 0, model).ok);
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_FREEZE).ok);
        *g_boardType = published;
    }
    void Open() {
        ASSERT_TRUE(lib.Loaded());
        ASSERT_EQ(1, lib.InitialHWM(&host, g_device));
    }
    bool Set(uint32_t kind, uint32_t address, uint32_t reg, uint32_t value) {
        return drvtest::RegSet(g_device, kind, address, reg, value);
    }
    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) { return drvtest::RegGet(g_device, kind, address, reg); }
    Lines Trace() { return TraceLines(drvtest::ReadLog(g_device, true)); }
    void ClearLog() { drvtest::BoardOp(g_device, BOARD_OP_LOG_CLEAR); }
    void Fault(uint32_t kind, uint32_t address, uint32_t fault) {
        ASSERT_TRUE(drvtest::BoardOp(g_device, BOARD_OP_FAULT_SET, kind, address, 0, fault).ok);
    }

    CWnd host;
    Library lib;
};

// ---- golden traces through KvIoDll and the driver ----

TEST_F(MonitorLibrary, It8720fStartOnEachBoardType) {
    struct Case {
        uint32_t model, type;  // the board model, and the type the panel publishes for it
    } cases[] = {{1, 1}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        uint32_t type = c.type;
        SCOPED_TRACE(c.model);
        Board(c.model, type);
        lib.Reload();
        Open();
        Records r(HWM_MODEL_IT8720F);
        ClearLog();
        EXPECT_EQ(1, lib.InitHWMModel(&r.info));
        EXPECT_EQ(Joined(It8720fStartTrace(int(type))), Joined(Trace()));
        EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x2E, 0xFF00)) << "configuration mode left";
        lib.FreeHWMModel();
    }
}

TEST_F(MonitorLibrary, It8720fWrongIdentities) {
    Board(2, 2);
    Open();
    Records r(HWM_MODEL_IT8720F);
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x5B, 0x13));
    ClearLog();
    EXPECT_EQ(0, lib.InitHWMModel(&r.info));
    EXPECT_EQ(Joined(WrongVendorTrace()), Joined(Trace()));
    lib.FreeHWMModel();
    EXPECT_EQ("", Joined(Trace()));

    Board(2, 2);
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x2E, 0x20, 0x86));
    ClearLog();
    EXPECT_EQ(0, lib.InitHWMModel(&r.info));
    EXPECT_EQ(Joined(WrongChipTrace()), Joined(Trace()));
    EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x2E, 0xFF00));
    lib.FreeHWMModel();
    EXPECT_EQ("", Joined(Trace()));
}

// The detection's configuration sequence, from its first key byte to its
// exit, is one under the sequence lock that the overclocking tool takes
// too. While another holds the lock the detection waits and touches no
// configuration port; a holder that ended without letting go leaves it to
// the next; one that never lets go fails the detection after the bounded
// wait, without a byte of the sequence sent.
TEST_F(MonitorLibrary, It8720fDetectionTakesTheSequenceLock) {
    const Lines vendor = {"I 295 58?", "I 295 5B?"};
    struct Case {
        const char* name;
        DWORD releaseMs;  // released this long after the detection stands at the lock; 0: not meanwhile
        bool abandoned;   // the holding thread ends without releasing it
        int result;
    } cases[] = {
        {"released while the detection waits", 500, false, 1},
        {"left by a holder that ended", 0, true, 1},
        {"never released", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board(1, 1);
        lib.Reload();
        Open();
        Records r(HWM_MODEL_IT8720F);
        test_support::HeldMutex held(HP_MUTEX_SIO_CONFIG);
        ASSERT_TRUE(held.Held());
        if (c.abandoned) held.Abandon();
        ClearLog();
        Lines whileHeld;
        std::thread releaser;
        if (c.releaseMs) {
            releaser = std::thread([&] {
                // Once the detection has read the vendor, it stands at the lock.
                auto more = [&] {
                    Lines l = Trace();
                    whileHeld.insert(whileHeld.end(), l.begin(), l.end());
                };
                test_support::WaitFor([&] { return more(), whileHeld.size() >= vendor.size(); }, 30000, false);
                Sleep(c.releaseMs);
                more();
                held.Release();
            });
        }
        EXPECT_EQ(c.result, lib.InitHWMModel(&r.info));
        if (releaser.joinable()) releaser.join();
        held.Release();
        Lines trace = Trace();
        if (c.releaseMs) {
            EXPECT_EQ(Joined(vendor), Joined(whileHeld)) << "the vendor read, then the wait";
            trace.insert(trace.begin(), whileHeld.begin(), whileHeld.end());
        }
        EXPECT_EQ(Joined(c.result ? It8720fStartTrace(1) : vendor), Joined(trace));
        EXPECT_EQ(0u, Get(BOARD_DEV_PORT, 0x2E, 0xFF00)) << "not left in configuration mode";
        lib.FreeHWMModel();
    }
}

TEST_F(MonitorLibrary, It8720fFanSettingsAndRelease) {
    Board(1, 1);
    Open();
    for (BYTE reg : {0x13, 0x14, 0x15, 0x16, 0x17, 0x60, 0x68, 0x70, 0x61, 0x69, 0x71, 0x62, 0x6A, 0x72, 0x63, 0x6B,
                     0x73, 0x64, 0x6C, 0x74, 0x65, 0x6D, 0x75, 0x0B})
        ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, reg, SavedValue(reg)));
    Records r(HWM_MODEL_IT8720F);
    ASSERT_EQ(1, lib.InitHWMModel(&r.info));
    ClearLog();
    EXPECT_EQ(1, lib.Set("SetSmartFanMode", 1, 2));
    EXPECT_EQ(1, lib.Set("SetSmartFanPWM", 1, 50));
    EXPECT_EQ(1, lib.Set("SetSmartFanMode", 2, 1));
    EXPECT_EQ(Joined(FanSettingsTrace()), Joined(Trace()));
    EXPECT_EQ(0x3Fu, Get(BOARD_DEV_PORT, 0x295, 0x16));
    lib.FreeHWMModel();
    EXPECT_EQ(Joined(RestoreTrace()), Joined(Trace()));
    EXPECT_EQ(0x81u, Get(BOARD_DEV_PORT, 0x295, 0x16));
    EXPECT_EQ(0x33u, Get(BOARD_DEV_PORT, 0x295, 0x17));
}

TEST_F(MonitorLibrary, EcModesAndDutiesWithAFailingAddress) {
    Board(4, 4);
    Open();
    Records r(HWM_MODEL_IT8512E_EC, 7, 4, 3);
    ClearLog();
    ASSERT_EQ(1, lib.InitHWMModel(&r.info, 0, 0, 0));
    EXPECT_EQ("E C10?\n", Joined(Trace()));
    ASSERT_TRUE(Set(BOARD_DEV_EC, 0xC10, 0, 0x00));

    EXPECT_EQ(1, lib.Set("SetSmartFanMode", 1, 2));
    EXPECT_EQ(1, lib.Set("SetSmartFanPWM", 1, 40));
    EXPECT_EQ(Joined({"E C10?", "E C10=08", "E C12=66"}), Joined(Trace()));
    EXPECT_EQ(2, lib.Int("GetSmartFanMode", 1));
    EXPECT_EQ(40, lib.Int("GetSmartFanPWM", 1));
    // A duty cycle that cannot be read leaves no old percent behind.
    Fault(BOARD_DEV_EC, 0xC12, BOARD_FAULT_REFUSE);
    EXPECT_EQ(2, lib.Int("GetSmartFanMode", 1));
    EXPECT_EQ(0, lib.Int("GetSmartFanPWM", 1));
    drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
    ClearLog();

    Fault(BOARD_DEV_EC, 0xC13, BOARD_FAULT_REFUSE);
    EXPECT_EQ(0, lib.Set("SetSmartFanPWM", 2, 60));
    EXPECT_EQ(1, lib.Set("SetSmartFanPWM", 3, 60));
    EXPECT_EQ(Joined({"E C13=99 !", "E C14=99"}), Joined(Trace()));
    Fault(BOARD_DEV_EC, 0xC10, BOARD_FAULT_REFUSE);
    EXPECT_EQ(0, lib.Set("SetSmartFanMode", 0, 1));
    EXPECT_EQ(Joined({"E C10? !"}), Joined(Trace())) << "no write after a failed read";
    EXPECT_EQ(0x08u, Get(BOARD_DEV_EC, 0xC10, 0));
    lib.FreeHWMModel();
    EXPECT_EQ("", Joined(Trace()));
}

// ---- readings through the driver ----

TEST_F(MonitorLibrary, ReadingsAndADeadDriver) {
    Board(2, 2);
    Open();
    Records r(HWM_MODEL_IT8720F);
    r.volts[4].r1 = 30;
    r.volts[4].r2 = 10;
    ASSERT_EQ(1, lib.InitHWMModel(&r.info));
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x24, 187));
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x18, 0x02));
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x0D, 0x00));
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x2A, 0xF6));
    ASSERT_EQ(1, lib.GetHWMInfo(&r.info));
    EXPECT_FLOAT_EQ(11.968f, r.volts[4].value);
    EXPECT_EQ(1318, r.fans[0].speed);
    EXPECT_EQ(-10, r.temps[1].temperature);
    EXPECT_EQ(0, r.fans[3].speed) << "no fan";
    for (int i : {0, 2, 3}) EXPECT_GT(r.volts[i].value, 0.5f) << i;

    // The driver refuses everything at the monitor's ports.
    Fault(BOARD_DEV_PORT, 0x295, BOARD_FAULT_REFUSE);
    ASSERT_EQ(1, lib.GetHWMInfo(&r.info));
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(0.0f, r.volts[i].value) << "input " << i << " reads 0 V";
    EXPECT_EQ(0, r.fans[0].speed) << "not 17763 rpm";
    EXPECT_EQ(-1, r.temps[1].temperature);
    drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR);
    ASSERT_EQ(1, lib.GetHWMInfo(&r.info));
    EXPECT_FLOAT_EQ(11.968f, r.volts[4].value) << "the failures never entered the history";
    EXPECT_EQ(1318, r.fans[0].speed);
    lib.FreeHWMModel();
}

// ---- the guard of every export ----

// Expected answers of the exports for one state.
struct Answers {
    float volLimit, r;
    int fanLimit, tempLimit, other;
};

// The exports and what each answers: guard (unknown model id), none (no
// model), and with the model over the registry description below.
struct ExportCase {
    const char* name;
    std::function<double(const Library&)> call;
    double guard, none, model;
};

std::vector<ExportCase> ExportCases() {
    auto f = [](const char* n) { return [n](const Library& l) -> double { return l.Float(n, 0); }; };
    auto i = [](const char* n) { return [n](const Library& l) -> double { return l.Int(n, 0); }; };
    auto si = [](const char* n, int v) { return [n, v](const Library& l) -> double { return l.Set(n, 0, v); }; };
    auto sf = [](const char* n, float v) { return [n, v](const Library& l) -> double { return l.SetFloat(n, 0, v); }; };
    return {
        {"GetVolHighLimit", f("GetVolHighLimit"), -1.0, 0.0, 1.30},
        {"GetVolLowLimit", f("GetVolLowLimit"), -1.0, 0.0, 1.10},
        {"SetVolHighLimit", sf("SetVolHighLimit", 1.30f), 0, 0, 1},
        {"SetVolLowLimit", sf("SetVolLowLimit", 1.10f), 0, 0, 1},
        {"GetVolAlarmState", i("GetVolAlarmState"), 0, 0, 1},
        {"SetVolAlarmState", si("SetVolAlarmState", 1), 0, 0, 1},
        {"GetR1", f("GetR1"), 0.0, 0.0, 30.0},
        {"GetR2", f("GetR2"), 0.0, 0.0, 10.0},
        {"GetFanHighLimit", i("GetFanHighLimit"), -1, 0, 9000},
        {"GetFanLowLimit", i("GetFanLowLimit"), -1, 0, 800},
        {"SetFanHighLimit", si("SetFanHighLimit", 9000), 0, 0, 1},
        {"SetFanLowLimit", si("SetFanLowLimit", 800), 0, 0, 1},
        {"GetFanAlarmState", i("GetFanAlarmState"), 0, 0, 1},
        {"SetFanAlarmState", si("SetFanAlarmState", 1), 0, 0, 1},
        {"GetTempHighLimit", i("GetTempHighLimit"), -1, 0, 70},
        {"GetTempLowLimit", i("GetTempLowLimit"), -1, 0, -10},
        {"SetTempHighLimit", si("SetTempHighLimit", 70), 0, 0, 1},
        {"SetTempLowLimit", si("SetTempLowLimit", -10), 0, 0, 1},
        {"GetTempAlarmState", i("GetTempAlarmState"), 0, 0, 1},
        {"SetTempAlarmState", si("SetTempAlarmState", 1), 0, 0, 1},
        {"GetSmartFanMode", i("GetSmartFanMode"), 0, 0, -2},  // -2: the chip model's answer, checked apart
        {"SetSmartFanMode", si("SetSmartFanMode", 0), 0, 0, 1},
        {"GetSmartFanPWM", i("GetSmartFanPWM"), 0, 0, -2},
        {"SetSmartFanPWM", si("SetSmartFanPWM", 30), 0, 0, 1},
    };
}

void WriteDescription() {
    DeleteDescription();
    SetText(L"kchhwm", L"HWM_COUNT", L"1");
    SensorSpec v[1] = {{L"Vcore", L"1.10", L"1.30", L"1"}};
    WriteKind(0, L"Voltage", L"VIN", 0, v, 1);
    SetText(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", L"VIN_0_R1", L"30");
    SetText(L"kchhwm\\HWM_0\\Voltage\\Resister_ratio", L"VIN_0_R2", L"10");
    SensorSpec fan[1] = {{L"CPU Fan", L"800", L"9000", L"1"}};
    WriteKind(0, L"Fan", L"FAN", 0, fan, 1);
    SensorSpec t[1] = {{L"CPU", L"-10", L"70", L"1"}};
    WriteKind(0, L"Temperature", L"TEMP", 0, t, 1);
}

void ExpectAnswers(const Library& lib, const char* state, double ExportCase::*which) {
    for (const ExportCase& c : ExportCases()) {
        double want = c.*which;
        if (want == -2) continue;
        EXPECT_NEAR(want, c.call(lib), 1e-5) << c.name << " " << state;
    }
}

TEST_F(MonitorLibrary, GuardOfEveryExport) {
    WriteDescription();
    struct Id {
        int32_t modelId;
        uint32_t board;
        int started;
    } ids[] = {{0, 2, 0}, {1, 2, 1}, {2, 4, 1}, {3, 2, 0}};
    for (const Id& id : ids) {
        SCOPED_TRACE(id.modelId);
        Board(id.board, id.board);
        lib.Reload();
        Open();
        Records r(id.modelId, 1, 1, 1);
        // Before InitHWMModel no chip is known: every export answers as for an unknown model.
        ExpectAnswers(lib, "before", &ExportCase::guard);
        EXPECT_EQ(0, lib.GetHWMInfo(&r.info));

        EXPECT_EQ(id.started, lib.InitHWMModel(&r.info));
        bool known = id.modelId == 1 || id.modelId == 2;
        ExpectAnswers(lib, "after", known ? &ExportCase::model : &ExportCase::guard);
        EXPECT_EQ(known ? 1 : 0, lib.GetHWMInfo(&r.info));
        if (known) {
            // Set to smart fan, then a duty: the Super I/O tells its mode from the
            // working PWM byte (now a percent), the controller from its mode byte.
            EXPECT_EQ(id.modelId == 1 ? 2 : 0, lib.Int("GetSmartFanMode", 0));
            EXPECT_EQ(30, lib.Int("GetSmartFanPWM", 0)) << "the duty just set";
            EXPECT_EQ(255, lib.Int("GetSmartFanMode", 7)) << "low 8 bits of the model's answer";
        }

        // The records now name a known chip but the model is gone: the null answers.
        r.chip.modelId = 3;
        EXPECT_EQ(0, lib.InitHWMModel(&r.info));
        r.chip.modelId = 1;
        ExpectAnswers(lib, "no model", &ExportCase::none);
        EXPECT_EQ(0, lib.GetHWMInfo(&r.info));
        lib.FreeHWMModel();  // nothing to do
    }
    DeleteDescription();
}

// ---- limits and alarm flags in the registry ----

TEST_F(MonitorLibrary, LimitsAndAlarmFlagsReadBackFromTheRegistry) {
    WriteDescription();
    SetText(L"kchhwm\\HWM_0\\Fan", L"COUNT", L"2");
    SetText(L"kchhwm\\HWM_0\\Fan\\Name", L"FAN_1", L"NONE");
    Board(1, 1);
    Open();
    Records r(HWM_MODEL_IT8720F, 1, 2, 1);
    ASSERT_EQ(1, lib.InitHWMModel(&r.info));

    EXPECT_EQ(1, lib.SetFloat("SetVolLowLimit", 0, 1.19f));
    EXPECT_EQ(L"1.19", GetText(L"kchhwm\\HWM_0\\Voltage\\LowLimit", L"VIN_0"));
    EXPECT_FLOAT_EQ(1.19f, lib.Float("GetVolLowLimit", 0));
    EXPECT_EQ(0, lib.SetFloat("SetVolHighLimit", 0, 20.5f)) << "above 20 V nothing is stored";
    EXPECT_EQ(L"1.30", GetText(L"kchhwm\\HWM_0\\Voltage\\HighLimit", L"VIN_0"));
    EXPECT_EQ(1, lib.SetFloat("SetVolHighLimit", 0, 20.0f));
    EXPECT_EQ(L"20.00", GetText(L"kchhwm\\HWM_0\\Voltage\\HighLimit", L"VIN_0"));

    EXPECT_EQ(1, lib.Set("SetFanHighLimit", 1, 6500)) << "an absent sensor is written";
    EXPECT_EQ(L"6500", GetText(L"kchhwm\\HWM_0\\Fan\\HighLimit", L"FAN_1"));
    EXPECT_EQ(-1, lib.Int("GetFanHighLimit", 1)) << "but reads as absent";
    EXPECT_EQ(0, lib.Set("SetFanHighLimit", 2, 6500)) << "no chip holds fan 2";

    struct Flag {
        const char *set, *get;
        const wchar_t *subkey, *value;
    } flags[] = {
        {"SetVolAlarmState", "GetVolAlarmState", L"kchhwm\\HWM_0\\Voltage\\Alarm", L"VIN_0"},
        {"SetFanAlarmState", "GetFanAlarmState", L"kchhwm\\HWM_0\\Fan\\Alarm", L"FAN_0"},
        {"SetTempAlarmState", "GetTempAlarmState", L"kchhwm\\HWM_0\\Temperature\\Alarm", L"TEMP_0"},
    };
    for (const Flag& f : flags) {
        for (int state : {0, 1}) {
            EXPECT_EQ(1, lib.Set(f.set, 0, state));
            EXPECT_EQ(std::to_wstring(state), GetText(f.subkey, f.value));
            EXPECT_EQ(state, lib.Int(f.get, 0));
        }
    }
    EXPECT_EQ(1, lib.Set("SetTempLowLimit", 0, -15));
    EXPECT_EQ(L"-15", GetText(L"kchhwm\\HWM_0\\Temperature\\LowLimit", L"TEMP_0"));
    EXPECT_EQ(-15, lib.Int("GetTempLowLimit", 0));
    lib.FreeHWMModel();
    DeleteDescription();
}

// ---- the siren ----

class Siren : public MonitorLibrary {
protected:
    // What the speaker sounded since change `from`, silences between the
    // two halves of one tone change left out.
    std::vector<uint32_t> Tones(uint32_t from) {
        std::vector<uint32_t> tones;
        uint32_t total = Get(BOARD_DEV_PORT, 0x42, 4);
        for (uint32_t k = from; k < total; ++k) {
            uint32_t hz = Get(BOARD_DEV_PORT, 0x42, 0x10000 + k);
            if (hz) tones.push_back(hz);
        }
        return tones;
    }
    uint32_t Changes() { return Get(BOARD_DEV_PORT, 0x42, 4); }
    uint32_t Sounding() { return Get(BOARD_DEV_PORT, 0x42, 0); }

    // Plays the tool: polls like its polling thread and pumps its window
    // thread, until done() or about maxMs.
    void Run(Records& r, DWORD maxMs, const std::function<bool()>& done) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < maxMs) {
            lib.GetHWMInfo(&r.info);
            DWORD slice = GetTickCount();
            while (GetTickCount() - slice < 100) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
            if (done && done()) return;
        }
    }

    void Watch(Records& r, bool alarmOn) {
        r.volts[0].head.present = 1;
        r.volts[0].head.alarmOn = alarmOn ? 1 : 0;
        r.volts[0].lowLimit = 11.4f;
        r.volts[0].highLimit = 12.6f;
        r.volts[0].r1 = 30;
        r.volts[0].r2 = 10;
    }
};

TEST_F(Siren, TwoTonesWhileOutOfRangeSilentAfterAndAtRelease) {
    Board(1, 1);
    Open();
    Records r(HWM_MODEL_IT8720F, 1, 0, 0);
    Watch(r, true);
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x20, 195));  // 12.48 V
    int baseline = ThreadsOfThisProcess();
    ASSERT_EQ(1, lib.InitHWMModel(&r.info));
    EXPECT_EQ(baseline + 1, ThreadsOfThisProcess());

    uint32_t quiet = Changes();
    Run(r, 1500, nullptr);
    EXPECT_TRUE(Tones(quiet).empty()) << "in range: silent";

    // 14.72 V: far enough from the average for the smoothing to take it.
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x20, 230));
    uint32_t from = Changes();
    Run(r, 15000, [&] { return Tones(from).size() >= 5; });
    std::vector<uint32_t> tones = Tones(from);
    ASSERT_GE(tones.size(), 5u);
    for (size_t k = 0; k < tones.size(); ++k) EXPECT_EQ(k % 2 ? 2281u : 1140u, tones[k]) << "tone " << k;

    // Back in range (11.52 V; the average follows in two readings). The next
    // quiet pass, within one period, stops the siren: a timer tick already
    // due may still sound once more.
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x20, 180));
    for (int i = 0; i < 10 && r.volts[0].value > 12.6f; ++i) lib.GetHWMInfo(&r.info);
    ASSERT_LE(r.volts[0].value, 12.6f);
    uint32_t back = Changes();
    Run(r, 15000, [&] { return Sounding() == 0; });
    Run(r, 1200, nullptr);
    EXPECT_EQ(0u, Sounding());
    EXPECT_LE(Tones(back).size(), 2u);
    EXPECT_EQ(0x0Cu, Get(BOARD_DEV_PORT, 0x42, 2) & 0x0F) << "gate and data off, other bits kept";

    // Sounding again, then released: silent, no thread, no window.
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x20, 255));
    Run(r, 15000, [&] { return Sounding() != 0; });
    ASSERT_NE(0u, Sounding());
    lib.FreeHWMModel();
    EXPECT_EQ(0u, Sounding());
    EXPECT_EQ(baseline, ThreadsOfThisProcess());
    EXPECT_EQ(nullptr, GetWindow(host.m_hWnd, GW_CHILD));
    uint32_t after = Changes();
    Run(r, 1200, nullptr);
    EXPECT_TRUE(Tones(after).empty());
}

TEST_F(Siren, AlarmFlagOffNeverSounds) {
    Board(2, 2);
    Open();
    Records r(HWM_MODEL_IT8720F, 1, 0, 0);
    Watch(r, false);
    ASSERT_TRUE(Set(BOARD_DEV_PORT, 0x295, 0x20, 230));  // 14.72 V
    ASSERT_EQ(1, lib.InitHWMModel(&r.info));
    uint32_t from = Changes();
    Run(r, 3000, nullptr);
    EXPECT_TRUE(Tones(from).empty());
    EXPECT_GT(r.volts[0].value, 12.6f) << "the value is out of range all the same";
    lib.FreeHWMModel();
}

// The chip stops answering while the tool watches it, on the Super I/O (its
// monitor's ports refused) and on the embedded controller (the watched
// addresses refused): the alarm sees the failed read as the chip reports it.
TEST_F(Siren, AChipThatStopsAnsweringSoundsAndKeepsSounding) {
    struct BoardCase {
        uint32_t board;
        int32_t modelId;
        uint32_t kind;
        uint32_t voltageAt, tempAt;  // register or address of input 0
        uint32_t voltageRaw;         // in range of the limits below
        float low, high;
    } boards[] = {
        {1, HWM_MODEL_IT8720F, BOARD_DEV_PORT, 0x20, 0x29, 195, 11.4f, 12.6f},  // 12.48 V through 30k / 10k
        {4, HWM_MODEL_IT8512E_EC, BOARD_DEV_EC, 0xC30, 0xC20, 120, 1.1f, 1.3f},  // 1.20 V
    };
    for (const BoardCase& b : boards) {
        SCOPED_TRACE(b.board);
        bool superIo = b.kind == BOARD_DEV_PORT;
        auto pin = [&](uint32_t at, uint32_t value) {
            return superIo ? Set(BOARD_DEV_PORT, 0x295, at, value) : Set(BOARD_DEV_EC, at, 0, value);
        };
        auto failReads = [&](uint32_t at) { Fault(b.kind, superIo ? 0x295 : at, BOARD_FAULT_REFUSE); };
        auto clearFaults = [&] { drvtest::BoardOp(g_device, BOARD_OP_FAULT_CLEAR); };

        Board(b.board, b.board);
        lib.Reload();
        Open();
        Records r(b.modelId, 1, 0, 1);
        Watch(r, true);
        r.volts[0].lowLimit = b.low;
        r.volts[0].highLimit = b.high;
        r.temps[0].head.present = 1;
        r.temps[0].lowLimit = -10;
        r.temps[0].highLimit = 30;
        ASSERT_TRUE(pin(b.voltageAt, b.voltageRaw));
        ASSERT_TRUE(pin(b.tempAt, 25));
        ASSERT_EQ(1, lib.InitHWMModel(&r.info));
        uint32_t quiet = Changes();
        Run(r, 1500, nullptr);
        EXPECT_TRUE(Tones(quiet).empty()) << "in range: silent";

        // The watched voltage's chip stops answering: it shows 0 V, and the
        // siren sounds through the 8254 and port 0x61.
        ClearLog();
        uint32_t from = Changes();
        failReads(b.voltageAt);
        Run(r, 15000, [&] { return Tones(from).size() >= 2; });
        std::vector<uint32_t> tones = Tones(from);
        ASSERT_GE(tones.size(), 2u) << "a failed read silenced the alarm";
        EXPECT_EQ(1140u, tones[0]);
        EXPECT_EQ(2281u, tones[1]);
        EXPECT_FLOAT_EQ(0.0f, r.volts[0].value);
        std::string log;
        for (const BoardLogEntry& e : drvtest::ReadLog(g_device, true)) log += TraceLine(e) + "\n";
        EXPECT_NE(log.find("P 43=B6\nP 42=17\nP 42=04\nP 61?\nP 61="), std::string::npos) << log;
        EXPECT_NE(log.find("P 43=B6\nP 42=0B\nP 42=02\nP 61?\nP 61="), std::string::npos) << log;

        // Answering again with the value in range: silent.
        clearFaults();
        Run(r, 15000, [&] { return Sounding() == 0; });
        uint32_t back = Changes();
        Run(r, 1200, nullptr);
        EXPECT_EQ(0u, Sounding());
        EXPECT_LE(Tones(back).size(), 1u);

        // A temperature above its high limit sounds; its chip then stops
        // answering (0 degrees alone would be in range): the siren goes on,
        // alternating without a restart, until the chip answers again with
        // the value back in range.
        r.volts[0].head.alarmOn = 0;
        r.temps[0].head.alarmOn = 1;
        ASSERT_TRUE(pin(b.tempAt, 40));
        from = Changes();
        Run(r, 15000, [&] { return Tones(from).size() >= 2; });
        ASSERT_GE(Tones(from).size(), 2u);
        failReads(b.tempAt);
        Run(r, 15000, [&] { return r.temps[0].temperature == -1; });
        ASSERT_EQ(-1, r.temps[0].temperature) << "shown as no reading";
        size_t before = Tones(from).size();
        Run(r, 15000, [&] { return Tones(from).size() >= before + 5; });
        tones = Tones(from);
        ASSERT_GE(tones.size(), before + 5) << "a failing sensor silenced the siren";
        for (size_t k = 0; k < tones.size(); ++k) EXPECT_EQ(k % 2 ? 2281u : 1140u, tones[k]) << "tone " << k;
        EXPECT_NE(0u, Sounding());

        clearFaults();
        ASSERT_TRUE(pin(b.tempAt, 20));  // the average comes back below 30
        Run(r, 15000, [&] { return Sounding() == 0 && r.temps[0].temperature <= 30; });
        back = Changes();
        Run(r, 1200, nullptr);
        EXPECT_EQ(0u, Sounding());
        EXPECT_LE(Tones(back).size(), 1u);
        lib.FreeHWMModel();
    }
}

// ---- loading and unloading ----

TEST_F(MonitorLibrary, UnloadsCleanlyAfterFreeHwmModel) {
    Board(1, 1);
    lib.Unload();
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    int baseline = ThreadsOfThisProcess();
    lib.Reload();
    Open();
    wchar_t after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(before, after) << "no \\kchhwm.exe in the program's path: the folder stays";
    Records r(HWM_MODEL_IT8720F);
    ASSERT_EQ(1, lib.InitHWMModel(&r.info));
    lib.FreeHWMModel();
    lib.Unload();
    EXPECT_EQ(nullptr, GetModuleHandleW(KCHHMW_DLL_NAME));
    EXPECT_EQ(baseline, ThreadsOfThisProcess());
    EXPECT_NE(nullptr, GetModuleHandleW(KVIO_DLL_NAME)) << "still the program's own reference";
}

// A stand-in of the tool in a child process (hwmlib_probe), for what must
// not happen to this test program: a folder layout of the installed system,
// and an unload while the alarm job runs.
struct ProbeRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

ProbeRun RunProbe(const std::wstring& exe, const std::wstring& args, const std::wstring& cwd) {
    ProbeRun run;
    test_support::Captured got = test_support::RunCaptured(exe, args, cwd);
    run.exitCode = got.exitCode;
    for (char c : got.output)
        if (c != '\r') run.output += c;
    return run;
}

using test_support::Narrow;

TEST_F(MonitorLibrary, InstalledLayoutFindsKvIoDllInThePanelFolder) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring panel = std::wstring(temp) + L"hwmlib panel " + std::to_wstring(GetCurrentProcessId());
    std::wstring tool = panel + L"\\KCHHWM";
    ASSERT_TRUE(CreateDirectoryW(panel.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(tool.c_str(), nullptr));
    std::wstring own = OwnFolder();
    ASSERT_TRUE(CopyFileW((own + L"\\hwmlib_probe.exe").c_str(), (tool + L"\\kchhwm.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((own + L"\\kchhmw.dll").c_str(), (tool + L"\\kchhmw.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((own + L"\\KvIoDll.dll").c_str(), (panel + L"\\KvIoDll.dll").c_str(), FALSE));

    ProbeRun run = RunProbe(tool + L"\\kchhwm.exe", L"folders", own);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    std::string expect = "loaded=1\ncwd=" + Narrow(tool) + "\nkvio=" + Narrow(panel) + "\\KvIoDll.dll\n";
    EXPECT_EQ(expect, run.output);

    // Without KvIoDll in the panel's folder the library does not load.
    DeleteFileW((panel + L"\\KvIoDll.dll").c_str());
    run = RunProbe(tool + L"\\kchhwm.exe", L"folders", own);
    EXPECT_EQ("loaded=0\n", run.output);

    DeleteFileW((tool + L"\\kchhwm.exe").c_str());
    DeleteFileW((tool + L"\\kchhmw.dll").c_str());
    RemoveDirectoryW(tool.c_str());
    RemoveDirectoryW(panel.c_str());
}

TEST_F(MonitorLibrary, AJobKeepsTheLibraryLoadedUntilItEnds) {
    Board(1, 1);
    std::wstring probe = OwnFolder() + L"\\hwmlib_probe.exe";
    ProbeRun run = RunProbe(probe, L"unload-with-job", OwnFolder());
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ("init=1\nloaded-after-free=1\nthreads-after-free=+1\n", run.output);
    run = RunProbe(probe, L"unload-after-release", OwnFolder());
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ("init=1\nloaded-after-free=0\nthreads-after-free=+0\n", run.output);
}

}  // namespace
