// The SMBus controller scan against a small PCI configuration space answered
// through the request seam.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>

#include "io_request.h"
#include "request_capture.h"
#include "smbus_scan.h"
#include "smbus_types.h"

namespace {

// Answers the controller scan from a made-up bus 0 and checks which controllers it reports, in
// which order and of which type. FakePci turns a list of functions into register values and
// attaches itself to a RequestCapture, so each configuration read of the scan ends in its Read
// method. The remaining tests make sure that a missing device or a bad index sends nothing, and
// that a silent driver ends the scan early.
HANDLE const kDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x88));

struct Function {
    DWORD dev, fn;
    WORD vendor;
    DWORD classCode;  // base class and subclass, e.g. 0x0C05
    bool multifunction;
    DWORD bar4;
};

// Bus 0 as the driver would answer PciProtocol2 reads: absent functions read
// all ones; anything off bus 0 or unaligned is a test failure.
class FakePci {
public:
    explicit FakePci(std::initializer_list<Function> fns) {
        for (const Function& f : fns) {
            auto& regs = space_[{f.dev, f.fn}];
            // The vendor is the low half of register 0; the 0x1234 above it is a filler device ID.
            regs[0x00] = 0x12340000u | f.vendor;
            // Class and subclass fill the upper half: 0x0C05 gives 0x0C050001.
            regs[0x08] = (f.classCode << 16) | 0x0001;
            // Bit 23 of this register is bit 7 of the header type byte at 0x0E, the PCI mark of a
            // multifunction device.
            regs[0x0C] = f.multifunction ? 0x00800000u : 0;
            regs[0x20] = f.bar4;
        }
    }

    // The lambda keeps this pointer, so the FakePci has to outlive the requests made through the
    // capture.
    void Attach(RequestCapture& capture) {
        capture.answer = [this](const CapturedRequest& r, void* out, DWORD* returned) {
            IoRequest req;
            EXPECT_EQ(r.code, static_cast<DWORD>(IOCTL_HW_ACCESS));
            EXPECT_EQ(r.input.size(), sizeof req);
            std::memcpy(&req, r.input.data(), sizeof req);
            EXPECT_EQ(req.command, static_cast<uint32_t>(IOCMD_PCI_ADDR_READ));
            DWORD a = req.p.pciAddr.address;
            EXPECT_EQ(a & 0xFFFF0003u, 0x80000000u) << std::hex << a;  // enable bit, bus 0, aligned
            // For 0x8000FB20 this gives device 0x1F, function 3, register 0x20.
            DWORD value = Read((a >> 11) & 0x1F, (a >> 8) & 7, a & 0xFC);
            std::memcpy(out, &value, sizeof value);
            *returned = sizeof value;
            return TRUE;
        };
    }

private:
    // An absent function reads all ones as on real hardware, while an unset register of a present
    // one reads 0.
    DWORD Read(DWORD dev, DWORD fn, DWORD reg) const {
        auto f = space_.find({dev, fn});
        if (f == space_.end()) return 0xFFFFFFFFu;
        auto v = f->second.find(reg);
        return v == f->second.end() ? 0 : v->second;
    }
    std::map<std::pair<DWORD, DWORD>, std::map<DWORD, DWORD>> space_;
};

struct ScanCase {
    const char* name;
    FakePci pci;
    int base0, base1;
    DWORD type;
};

TEST(SmbusScan, FindsControllersInScanOrder) {
    // Bit 0 of an I/O BAR is a flag and not part of the address, so 0x0401 stands for base 0x0400.
    // In the last case the mask 0xFFFE turns 0xABCDEF01 into 0xEF00.
    ScanCase cases[] = {
        {"two Intel functions of one multifunction device",
         FakePci({{0x00, 0, 0x8086, 0x0600, false, 0},
                  {0x1F, 0, 0x8086, 0x0601, true, 0},
                  {0x1F, 3, 0x8086, 0x0C05, false, 0x0401},
                  {0x1F, 4, 0x8086, 0x0C05, false, 0x0501}}),
         0x0400, 0x0500, SMBUS_TYPE_INTEL},
        {"one controller of another vendor",
         FakePci({{0x00, 0, 0x1022, 0x0600, false, 0}, {0x14, 0, 0x1022, 0x0C05, false, 0x0B01}}),
         0x0B00, 0, SMBUS_TYPE_OTHER},
        {"the type follows controller 0",
         FakePci({{0x03, 0, 0x10DE, 0x0C05, false, 0x0601}, {0x1F, 0, 0x8086, 0x0C05, false, 0x0401}}),
         0x0600, 0x0400, SMBUS_TYPE_OTHER},
        {"no SMBus function", FakePci({{0x00, 0, 0x8086, 0x0600, false, 0}, {0x02, 0, 0x8086, 0x0300, false, 0}}), 0,
         0, SMBUS_TYPE_NONE},
        {"a function behind a single-function header is not there",
         FakePci({{0x1F, 0, 0x8086, 0x0601, false, 0}, {0x1F, 3, 0x8086, 0x0C05, false, 0x0401}}), 0, 0,
         SMBUS_TYPE_NONE},
        {"a slot without function 0 is empty", FakePci({{0x1F, 3, 0x8086, 0x0C05, false, 0x0401}}), 0, 0,
         SMBUS_TYPE_NONE},
        {"base keeps bits 1 to 15 of BAR4",
         FakePci({{0x1F, 0, 0x8086, 0x0C05, false, 0xABCDEF01}}), 0xEF00, 0, SMBUS_TYPE_INTEL},
    };
    for (ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        RequestCapture capture;
        c.pci.Attach(capture);
        EXPECT_EQ(kvio::SmbusBaseAddress(kDevice, 0), c.base0);
        EXPECT_EQ(kvio::SmbusBaseAddress(kDevice, 1), c.base1);
        EXPECT_EQ(kvio::SmbusType(kDevice), c.type);
        // Makes sure that the cases expecting 0 were really scanned and not refused up front.
        EXPECT_FALSE(capture.requests.empty());
    }
}

TEST(SmbusScan, NoDeviceOrBadIndexAsksNothing) {
    // The bus does hold a controller, so the zeros below come from the refused arguments and not
    // from an empty scan.
    FakePci pci({{0x1F, 0, 0x8086, 0x0C05, false, 0x0401}});
    RequestCapture capture;
    pci.Attach(capture);
    EXPECT_EQ(kvio::SmbusBaseAddress(nullptr, 0), 0);
    EXPECT_EQ(kvio::SmbusBaseAddress(INVALID_HANDLE_VALUE, 0), 0);
    EXPECT_EQ(kvio::SmbusType(nullptr), SMBUS_TYPE_NONE);
    EXPECT_EQ(kvio::SmbusBaseAddress(kDevice, 2), 0);
    EXPECT_EQ(kvio::SmbusBaseAddress(kDevice, -1), 0);
    EXPECT_TRUE(capture.requests.empty());
}

TEST(SmbusScan, UnansweredReadsFindNothing) {
    RequestCapture capture;
    capture.reply.ok = FALSE;
    // This call and the next scan separately, 32 slots each, which makes the 64 requests counted
    // below.
    EXPECT_EQ(kvio::SmbusBaseAddress(kDevice, 0), 0);
    EXPECT_EQ(kvio::SmbusType(kDevice), SMBUS_TYPE_NONE);
    // One probe of function 0 per slot, nothing more.
    EXPECT_EQ(capture.requests.size(), 2u * 32u);
}

}  // namespace
