/*
 * Turns each hardware access into one synchronous request to the driver. Most functions take the
 * same path: they refuse bad arguments before anything is sent, zero an IoRequest, fill in the
 * command and its parameters, and pass it to SendRequest. A read has its reply placed straight
 * into the caller's buffer, while a write carries its data inside the request and expects no
 * reply. MsrProtocol differs in using request layouts of its own. No state is kept between calls.
 */
#include "hw_access.h"

#include <cstring>
#include <type_traits>

#include "io_request.h"
#include "kvio_exports.h"
#include "request_channel.h"

namespace kvio {

// The exports forward here; keep both signatures in step.
static_assert(std::is_same_v<decltype(&IoProtocol), PFN_IoProtocol>, "IoProtocol");
static_assert(std::is_same_v<decltype(&IsaProtocol), PFN_IsaProtocol>, "IsaProtocol");
static_assert(std::is_same_v<decltype(&PciProtocol), PFN_PciProtocol>, "PciProtocol");
static_assert(std::is_same_v<decltype(&PciProtocol2), PFN_PciProtocol2>, "PciProtocol2");
static_assert(std::is_same_v<decltype(&MemoryProtocol), PFN_MemoryProtocol>, "MemoryProtocol");
static_assert(std::is_same_v<decltype(&MsrProtocol), PFN_MsrProtocol>, "MsrProtocol");
static_assert(std::is_same_v<decltype(&SMBusProtocol), PFN_SMBusProtocol>, "SMBusProtocol");
static_assert(std::is_same_v<decltype(&ECProtocol), PFN_ECProtocol>, "ECProtocol");
static_assert(std::is_same_v<decltype(&ECOCDeck), PFN_ECOCDeck>, "ECOCDeck");
static_assert(std::is_same_v<decltype(&CopyBiosIdSection), PFN_CopyBiosIdSection>, "CopyBiosIdSection");

namespace {

// Taken from the structure itself, so the limit in MemoryProtocol follows the size of the data
// area.
const DWORD kDataAreaSize = sizeof(IoRequest{}.data);

IoRequest EmptyRequest() {
    IoRequest r;
    // Clearing the whole structure also clears its padding and unused fields, so no leftover stack
    // bytes reach the driver.
    std::memset(&r, 0, sizeof r);
    return r;
}

BOOL Send(HANDLE device, DWORD code, IoRequest& r, void* out, DWORD outSize) {
    // The full structure is sent each time, even when the data area is unused.
    return SendRequest(device, code, &r, sizeof r, out, outSize);
}

// The low byte comes first on the x86 family, so a narrow value sits at the start of the data
// area: 0x1234 is stored as 34 12 00 00.
void PutDword(IoRequest& r, DWORD value) { std::memcpy(r.data, &value, sizeof value); }

// unit size x count as one 32-bit size; false when it does not fit.
bool MemorySize(DWORD unitSize, DWORD count, DWORD* size) {
    // Widening before the multiplication keeps the overflow visible: 0x10000 x 0x10000 is
    // 0x100000000, which would wrap to 0 in 32 bits and pass as an empty transfer.
    unsigned long long total = static_cast<unsigned long long>(unitSize) * count;
    if (total > 0xFFFFFFFFull) return false;
    *size = static_cast<DWORD>(total);
    return true;
}

}  // namespace

BOOL IoProtocol(HANDLE device, int read, DWORD width, DWORD port, DWORD value, void* data) {
    if (!device) return FALSE;
    if (width != 1 && width != 2 && width != 4) return FALSE;
    // A write takes its data from value and ignores this pointer, so only a read needs it.
    if (read && !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_PORT_READ : IOCMD_PORT_WRITE;
    r.width = width;
    r.p.io.port = port;
    // Asks for exactly width bytes, so the caller's buffer must hold at least 1, 2 or 4 bytes to
    // match.
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, width);
    PutDword(r, value);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

BOOL IsaProtocol(HANDLE device, int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) {
    if (!device || !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_INDEXED_READ : IOCMD_INDEXED_WRITE;
    r.width = 1;
    r.p.indexed.indexPort = indexPort;
    r.p.indexed.dataPort = dataPort;
    r.p.indexed.reg = reg;
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, 1);
    // The byte is widened to a DWORD first, so the three bytes after it are zero.
    PutDword(r, *data);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

BOOL PciProtocol(HANDLE device, int read, WORD bus, WORD deviceNumber, WORD function, BYTE reg, DWORD* data) {
    if (!device || !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_PCI_READ : IOCMD_PCI_WRITE;
    r.p.pci.bus = bus;
    r.p.pci.device = deviceNumber;
    r.p.pci.function = function;
    r.p.pci.reg = reg;
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, sizeof(DWORD));
    PutDword(r, *data);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

// Unlike PciProtocol, this takes bus, device, function and register already packed into one
// address, as ConfigAddress in smbus_scan.cpp builds it.
BOOL PciProtocol2(HANDLE device, int read, DWORD address, DWORD* data) {
    if (!device || !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_PCI_ADDR_READ : IOCMD_PCI_ADDR_WRITE;
    r.p.pciAddr.address = address;
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, sizeof(DWORD));
    PutDword(r, *data);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

BOOL MemoryProtocol(HANDLE device, int read, DWORD physicalAddress, DWORD unitSize, DWORD count, void* data) {
    if (!device) return FALSE;
    DWORD size = 0;
    if (!MemorySize(unitSize, count, &size)) return FALSE;
    // A write travels inside the 256-byte data area; more does not fit.
    if (!read && size > kDataAreaSize) return FALSE;
    // A unit size or count of 0 gives a size of 0; the request is still sent, and data may then be
    // null.
    if (size > 0 && !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_MEM_READ : IOCMD_MEM_WRITE;
    r.p.mem.address = physicalAddress;
    r.p.mem.unitSize = unitSize;
    r.p.mem.count = count;
    // The reply bypasses the request's data area, so a read may be larger than a write: 4 x 64
    // bytes is the limit for writing, but 4 x 65 can still be read.
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, size);
    if (size > 0) std::memcpy(r.data, data, size);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

BOOL MsrProtocol(HANDLE device, int read, DWORD reg, DWORD* low, DWORD* high) {
    if (!device || !low || !high) return FALSE;
    if (read) {
        // A read sends nothing but the register number and gets two DWORDs back, the low half
        // first.
        DWORD in = reg;
        DWORD out[2] = {0, 0};
        BOOL ok = SendRequest(device, IOCTL_MSR_ACCESS, &in, sizeof in, out, sizeof out);
        // A failed or short reply leaves nothing half-read behind.
        if (!ok) out[0] = out[1] = 0;
        *low = out[0];
        *high = out[1];
        return ok;
    }
    // low and high are inputs here; their values are copied into the request and the caller's
    // variables stay unchanged.
    MsrWriteRequest in = {reg, *low, *high};
    return SendRequest(device, IOCTL_MSR_ACCESS, &in, sizeof in, nullptr, 0);
}

BOOL SMBusProtocol(HANDLE device, int read, DWORD protocol, DWORD controllerType, WORD ioBase, BYTE slave,
                   BYTE extra, BYTE command, BYTE count, BYTE* data) {
    if (!device) return FALSE;
    // A one-byte read returns a single byte whatever count says; other reads and all writes use
    // count as their size. The request still carries count unchanged.
    DWORD size = read && protocol == SMBUS_PROTOCOL_ONE_BYTE ? 1 : count;
    if (size > 0 && !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_SMBUS_READ : IOCMD_SMBUS_WRITE;
    // For SMBus requests the width field carries the protocol number instead of an access width.
    r.width = protocol;
    r.p.smbus.controllerType = controllerType;
    r.p.smbus.ioBase = ioBase;
    r.p.smbus.slave = slave;
    r.p.smbus.command = command;
    r.p.smbus.extra = extra;
    r.p.smbus.count = count;
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, size);
    // Needs no size check, since count is a BYTE and its maximum of 255 fits the data area.
    if (size > 0) std::memcpy(r.data, data, size);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

// The two unnamed parameters exist only to match the exported signature and have no effect.
BOOL ECProtocol(HANDLE device, int read, DWORD ecAddress, DWORD, DWORD, BYTE* data) {
    if (!device || !data) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = read ? IOCMD_EC_READ : IOCMD_EC_WRITE;
    r.width = 1;
    r.p.ec.address = ecAddress;
    if (read) return Send(device, IOCTL_HW_ACCESS, r, data, 1);
    PutDword(r, *data);
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

BOOL ECOCDeck(HANDLE device, DWORD command, DWORD parameter) {
    if (!device) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = IOCMD_EC_FLASH;
    r.p.flash.command = command;
    r.p.flash.parameter = parameter;
    // No data comes back, so TRUE says only that the request itself succeeded.
    return Send(device, IOCTL_HW_ACCESS, r, nullptr, 0);
}

BOOL CopyBiosIdSection(HANDLE device, DWORD physicalAddress, DWORD unitSize, DWORD count, void* buffer) {
    if (!device) return FALSE;
    DWORD size = 0;
    if (!MemorySize(unitSize, count, &size)) return FALSE;
    if (size > 0 && !buffer) return FALSE;
    IoRequest r = EmptyRequest();
    r.command = IOCMD_MEM_READ;
    r.p.mem.address = physicalAddress;
    r.p.mem.unitSize = unitSize;
    r.p.mem.count = count;
    // The request is built like a MemoryProtocol read; only the control code differs.
    return Send(device, IOCTL_BIOS_COPY, r, buffer, size);
}

}  // namespace kvio
