// The voltage regulator records the rail model keeps per rail, and the chip
// operations that read a rail's setting at start and write it on Apply. The
// operations talk to the chips through ChipBus (SMBus protocol 1 on
// controller 0, the embedded controller, the IT8720F's ports).
//
// A read that fails leaves its value 0 and reports false; an operation that
// changes some bits of a register writes nothing when its read failed. An
// operation of several writes stops at the first that fails and reports
// false: the chip may then hold part of the new setting, which the caller
// reads back.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/chip_access.h"

namespace oc {

struct ChipBus {
    ChipAccess* io = nullptr;
    WORD smbusBase = 0;  // I/O base of SMBus controller 0
};

class CKRPowerModule {
public:
    virtual ~CKRPowerModule() = default;
};

// uP6262 regulator channel: described, never accessed by the tool.
class CuP6262 : public CKRPowerModule {
public:
    CuP6262(uint8_t channel, uint8_t slave) : channel(channel), slave(slave) {}
    uint8_t channel;
    int32_t stepCount = 64;
    uint8_t slave;
};

// The maker's SMBus controller with eight level registers.
class CKorOne : public CKRPowerModule {
public:
    int32_t channels[2] = {0, 0};
    int32_t selector = 0;
    int32_t channelCount = 0;
    int32_t mode = 0;
    uint8_t slave = 0x5E;
    bool driving = false;  // the mode setting went through: the level registers drive the channels
};

// The maker's SMBus controller with one code register per rail.
class CKorTwo : public CKRPowerModule {
public:
    explicit CKorTwo(uint8_t reg) : reg(reg) {}
    uint8_t reg;
    uint8_t slave = 0x54;
};

// Rails set through embedded-controller registers.
class CKorThree : public CKRPowerModule {};

class CIT8266R : public CKRPowerModule {
public:
    int32_t levelCount = 8;
    uint8_t slave = 0x6E;
};

class CVT1115M : public CKRPowerModule {
public:
    int32_t entryCount = 0;
    std::vector<double> table;  // volts by entry, filled by BuildVr11Table
    uint8_t slave = 0xE0;
};

class CIT8720F : public CKRPowerModule {
public:
    uint8_t indexPort = 0x2E;
    uint8_t dataPort = 0x2F;
    uint16_t gpioBase = 0;       // 0 until read (and sane)
    bool gpioEnabled = false;    // the output that switches the range is driven
    int8_t rangeBit = -1;        // the range pin as last read or switched; -1 unknown
};

// --- CKorOne (slave 0x5E) ---
// false when the mode setting did not go through (the levels may then not
// drive the channels).
bool KorOneInit(ChipBus& bus, CKorOne& rec, const int32_t channels[2], int32_t selector);
bool KorOneSetMode(ChipBus& bus, CKorOne& rec);
// Both registers of the channel's pair, the lower first.
bool KorOneWriteLevel(ChipBus& bus, CKorOne& rec, uint8_t level);
// Level 0-15 (high nibble of the channel's register); false when not read.
bool KorOneReadLevel(ChipBus& bus, CKorOne& rec, int32_t* level);
// The level of both registers of the pair; false when either was not read
// or they differ (after a write that stopped half way).
bool KorOneReadPair(ChipBus& bus, CKorOne& rec, int32_t* level);
// The channel the record works on (1-8), or 0 for none.
int32_t KorOneChannel(const CKorOne& rec);

// --- CKorTwo (slave 0x54) ---
BOOL KorTwoWriteLevel(ChipBus& bus, CKorTwo& rec, uint8_t code);
bool KorTwoReadLevel(ChipBus& bus, CKorTwo& rec, uint8_t* code);

// --- embedded controller (board type 4) ---
// The two core-voltage mode flags, read once by the rail model.
struct EcVcoreMode {
    bool direct = false;
    bool locked = true;
};
enum : DWORD {
    EC_RAIL_FIRST = 0xC40,  // write registers 0xC40-0xC45; read-back +8
    EC_VCORE_DIRECT = 0xC46,
    EC_VCORE_READBACK = 0xC4E,
    EC_VCORE_LOCK = 0xC90,
    EC_VCORE_VID = 0xC91,
    EC_VID_REQUEST = 0xCA9,
    EC_VCORE_REQUEST = 0xCAB,
    EC_RAIL_REQUEST = 0xCAF,
    EC_VCORE_MODE = 0xCFD,
};
// *read (when given) tells whether the controller answered.
bool IsEcVcoreDirect(ChipBus& bus, bool* read = nullptr);
bool IsEcVcoreLocked(ChipBus& bus, bool* read = nullptr);
// false when a register it needed could not be read (the index is then
// computed from 0 for that register).
bool ReadEcVcoreIndex(ChipBus& bus, const EcVcoreMode& mode, int32_t* index);
// Each request register is applied only right after it was written: an
// apply first would give the core what an earlier, failed write left there.
BOOL WriteEcVcore(ChipBus& bus, const EcVcoreMode& mode, int32_t index);
// reg: 0xC40-0xC45. Clears the rail's request bit in 0xCAF, writes the code,
// sets the bit again (the rising edge makes the controller take the code),
// but only when the code went: the edge would apply an older one.
BOOL WriteEcRail(ChipBus& bus, DWORD reg, uint8_t code);

// --- CIT8266R (slave 0x6E) ---
void IT8266RPulse(ChipBus& bus, CIT8266R& rec);
// Level word: bit 6 -> register 18 bit 6, bit 8 -> 19 bit 0, bit 9 -> 19 bit 1.
// The two registers go in the order that keeps the level between them at or
// above the lower of the old and the new level (the voltage at or below the
// higher of the two).
bool IT8266RWriteLevel(ChipBus& bus, CIT8266R& rec, uint32_t word);
// Level 0-7 from the same bits; a record without slave reads as 7.
bool IT8266RReadLevel(ChipBus& bus, CIT8266R& rec, int32_t* level);

// --- CVT1115M (slave 0xE0) ---
void BuildVr11Table(CVT1115M& rec);
// Volts of the VID code in register 0x18 and its index (code - 2), or 0.0
// and -1 for a code outside 2-124. *read tells whether the chip answered.
float VT1115MReadVid(ChipBus& bus, CVT1115M& rec, int32_t* index, bool* read = nullptr);
bool VT1115MWriteVid(ChipBus& bus, CVT1115M& rec, uint8_t code);

// --- CIT8720F (ports 0x2E/0x2F) ---
// Each of the two is one configuration sequence under the sequence lock;
// false when it did not go through (the base then stays 0, the output is
// not taken as enabled).
bool IT8720FReadGpioBase(ChipBus& bus, CIT8720F& rec);
bool IT8720FEnableGpio(ChipBus& bus, CIT8720F& rec);
// true once the port reads back the new range.
bool IT8720FSetGpio(ChipBus& bus, CIT8720F& rec, bool set);
// A GPIO base the tool will touch: not 0 or 0xFFFF, 8-aligned.
bool IsSaneGpioBase(uint16_t base);
// GPIO data port bit 3 (set: the low range); false when the base is not sane
// or the port not read.
bool IT8720FReadRangeBit(ChipBus& bus, CIT8720F& rec, bool* set);

}  // namespace oc
