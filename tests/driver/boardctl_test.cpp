// board.exe against the real driver: what a test script or run.sh does
// with it, and what it prints.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "test_support/driver.h"
#include "io_request.h"
#include "smbus_types.h"
#include "test_support/process.h"

using namespace drvtest;

namespace {

// One finished run of board.exe. The exit code starts at 0xFFFFFFFF, a value no test here expects,
// so a result that was not filled in cannot pass for a real 0, 1 or 2.
struct ToolRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};

// Runs board.exe with `args`, collecting standard output and error.
ToolRun Board(const std::wstring& args) {
    ToolRun result;
    std::wstring exe = std::wstring(HP_BUILD_DIR) + L"\\tools\\boardctl\\board.exe";
    test_support::Captured got = test_support::RunCaptured(exe, args);
    result.exitCode = got.exitCode;
    result.out = got.output;
    return result;
}

// The board type stored for the driver, read from the 64-bit registry view even if this test is
// built as 32-bit. A missing key, a missing value, a failed read and a value that is not a DWORD
// all come back as 0, so a test that expects 2 or 4 fails in those cases too.
DWORD RegistryBoardType() {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, HP_BOARD_SIM_KEY, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return 0;
    LONG rc = RegQueryValueExW(key, HP_BOARD_SIM_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

// Reads one register over SMBus by asking the driver directly, so a test can check the board
// without going through board.exe. On failure it returns false and leaves *value as it was, so
// look at the result before the value.
bool SmbusReadByte(HANDLE device, uint8_t slave, uint8_t reg, uint8_t* value) {
    IoRequest r = {};
    r.command = IOCMD_SMBUS_READ;
    r.width = SMBUS_PROTOCOL_BYTE_DATA;
    r.p.smbus.controllerType = SMBUS_TYPE_INTEL;
    r.p.smbus.ioBase = BOARD_SMBUS0_BASE;
    r.p.smbus.slave = slave;
    r.p.smbus.command = reg;
    r.p.smbus.count = 1;
    Reply reply = Control(device, IOCTL_HW_ACCESS, &r, sizeof r, 1);
    if (reply.ok) *value = reply.out[0];
    return reply.ok != FALSE;
}

// Removes the driver service and the stored board type before and after each test, so a test
// begins with no model chosen by an earlier one. Tests that need the driver start it themselves.
// The flash test erases the slots itself instead of relying on this.
class BoardTool : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveService();
        RemoveBoardTypeValue();
    }
    void TearDown() override {
        RemoveService();
        RemoveBoardTypeValue();
    }
};

}  // namespace

TEST_F(BoardTool, SelectWithoutDriverChoosesTheModelOfTheNextStart) {
    ToolRun r = Board(L"select 4");
    EXPECT_EQ(0u, r.exitCode) << r.out;
    // Having no driver to talk to is not an error for select: the exit code is still 0, and the
    // choice goes to the registry, where the start below picks it up.
    EXPECT_NE(std::string::npos, r.out.find("not running")) << r.out;
    EXPECT_EQ(4u, RegistryBoardType());

    ASSERT_EQ(0u, InstallAndStart(DriverPath()));
    HANDLE device = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    EXPECT_EQ(4u, Ping(device).boardType);

    // With the driver running the board is rebuilt at once, and kept for the next start.
    r = Board(L"select default");
    EXPECT_EQ(0u, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("KRV-P45H-HALDEN V2.10")) << r.out;
    EXPECT_EQ(2u, Ping(device).boardType);
    // The default is stored as an explicit 2. Had the value been deleted instead,
    // RegistryBoardType would return 0 here.
    EXPECT_EQ(2u, RegistryBoardType());
    CloseHandle(device);
}

TEST_F(BoardTool, ReadsSetsInjectsFaultsAndShowsTheLog) {
    ASSERT_EQ(0u, InstallAndStart(DriverPath()));
    HANDLE device = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, device);

    // The order matters: a get such as "ec get 0xC10" expects what the set before it wrote. Exit
    // code 0 means done, 1 that the board could not answer (no such register), and 2 that the
    // command line was refused with the usage text.
    struct Step {
        const wchar_t* args;
        DWORD exitCode;
        const char* output;  // expected somewhere in the output, or null
    } steps[] = {
        {L"smbus set 1:0xAE 0x10 0x77", 0, nullptr},
        {L"smbus get 1:0xAE 0x10", 0, "0x77"},
        {L"smbus get 0xA0 2", 0, "0x08"},
        {L"smbus get 0xD6 0", 1, "no such register"},
        {L"smbus get 0xD2 7", 0, "0x21"},
        {L"clock", 0, "base clock 266.667 MHz"},
        {L"clock", 0, "PCIe clock 100.000 MHz"},
        {L"port get 0x801 0x100", 0, "0x01"},
        {L"ec set 0xC10 0x93", 0, nullptr},
        {L"ec get 0xC10", 0, "0x93"},
        {L"port set 0x80 0x5A", 0, nullptr},
        {L"port get 0x80", 0, "0x5A"},
        {L"port get 0x80 0", 0, "0x5A"},
        {L"port get 0x300", 0, "0xFF"},
        {L"msr get 0x198", 0, "0x0000092000000920"},
        {L"pci get 0x8000FB00 0x20", 0, "0x00000401"},
        {L"mem get 0xFFFF0", 0, "0xEA"},
        {L"status", 0, "board type 2"},
        {L"smbus get", 2, "usage"},
        {L"fault set msr 1 refuse", 2, "usage"},
        {L"nonsense", 2, "usage"},
    };
    // Each step is a new process of the tool, so a value that a later step reads back must have
    // been held by the driver, not by the tool.
    for (const Step& s : steps) {
        ToolRun r = Board(s.args);
        EXPECT_EQ(s.exitCode, r.exitCode) << "board.exe " << std::string(s.args, s.args + wcslen(s.args)) << "\n" << r.out;
        if (s.output) {
            EXPECT_NE(std::string::npos, r.out.find(s.output))
                << "board.exe " << std::string(s.args, s.args + wcslen(s.args)) << "\n" << r.out;
        }
    }
    // What the tool set reached the buses.
    uint8_t v = 0;
    // The same EC address that the "ec set" step wrote, now read through the test's own handle, so
    // the tool's set and get cannot merely agree with each other.
    IoRequest ec = {};
    ec.command = IOCMD_EC_READ;
    ec.width = 1;
    ec.p.ec.address = 0xC10;
    Reply reply = Control(device, IOCTL_HW_ACCESS, &ec, sizeof ec, 1);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(0x93, reply.out[0]);

    // A silent slave, then the fault cleared.
    EXPECT_EQ(0u, Board(L"fault set smbus 0xA0 noanswer").exitCode);
    EXPECT_FALSE(SmbusReadByte(device, 0xA0, 2, &v));
    EXPECT_EQ(0u, Board(L"fault clear").exitCode);
    EXPECT_TRUE(SmbusReadByte(device, 0xA0, 2, &v));
    EXPECT_EQ(0x08, v);

    // The log shows the requests; "log clear" shows and empties it.
    ToolRun log = Board(L"log clear");
    EXPECT_EQ(0u, log.exitCode);
    // The test has sent three requests through its own handle by now: the EC read, the SMBus read
    // that got no answer, and the one repeated after the fault was cleared.
    EXPECT_NE(std::string::npos, log.out.find("3 entries")) << log.out;
    EXPECT_NE(std::string::npos, log.out.find("ec-read address=0xC10")) << log.out;
    EXPECT_NE(std::string::npos, log.out.find("smbus-read address=0xA0 reg=0x2 value=0x0 length=1 width=1 no-ack"))
        << log.out;
    EXPECT_NE(std::string::npos, log.out.find("smbus-read address=0xA0 reg=0x2 value=0x8 length=1 width=1 ok"))
        << log.out;
    // "log clear" printed the entries before dropping them, so the next listing starts from
    // nothing.
    log = Board(L"log");
    EXPECT_NE(std::string::npos, log.out.find("0 entries")) << log.out;

    // Time.
    EXPECT_EQ(0u, Board(L"time freeze").exitCode);
    EXPECT_EQ(1u, Ping(device).timeFrozen);
    EXPECT_NE(std::string::npos, Board(L"status").out.find("(frozen)"));
    EXPECT_EQ(0u, Board(L"time run").exitCode);
    EXPECT_EQ(0u, Ping(device).timeFrozen);
    CloseHandle(device);
}

TEST_F(BoardTool, ShowsTheLedRingControllersPatternAndRing) {
    ASSERT_EQ(0u, InstallAndStart(DriverPath()));
    HANDLE device = OpenDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    ToolRun r = Board(L"led");
    EXPECT_EQ(0u, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("0 steps, 0 programs")) << r.out;

    // Masks 0x001, 0x200 and 0x1FF, complemented on the wire, at speed 2.
    IoRequest w = {};
    w.command = IOCMD_SMBUS_WRITE;
    w.width = SMBUS_PROTOCOL_BLOCK;
    w.p.smbus.controllerType = SMBUS_TYPE_INTEL;
    w.p.smbus.ioBase = BOARD_SMBUS0_BASE;
    w.p.smbus.slave = 0x48;
    // The command byte carries the speed, which the tool prints below as "speed 2". The six data
    // bytes are three masks of two bytes.
    w.p.smbus.command = 2;
    w.p.smbus.count = 6;
    // Each mask is inverted as 16 bits and sent low byte first: 0x001 becomes 0xFFFE, sent as FE
    // FF; 0x200 becomes 0xFDFF, sent as FF FD; 0x1FF becomes 0xFE00, sent as 00 FE.
    const uint8_t wire[6] = {0xFE, 0xFF, 0xFF, 0xFD, 0x00, 0xFE};
    memcpy(w.data, wire, sizeof wire);
    // Time must stop before the pattern is written. Otherwise the ring could move past step 0
    // while board.exe starts, and the checks on the current step would depend on timing.
    EXPECT_EQ(0u, Board(L"time freeze").exitCode);
    ASSERT_TRUE(Control(device, IOCTL_HW_ACCESS, &w, sizeof w, 0).ok);
    // Lines as printed, without the console's carriage returns.
    auto led = [] {
        ToolRun run = Board(L"led");
        // The expected ring drawings span several lines joined by a bare newline, so a carriage
        // return left in the output would break the match.
        run.out.erase(std::remove(run.out.begin(), run.out.end(), '\r'), run.out.end());
        return run;
    };
    r = led();
    EXPECT_NE(std::string::npos, r.out.find("speed 2 (47 ms a step), 3 steps, 1 programs")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("step 2  0x1FF")) << r.out;
    // Bit 0 is the last lamp of the top row. After the advance, 0x200 lights the lamp to its left,
    // which is bit 9.
    EXPECT_NE(std::string::npos, r.out.find("ring now (step 0, lit 0x001):\n  o o o *\n  o     o\n  o o o o")) << r.out;
    // At speed 2 a step lasts 47 ms, so this moves the frozen clock from step 0 to exactly step 1.
    EXPECT_EQ(0u, Board(L"time advance 47").exitCode);
    r = led();
    EXPECT_NE(std::string::npos, r.out.find("ring now (step 1, lit 0x200):\n  o o * o\n")) << r.out;
    // The register gives the lit mask as it is, not inverted as in the block write.
    EXPECT_NE(std::string::npos, Board(L"smbus get 0:0x48 4").out.find("0x200")) << "the lit LEDs register";

    // The X58 board has none.
    EXPECT_EQ(0u, Board(L"select 4").exitCode);
    r = Board(L"led");
    EXPECT_EQ(1u, r.exitCode) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("no LED ring controller")) << r.out;
    EXPECT_EQ(0u, Board(L"time run").exitCode);
    CloseHandle(device);
}

namespace {

std::wstring ProfileFixture(const wchar_t* name) {
    return std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\profiles\\" + name;
}

// Returns the whole file, or an empty string if it cannot be opened. An empty file looks the same,
// so callers compare with the 256 bytes they expect.
std::string FileBytes(const std::wstring& path) {
    std::string out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
    CloseHandle(f);
    return out;
}

// The image the driver keeps in the registry, empty when there is none.
std::string RegistryFlash() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, HP_BOARD_SIM_KEY, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::string();
    // The buffer is 16 bytes larger than an image, so a value slightly too long is returned at its
    // real length and fails the caller's size check. A still longer one makes the query fail and
    // gives an empty string.
    std::string data(BOARD_FLASH_IMAGE_SIZE + 16, '\0');
    DWORD size = DWORD(data.size()), type = 0;
    LONG rc = RegQueryValueExW(key, HP_BOARD_SIM_FLASH_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_BINARY) return std::string();
    data.resize(size);
    return data;
}

}  // namespace

TEST_F(BoardTool, FlashSlotsOutliveASelectAndADriverRestart) {
    ASSERT_EQ(0u, InstallAndStart(DriverPath()));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring out = std::wstring(temp) + L"board flash " + std::to_wstring(GetCurrentProcessId()) + L".ocd";
    std::wstring described = ProfileFixture(L"described.ocd");
    std::string profile = FileBytes(described);
    ASSERT_EQ(256u, profile.size());
    std::string erased(256, '\xFF');
    // Reads a slot back through board.exe and a temporary file. The old file is deleted first, so
    // a get that writes nothing yields an empty string and not the previous slot's bytes. The path
    // is quoted because the file name contains spaces.
    auto Get = [&](const wchar_t* slot) {
        DeleteFileW(out.c_str());
        ToolRun r = Board(std::wstring(L"flash get ") + slot + L" \"" + out + L"\"");
        EXPECT_EQ(0u, r.exitCode) << r.out;
        return FileBytes(out);
    };

    EXPECT_EQ(0u, Board(L"flash erase").exitCode);
    ToolRun r = Board(L"flash set 3 \"" + described + L"\"");
    EXPECT_EQ(0u, r.exitCode) << r.out;
    EXPECT_EQ(profile, Get(L"3"));
    EXPECT_EQ(erased, Get(L"8"));
    std::string image = RegistryFlash();
    ASSERT_EQ(size_t(BOARD_FLASH_IMAGE_SIZE), image.size()) << "saved at once";
    // Slots count from 1 and lie 256 bytes apart, so slot 3 starts at offset 2 * 256 = 512.
    EXPECT_EQ(profile, image.substr(2 * 256, 256));

    // Slots 9 and 0 are out of range, "sometimes" is not a fault name, and the delay lacks its
    // time. These are refused as usage errors with code 2, whereas a profile file of the wrong
    // size gives code 1 below.
    struct Step {
        const wchar_t* args;
        DWORD exitCode;
        const char* output;
    } refused[] = {
        {L"flash set 9 x.ocd", 2, "usage"},
        {L"flash get 0 x.ocd", 2, "usage"},
        {L"flash fault sometimes", 2, "usage"},
        {L"flash delay copy", 2, "usage"},
    };
    for (const Step& s : refused) {
        ToolRun t = Board(s.args);
        EXPECT_EQ(s.exitCode, t.exitCode) << t.out;
        EXPECT_NE(std::string::npos, t.out.find(s.output)) << t.out;
    }
    for (const wchar_t* bad : {L"short.ocd", L"long.ocd", L"empty.ocd"}) {
        ToolRun t = Board(L"flash set 3 \"" + ProfileFixture(bad) + L"\"");
        EXPECT_EQ(1u, t.exitCode) << t.out;
        EXPECT_NE(std::string::npos, t.out.find("not 256 bytes")) << t.out;
    }
    EXPECT_EQ(profile, Get(L"3")) << "a refused set leaves the slot";

    // Delays and faults are shown, and a select puts them back.
    EXPECT_EQ(0u, Board(L"flash delay copy 7").exitCode);
    EXPECT_EQ(0u, Board(L"flash delay commit 300").exitCode);
    EXPECT_EQ(0u, Board(L"flash fault flag 5 6").exitCode);
    r = Board(L"flash");
    // The slot mask has bit n - 1 for slot n: slots 5 and 6 give 0x10 + 0x20 = 0x30.
    EXPECT_NE(std::string::npos, r.out.find("copy 7 ms commit 300 ms faults 0x1 on slots 0x30")) << r.out;
    EXPECT_EQ(0u, Board(L"select 1").exitCode);
    r = Board(L"flash delay copy 7");
    EXPECT_EQ(1u, r.exitCode) << "type 1 has no slot firmware\n" << r.out;
    EXPECT_EQ(0u, Board(L"select 4").exitCode);
    r = Board(L"flash");
    // Selecting a type that has slot firmware brings back 5 ms, 40 ms and no faults, while the
    // slot contents stay.
    EXPECT_NE(std::string::npos, r.out.find("copy 5 ms commit 40 ms faults 0x0")) << r.out;
    EXPECT_EQ(profile, Get(L"3")) << "kept across the selects";

    // A new driver start loads the slots.
    RemoveService();
    ASSERT_EQ(0u, InstallAndStart(DriverPath()));
    EXPECT_EQ(profile, Get(L"3"));
    // An erase has to reach the registry as well: after another restart the slot must read as 0xFF
    // bytes, not as the profile saved earlier. This also leaves the slots blank at the end of the
    // test.
    EXPECT_EQ(0u, Board(L"flash erase").exitCode);
    RemoveService();
    ASSERT_EQ(0u, InstallAndStart(DriverPath()));
    EXPECT_EQ(erased, Get(L"3"));
    DeleteFileW(out.c_str());
}
