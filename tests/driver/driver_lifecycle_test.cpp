// The stand-in driver as a service: install, start, open, serve, stop,
// delete and start again; the board model it builds at start.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "test_support/driver.h"
#include "io_request.h"

using namespace drvtest;

namespace {

// Takes the driver through its service life and checks what it answers after each start. Both
// tests install and start it, open the device, send requests, close the handle and remove the
// service, because the registry's board type takes effect at a start. The fixture clears the
// service and that value around each test, as both outlive the process. The BIOS text is found by
// copying the whole range in one request and reading from the marker to the next zero byte; a
// bracketed note stands in for it on failure.
std::string BiosId(HANDLE device) {
    IoRequest r = {};
    r.command = IOCMD_MEM_READ;
    r.p.mem.address = BOARD_BIOS_BASE;
    r.p.mem.unitSize = 1;
    r.p.mem.count = BOARD_BIOS_SIZE;
    Reply reply = Control(device, IOCTL_BIOS_COPY, &r, sizeof r, BOARD_BIOS_SIZE);
    if (!reply.ok || reply.returned != BOARD_BIOS_SIZE) return "<copy failed>";
    const std::vector<BYTE>& a = reply.out;
    // Adding to i, not subtracting from the unsigned size, keeps a reply under four bytes from
    // wrapping. With 10 bytes the last start tried is 6.
    for (size_t i = 0; i + 4 <= a.size(); ++i) {
        if (a[i] == '$' && a[i + 1] == 'K' && a[i + 2] == 'B' && a[i + 3] == '$') {
            std::string s;
            for (size_t j = i + 4; j < a.size() && a[j]; ++j) s += char(a[j]);
            return s;
        }
    }
    return "<no marker>";
}

class DriverLifecycle : public ::testing::Test {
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

TEST_F(DriverLifecycle, InstallStartServeStopDeleteAndStartAgain) {
    const std::wstring path = DriverPath();
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));

    // The second round shows that stop and delete leave nothing behind that blocks a new install.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0u, InstallAndStart(path));
        HANDLE device = OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device) << GetLastError();

        BoardStatus status = Ping(device);
        EXPECT_EQ(uint32_t(BOARD_CONTROL_MAGIC), status.magic);
        EXPECT_EQ(uint32_t(BOARD_CONTROL_VERSION), status.version);
        EXPECT_EQ(kBoardDefaultType, status.boardType);

        // A hardware request on the way.
        IoRequest r = {};
        r.command = IOCMD_PCI_READ;
        r.p.pci.device = 31;
        r.p.pci.function = 3;
        Reply reply = Control(device, IOCTL_HW_ACCESS, &r, sizeof r, 4);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(4u, reply.returned);
        // The vendor ID fills the first two bytes of configuration space, low byte first: 0x86,
        // 0x80 reads as 0x8086.
        EXPECT_EQ(0x8086, reply.out[0] | reply.out[1] << 8);

        // Closed before the stop, since an open handle keeps a driver's device in use.
        CloseHandle(device);
        EXPECT_EQ(0u, StopService());
        EXPECT_EQ(0u, DeleteService());
        HANDLE gone = OpenDevice();
        EXPECT_EQ(INVALID_HANDLE_VALUE, gone) << "the device left with the driver";
        if (gone != INVALID_HANDLE_VALUE) CloseHandle(gone);
    }
}

TEST_F(DriverLifecycle, BoardModelComesFromTheRegistryAtStart) {
    struct Case {
        const char* what;
        int value;  // -1: no value, -2: a text value
        uint32_t type;
    } cases[] = {
        {"missing", -1, 2}, {"type 1", 1, 1}, {"type 4", 4, 4}, {"type 3", 3, 3},
        {"unknown type", 9, 2}, {"zero", 0, 2}, {"text instead of a number", -2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveBoardTypeValue();
        if (c.value >= 0) {
            ASSERT_TRUE(SetBoardTypeValue(DWORD(c.value)));
        } else if (c.value == -2) {
            // As a number 4 would select type 4, so the expected 2 shows that text is not parsed.
            ASSERT_TRUE(SetBoardTypeText(L"4"));
        }
        ASSERT_EQ(0u, InstallAndStart(DriverPath()));
        HANDLE device = OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        EXPECT_EQ(c.type, Ping(device).boardType);
        EXPECT_EQ(FindBoardModel(c.type)->biosId, BiosId(device));
        CloseHandle(device);
        RemoveService();
    }
}
