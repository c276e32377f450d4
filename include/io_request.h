// The request block the hardware I/O library sends to the kernel driver, and
// the control codes. Shared by KvIoDll, the stand-in driver and the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define HP_CTL_CODE(fn) ((0u << 16) | (0u << 14) | ((fn) << 2) | 0u)

enum : uint32_t {
    IOCTL_HW_ACCESS = HP_CTL_CODE(0x801),   // 0x2004
    IOCTL_MSR_ACCESS = HP_CTL_CODE(0x802),  // 0x2008
    IOCTL_BIOS_COPY = HP_CTL_CODE(0x804),   // 0x2010
};
static_assert(IOCTL_HW_ACCESS == 0x2004 && IOCTL_MSR_ACCESS == 0x2008 && IOCTL_BIOS_COPY == 0x2010,
              "control codes");

// Command bits at offset 0: exactly one is set per request.
enum : uint32_t {
    IOCMD_PORT_READ = 0x1,
    IOCMD_PORT_WRITE = 0x2,
    IOCMD_INDEXED_READ = 0x4,
    IOCMD_INDEXED_WRITE = 0x8,
    IOCMD_PCI_READ = 0x10,
    IOCMD_PCI_WRITE = 0x20,
    IOCMD_PCI_ADDR_READ = 0x40,
    IOCMD_PCI_ADDR_WRITE = 0x80,
    IOCMD_MEM_READ = 0x100,
    IOCMD_MEM_WRITE = 0x200,
    IOCMD_SMBUS_READ = 0x1000,
    IOCMD_SMBUS_WRITE = 0x2000,
    IOCMD_EC_READ = 0x4000,
    IOCMD_EC_WRITE = 0x8000,
    IOCMD_EC_FLASH = 0x10000,
};

// SMBus protocol values carried at offset 4 of SMBus requests.
enum : uint32_t {
    SMBUS_PROTOCOL_BYTE_DATA = 1,
    SMBUS_PROTOCOL_BLOCK = 8,
    SMBUS_PROTOCOL_ONE_BYTE = 0x10,
};

#pragma pack(push, 1)
struct IoRequest {
    uint32_t command;   // 0x00
    uint32_t width;     // 0x04: access width, SMBus protocol, 1 or 0
    union {             // 0x08: 12 bytes of parameters, laid out per command
        uint8_t raw[12];
        struct { uint32_t port; } io;
        struct { uint32_t indexPort; uint32_t dataPort; uint8_t reg; } indexed;
        struct { uint16_t bus; uint16_t device; uint16_t function; uint8_t reg; } pci;
        struct { uint32_t address; } pciAddr;
        struct { uint32_t address; uint32_t unitSize; uint32_t count; } mem;
        struct {
            uint32_t controllerType;  // 0x08
            uint16_t ioBase;          // 0x0C
            uint8_t slave;            // 0x0E, 8-bit form
            uint8_t command;          // 0x0F
            uint8_t extra;            // 0x10
            uint8_t count;            // 0x11
        } smbus;
        struct { uint32_t address; } ec;
        struct { uint32_t command; uint32_t parameter; } flash;
    } p;
    uint8_t data[256];  // 0x14
};
#pragma pack(pop)

static_assert(sizeof(IoRequest) == 276, "IoRequest is 276 bytes");
static_assert(offsetof(IoRequest, command) == 0x00, "command");
static_assert(offsetof(IoRequest, width) == 0x04, "width");
static_assert(offsetof(IoRequest, p) == 0x08, "parameters");
static_assert(offsetof(IoRequest, p.io.port) == 0x08, "port");
static_assert(offsetof(IoRequest, p.indexed.indexPort) == 0x08, "index port");
static_assert(offsetof(IoRequest, p.indexed.dataPort) == 0x0C, "data port");
static_assert(offsetof(IoRequest, p.indexed.reg) == 0x10, "register");
static_assert(offsetof(IoRequest, p.pci.bus) == 0x08, "bus");
static_assert(offsetof(IoRequest, p.pci.device) == 0x0A, "device");
static_assert(offsetof(IoRequest, p.pci.function) == 0x0C, "function");
static_assert(offsetof(IoRequest, p.pci.reg) == 0x0E, "pci register");
static_assert(offsetof(IoRequest, p.pciAddr.address) == 0x08, "pci address");
static_assert(offsetof(IoRequest, p.mem.address) == 0x08, "memory address");
static_assert(offsetof(IoRequest, p.mem.unitSize) == 0x0C, "unit size");
static_assert(offsetof(IoRequest, p.mem.count) == 0x10, "count");
static_assert(offsetof(IoRequest, p.smbus.controllerType) == 0x08, "smbus type");
static_assert(offsetof(IoRequest, p.smbus.ioBase) == 0x0C, "smbus base");
static_assert(offsetof(IoRequest, p.smbus.slave) == 0x0E, "slave");
static_assert(offsetof(IoRequest, p.smbus.command) == 0x0F, "smbus command");
static_assert(offsetof(IoRequest, p.smbus.extra) == 0x10, "extra byte");
static_assert(offsetof(IoRequest, p.smbus.count) == 0x11, "smbus count");
static_assert(offsetof(IoRequest, p.ec.address) == 0x08, "ec address");
static_assert(offsetof(IoRequest, p.flash.command) == 0x08, "flash command");
static_assert(offsetof(IoRequest, p.flash.parameter) == 0x0C, "flash parameter");
static_assert(offsetof(IoRequest, data) == 0x14, "data area");

// MSR requests: input 4 bytes (read) or 12 bytes (write), output 8 bytes (read).
#pragma pack(push, 1)
struct MsrWriteRequest {
    uint32_t reg;
    uint32_t low;
    uint32_t high;
};
#pragma pack(pop)
static_assert(sizeof(MsrWriteRequest) == 12, "MSR write input");
