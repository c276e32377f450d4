// The simulated mainboard behind the stand-in driver: its models, the
// private control code that tests and tools use to drive it, and the layout
// of its access log. Shared by the driver, the board library, board.exe and
// the tests; never used by the product's programs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "io_request.h"

// ---------------------------------------------------------------------------
// Board models. The BIOS area of each carries "$KB$" + biosId.

struct BoardModel {
    uint32_t type;       // board type 1..4
    const char* name;    // model name used by the registration files
    const char* biosId;  // identification string in the BIOS area
};

inline constexpr BoardModel kBoardModels[] = {
    {1, "KRV-X48T", "KRV-X48T-HALDEN V1.02"},
    {2, "KRV-P45H", "KRV-P45H-HALDEN V2.10"},
    {3, "KRV-P43L", "KRV-P43L-HALDEN V2.01"},
    {4, "KRV-X58E", "KRV-X58E-HALDEN V3.05"},
};
inline constexpr uint32_t kBoardModelCount = sizeof(kBoardModels) / sizeof(kBoardModels[0]);
inline constexpr uint32_t kBoardDefaultType = 2;

inline const BoardModel* FindBoardModel(uint32_t type) {
    for (uint32_t i = 0; i < kBoardModelCount; ++i)
        if (kBoardModels[i].type == type) return &kBoardModels[i];
    return nullptr;
}

// Where the driver finds the model to build when it starts (REG_DWORD 1..4;
// missing or anything else: kBoardDefaultType).
#define HP_BOARD_SIM_KEY L"Software\\Korvane\\BoardSimulator"
#define HP_BOARD_SIM_KERNEL_KEY L"\\Registry\\Machine\\Software\\Korvane\\BoardSimulator"
#define HP_BOARD_SIM_VALUE L"BoardType"
// The EC's flash slots (REG_BINARY, BOARD_FLASH_IMAGE_SIZE bytes, slot index 0
// first): loaded when the driver starts, written after each change.
#define HP_BOARD_SIM_FLASH_VALUE L"EcFlash"

// Fixed facts of the simulated hardware that tests rely on.
enum : uint32_t {
    BOARD_SMBUS0_BASE = 0x0400,  // controller 0, PCI 00:1F.3, Intel
    BOARD_SMBUS1_BASE = 0x0500,  // controller 1, PCI 00:1F.4, other vendor
    BOARD_SMBUS1_VENDOR = 0x1106,
    BOARD_BIOS_BASE = 0xE0000,
    BOARD_BIOS_SIZE = 0x20000,
    BOARD_RAM_BASE = 0x90000,  // writable scratch RAM
    BOARD_RAM_SIZE = 0x10000,
};

// SMBus requests on this board: the controller is the one whose BAR4 base is
// the request's I/O base and whose type code (smbus_types.h: Intel vendor 1,
// any other 2) is the request's type. Protocol 1 moves one byte (count 1),
// protocol 8 count bytes from register `command` upward (a read needs count
// >= 1), protocol 0x10 one byte without a register (a read returns the byte
// at the slave's address pointer, a write sends `command`). Bit 0 of the
// slave address and the extra byte carry no meaning. An absent slave does
// not acknowledge: the request fails.

// ---------------------------------------------------------------------------
// Private control code: METHOD_BUFFERED, function 0x810.

enum : uint32_t { IOCTL_BOARD_CONTROL = HP_CTL_CODE(0x810) };
static_assert(IOCTL_BOARD_CONTROL == 0x2040, "board control code");

enum : uint32_t {
    BOARD_CONTROL_VERSION = 1,
    BOARD_CONTROL_MAGIC = 0x4442564B,  // "KVBD"
};

enum : uint32_t {
    BOARD_OP_PING = 1,         // -> BoardStatus
    BOARD_OP_EMPTY = 2,        // answered without touching the board (round-trip benchmark); value =
                               // zero bytes to send back (at most the output size)
    BOARD_OP_SELECT = 3,       // value = board type; rebuilds the board
    BOARD_OP_REG_GET = 4,      // kind, address, reg -> BoardControlReply.value (+value2)
    BOARD_OP_REG_SET = 5,      // kind, address, reg, value (+value2)
    BOARD_OP_FAULT_SET = 6,    // kind, address, value = BOARD_FAULT_*
    BOARD_OP_FAULT_CLEAR = 7,  // every fault
    BOARD_OP_LOG_READ = 8,     // value = 1: clear after reading -> BoardLogHeader + entries
    BOARD_OP_LOG_CLEAR = 9,
    BOARD_OP_TIME = 10,        // value = BOARD_TIME_*, value2 = milliseconds for ADVANCE
    BOARD_OP_FLASH_READ = 11,   // address = slot index 0-7 -> BOARD_FLASH_SLOT_SIZE bytes
    BOARD_OP_FLASH_WRITE = 12,  // address = slot index; the slot's bytes follow the request
    BOARD_OP_FLASH_ERASE = 13,  // every slot back to 0xFF
};

// Device kinds of BOARD_OP_REG_* and BOARD_OP_FAULT_SET.
enum : uint32_t {
    BOARD_DEV_PORT = 1,      // address = port; reg = the claiming device's register, or BOARD_REG_BUS
    BOARD_DEV_SMBUS = 2,     // address = BOARD_SMBUS_ADDR(bus, slave); reg = device register
    BOARD_DEV_EC = 3,        // address = EC RAM address; reg unused
    BOARD_DEV_PCI = 4,       // address = type-1 address (bus/device/function); reg = config register (dword)
    BOARD_DEV_MEMORY = 5,    // address = physical address (one byte)
    BOARD_DEV_MSR = 6,       // address = MSR number; value = low half, value2 = high half
    BOARD_DEV_EC_FLASH = 7,  // reg: 0 last command, 1 last parameter, 2 number of commands (get only),
                             // BOARD_FLASH_REG_* of the slot firmware (types 2-4)
};

// The EC's flash slots: slot index n (the tool's "Slot n+1") at flash
// address 0x7F000 - n * 0x1000, read through the EC RAM window 0x200-0x2FF
// (flash command 3), stored from it (command 1, then 2); 0xCF0 bit 5 says a
// copy is done (set by the EC, cleared only by the host), its other bits are
// BOARD_FLASH_STATUS_PATTERN.
enum : uint32_t {
    BOARD_FLASH_SLOTS = 8,
    BOARD_FLASH_SLOT_SIZE = 256,
    BOARD_FLASH_IMAGE_SIZE = BOARD_FLASH_SLOTS * BOARD_FLASH_SLOT_SIZE,
    BOARD_FLASH_FIRST_ADDRESS = 0x7F000,  // slot index 0; each further slot 0x1000 lower
    BOARD_FLASH_WINDOW = 0x200,
    BOARD_FLASH_STATUS = 0xCF0,
    BOARD_FLASH_COPY_DONE = 0x20,
    BOARD_FLASH_STATUS_PATTERN = 0x4C,
    BOARD_FLASH_CMD_ARM = 1,
    BOARD_FLASH_CMD_STORE = 2,
    BOARD_FLASH_CMD_COPY = 3,
};

// Registers of the slot firmware (BOARD_DEV_EC_FLASH, address unused).
enum : uint32_t {
    BOARD_FLASH_REG_COPY_MS = 3,      // board time from command 3 to bit 5 (default 5)
    BOARD_FLASH_REG_COMMIT_MS = 4,    // board time from command 2 until the slot holds the record (default 40)
    BOARD_FLASH_REG_FAULT = 5,        // BOARD_FLASH_FAULT_* bits
    BOARD_FLASH_REG_FAULT_SLOTS = 6,  // bit n: the faults hit slot index n; 0: every slot
    BOARD_FLASH_REG_ARMED = 7,        // get: the armed flash address, 0 when none
    BOARD_FLASH_REG_BUSY = 8,         // get: 1 while a store is being committed
};

enum : uint32_t {
    BOARD_FLASH_FAULT_NO_FLAG = 1,  // command 3 is taken but nothing is copied and bit 5 never rises
    BOARD_FLASH_FAULT_DROP = 2,     // command 2 is taken but the slot keeps its bytes
    BOARD_FLASH_FAULT_REFUSE = 4,   // every command is refused (the request fails)
};

// reg of BOARD_DEV_PORT that means "the port itself" (a bus access without log or faults).
enum : uint32_t { BOARD_REG_BUS = 0xFFFFFFFFu };

// SMBus addresses in control requests: bus index in bits 8-15, 8-bit slave address below.
// For faults, BOARD_SMBUS_ANY_BUS matches the slave on either controller.
#define BOARD_SMBUS_ADDR(bus, slave) ((((uint32_t)(bus)) << 8) | ((uint32_t)(slave) & 0xFFu))
enum : uint32_t { BOARD_SMBUS_ANY_BUS = 0xFF };

enum : uint32_t {
    BOARD_FAULT_NONE = 0,
    BOARD_FAULT_REFUSE = 1,     // the request fails
    BOARD_FAULT_NO_ANSWER = 2,  // reads give 0xFF and writes are lost; an SMBus slave does not acknowledge
};

enum : uint32_t {
    BOARD_TIME_RUN = 0,
    BOARD_TIME_FREEZE = 1,
    BOARD_TIME_ADVANCE = 2,
};

#pragma pack(push, 1)
struct BoardControlRequest {
    uint32_t op;
    uint32_t kind;
    uint32_t address;
    uint32_t reg;
    uint32_t value;
    uint32_t value2;
};

struct BoardControlReply {
    uint32_t value;
    uint32_t value2;
};

struct BoardStatus {
    uint32_t magic;       // BOARD_CONTROL_MAGIC
    uint32_t version;     // BOARD_CONTROL_VERSION
    uint32_t boardType;   // the model now built
    uint32_t timeFrozen;  // 1 while the board clock stands still
    uint32_t nowLow;      // board clock in ms
    uint32_t nowHigh;
    uint32_t logCount;    // entries now in the access log
    uint32_t logTotal;    // requests logged since the board was built
};
#pragma pack(pop)
static_assert(sizeof(BoardControlRequest) == 24, "control request");
static_assert(sizeof(BoardControlReply) == 8, "control reply");
static_assert(sizeof(BoardStatus) == 32, "status");

// ---------------------------------------------------------------------------
// Access log: one entry per hardware request the board served (or failed).

// Entry kinds: the IoRequest command bits, and these for the other two codes.
enum : uint32_t {
    BOARD_LOG_MSR_READ = 0x100000,
    BOARD_LOG_MSR_WRITE = 0x200000,
    BOARD_LOG_BIOS_COPY = 0x400000,
};

enum : uint32_t {
    BOARD_RESULT_OK = 0,
    BOARD_RESULT_FAILED = 1,     // refused by a fault or by the device, or nothing there to serve it
    BOARD_RESULT_NO_ANSWER = 2,  // served with 0xFF read / write lost (the request succeeded)
    BOARD_RESULT_NO_ACK = 3,     // SMBus slave absent or silent (the request failed)
};

#pragma pack(push, 1)
// Field use per kind:
//   port:       address = port, width = 1/2/4, value
//   indexed:    address = index port, reg = register, length = data port, value
//   PCI:        address = type-1 address with bit 31, reg = register, value
//   memory/BIOS copy: address, width = unit size, length = bytes, value = first bytes
//   SMBus:      address = BOARD_SMBUS_ADDR(bus, slave) (bus 0xFF: no controller matched),
//               reg = command, width = protocol, length = bytes, value = first bytes
//   EC:         address, value
//   EC flash:   address = command, reg = parameter
//   MSR:        address = register, value = low half, reg = high half
struct BoardLogEntry {
    uint32_t sequence;  // counts from 1 since the board was built
    uint32_t kind;
    uint32_t address;
    uint32_t reg;
    uint32_t value;
    uint32_t length;
    uint32_t width;
    uint32_t result;  // BOARD_RESULT_*
};

struct BoardLogHeader {
    uint32_t count;    // entries that follow, oldest first
    uint32_t total;    // requests logged since the board was built
    uint32_t dropped;  // entries that no longer fit the ring
    uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(BoardLogEntry) == 32, "log entry");
static_assert(sizeof(BoardLogHeader) == 16, "log header");
