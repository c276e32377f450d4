// The hardware monitor tool's chip and sensor records, which kchhmw reads and
// fills in place, and the block the tool publishes in KVCXHNHWMINFO.
// The store records hold pointers: their 32-bit layout is the one the tool and
// the library agree on; 64-bit builds keep the field order with 8-byte pointers.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

// Lays out one set of sensor data in two forms. The working form starts at HwmInfo, whose four
// count and pointer pairs lead to separate arrays of chips, voltages, fans and temperatures; the
// library writes readings into those arrays while the tool keeps names, limits and drawing
// rectangles in the same records. The published form, HwmShareBlock, holds the same kinds of data
// in fixed arrays with the text inline, so it means the same in another process. The
// static_asserts pin both forms byte by byte, because separately built programs address these
// fields by offset.
struct ChipInfo;
struct VoltageSensor;
struct FanSensor;
struct TempSensor;

// Chip model ids of the registry value ModelID.
enum : int32_t {
    // The fixed int32_t base gives these constants the type of ChipInfo::modelId, so comparing the
    // two needs no conversion.
    HWM_MODEL_IT8720F = 1,
    HWM_MODEL_IT8512E_EC = 2,
};

// Each count gives the number of elements behind the pointer that follows it, so the two must
// change together. Readers step through an array by the record's full sizeof, which makes record
// size as binding as field order.
struct HwmInfo {
    int32_t chipCount;
    ChipInfo* chips;
    int32_t voltageCount;
    VoltageSensor* voltages;
    int32_t fanCount;
    FanSensor* fans;
    int32_t tempCount;
    TempSensor* temps;
};

// Has no pointer, so it is 12 bytes in both builds and HwmShareBlock can embed it unchanged.
struct ChipInfo {
    int32_t modelId;
    uint16_t vendorId;
    uint16_t deviceId;
    uint16_t indexPort;
    uint16_t dataPort;
};

// Head shared by the three sensor records.
struct HwmSensorHead {
    // Five 32-bit words come before the pointer, so name falls at 20 in a 32-bit build; a 64-bit
    // build inserts 4 bytes of padding and puts it at 24.
    int32_t chipIndex;
    int32_t present;  // registry name is not exactly "NONE"
    int32_t shown;    // row 50 pixels high when set, 1 pixel otherwise
    int32_t alarmOn;
    int32_t reserved;
    wchar_t* name;  // owned by the tool
};

// Control rectangles the sensor list stores while it draws a row (row
// coordinates, the row's top at 0).
struct HwmLimitAreas {
    // The order of the rectangles is part of the layout: each takes 16 bytes, so alarmBox starts
    // 64 bytes into the group, at 48 + 64 = 112 in a 32-bit VoltageSensor.
    RECT lowPlus;
    RECT lowMinus;
    RECT highPlus;
    RECT highMinus;
    RECT alarmBox;
    RECT lowText;
    RECT highText;
};

// The head must stay the first member so that the common fields have the same offsets in all three
// sensor records.
struct VoltageSensor {
    HwmSensorHead head;
    wchar_t* text2;  // always an empty owned string
    float r1;        // upper divider resistance
    float r2;        // lower divider resistance
    float value;     // volts, written by the library
    float lowLimit;
    float highLimit;
    HwmLimitAreas areas;
    // These bytes count towards the array stride: in a 32-bit build the rectangles end at 160 and
    // the tail brings the record to 192. Dropping it would shift every element after the first.
    uint8_t reservedTail[32];
};

struct FanSensor {
    HwmSensorHead head;
    int32_t reserved2;
    int32_t speed;  // rpm, written by the library
    int32_t lowLimit;
    int32_t highLimit;
    HwmLimitAreas areas;
    // The fan record alone has these six extra rectangles. They add 96 bytes after the common
    // areas, taking a 32-bit record from 152 to 248 before the tail.
    RECT modePlus;
    RECT modeMinus;
    RECT modeText;
    RECT dutyPlus;
    RECT dutyMinus;
    RECT dutyText;
    uint8_t reservedTail[32];
};

struct TempSensor {
    HwmSensorHead head;
    // Test for -1 before comparing with the limits; with a lowLimit of 0, a missing reading would
    // otherwise look like a temperature that is too low.
    int32_t temperature;  // degrees Celsius, -1 = no reading; written by the library
    int32_t lowLimit;
    int32_t highLimit;
    HwmLimitAreas areas;
    uint8_t reservedTail[32];
};

// The checks from here to the #if hold for both builds, since none of these types contains a
// pointer.
static_assert(sizeof(RECT) == 16, "RECT is four 32-bit values");
static_assert(sizeof(ChipInfo) == 12, "ChipInfo is 12 bytes");
static_assert(offsetof(ChipInfo, vendorId) == 4 && offsetof(ChipInfo, deviceId) == 6 &&
                  offsetof(ChipInfo, indexPort) == 8 && offsetof(ChipInfo, dataPort) == 10,
              "ChipInfo layout");
static_assert(sizeof(HwmLimitAreas) == 112, "seven rectangles");

#if !defined(_WIN64)
// A field added, moved or resized stops the 32-bit build here instead of silently shifting what
// the other side reads.
static_assert(sizeof(HwmInfo) == 32, "HwmInfo is eight 32-bit words");
static_assert(offsetof(HwmInfo, chips) == 4 && offsetof(HwmInfo, voltageCount) == 8 &&
                  offsetof(HwmInfo, voltages) == 12 && offsetof(HwmInfo, fanCount) == 16 &&
                  offsetof(HwmInfo, fans) == 20 && offsetof(HwmInfo, tempCount) == 24 &&
                  offsetof(HwmInfo, temps) == 28,
              "HwmInfo layout");
static_assert(sizeof(HwmSensorHead) == 24 && offsetof(HwmSensorHead, present) == 4 &&
                  offsetof(HwmSensorHead, shown) == 8 && offsetof(HwmSensorHead, alarmOn) == 12 &&
                  offsetof(HwmSensorHead, reserved) == 16 && offsetof(HwmSensorHead, name) == 20,
              "sensor head layout");
static_assert(sizeof(VoltageSensor) == 192, "VoltageSensor is 192 bytes");
static_assert(offsetof(VoltageSensor, text2) == 24 && offsetof(VoltageSensor, r1) == 28 &&
                  offsetof(VoltageSensor, r2) == 32 && offsetof(VoltageSensor, value) == 36 &&
                  offsetof(VoltageSensor, lowLimit) == 40 && offsetof(VoltageSensor, highLimit) == 44,
              "VoltageSensor fields");
// Checks each rectangle through the nested member, so swapping two of them inside HwmLimitAreas is
// caught although the total size would stay the same.
static_assert(offsetof(VoltageSensor, areas.lowPlus) == 48 && offsetof(VoltageSensor, areas.lowMinus) == 64 &&
                  offsetof(VoltageSensor, areas.highPlus) == 80 && offsetof(VoltageSensor, areas.highMinus) == 96 &&
                  offsetof(VoltageSensor, areas.alarmBox) == 112 && offsetof(VoltageSensor, areas.lowText) == 128 &&
                  offsetof(VoltageSensor, areas.highText) == 144,
              "VoltageSensor rectangles");
static_assert(sizeof(FanSensor) == 280, "FanSensor is 280 bytes");
static_assert(offsetof(FanSensor, reserved2) == 24 && offsetof(FanSensor, speed) == 28 &&
                  offsetof(FanSensor, lowLimit) == 32 && offsetof(FanSensor, highLimit) == 36,
              "FanSensor fields");
static_assert(offsetof(FanSensor, areas.lowPlus) == 40 && offsetof(FanSensor, areas.lowMinus) == 56 &&
                  offsetof(FanSensor, areas.highPlus) == 72 && offsetof(FanSensor, areas.highMinus) == 88 &&
                  offsetof(FanSensor, areas.alarmBox) == 104 && offsetof(FanSensor, areas.lowText) == 120 &&
                  offsetof(FanSensor, areas.highText) == 136 && offsetof(FanSensor, modePlus) == 152 &&
                  offsetof(FanSensor, modeMinus) == 168 && offsetof(FanSensor, modeText) == 184 &&
                  offsetof(FanSensor, dutyPlus) == 200 && offsetof(FanSensor, dutyMinus) == 216 &&
                  offsetof(FanSensor, dutyText) == 232,
              "FanSensor rectangles");
static_assert(sizeof(TempSensor) == 180, "TempSensor is 180 bytes");
static_assert(offsetof(TempSensor, temperature) == 24 && offsetof(TempSensor, lowLimit) == 28 &&
                  offsetof(TempSensor, highLimit) == 32,
              "TempSensor fields");
static_assert(offsetof(TempSensor, areas.lowPlus) == 36 && offsetof(TempSensor, areas.lowMinus) == 52 &&
                  offsetof(TempSensor, areas.highPlus) == 68 && offsetof(TempSensor, areas.highMinus) == 84 &&
                  offsetof(TempSensor, areas.alarmBox) == 100 && offsetof(TempSensor, areas.lowText) == 116 &&
                  offsetof(TempSensor, areas.highText) == 132,
              "TempSensor rectangles");
#else
// The 64-bit build: same order, 8-byte pointers, natural alignment.
static_assert(sizeof(HwmInfo) == 64, "HwmInfo, 64-bit");
// Each 4-byte count is followed by 4 bytes of padding so that its pointer is aligned to 8, which
// doubles the block from 32 to 64 bytes.
static_assert(offsetof(HwmInfo, chips) == 8 && offsetof(HwmInfo, voltageCount) == 16 &&
                  offsetof(HwmInfo, voltages) == 24 && offsetof(HwmInfo, fanCount) == 32 &&
                  offsetof(HwmInfo, fans) == 40 && offsetof(HwmInfo, tempCount) == 48 &&
                  offsetof(HwmInfo, temps) == 56,
              "HwmInfo layout, 64-bit");
static_assert(sizeof(HwmSensorHead) == 32 && offsetof(HwmSensorHead, name) == 24, "sensor head, 64-bit");
// The tail ends at 172 + 32 = 204, and the compiler rounds the size up to 208 to keep the pointers
// of the next array element aligned to 8.
static_assert(sizeof(VoltageSensor) == 208, "VoltageSensor, 64-bit");
static_assert(offsetof(VoltageSensor, text2) == 32 && offsetof(VoltageSensor, r1) == 40 &&
                  offsetof(VoltageSensor, r2) == 44 && offsetof(VoltageSensor, value) == 48 &&
                  offsetof(VoltageSensor, lowLimit) == 52 && offsetof(VoltageSensor, highLimit) == 56 &&
                  offsetof(VoltageSensor, areas) == 60 && offsetof(VoltageSensor, reservedTail) == 172,
              "VoltageSensor, 64-bit");
static_assert(sizeof(FanSensor) == 288, "FanSensor, 64-bit");
static_assert(offsetof(FanSensor, reserved2) == 32 && offsetof(FanSensor, speed) == 36 &&
                  offsetof(FanSensor, lowLimit) == 40 && offsetof(FanSensor, highLimit) == 44 &&
                  offsetof(FanSensor, areas) == 48 && offsetof(FanSensor, modePlus) == 160 &&
                  offsetof(FanSensor, dutyText) == 240 && offsetof(FanSensor, reservedTail) == 256,
              "FanSensor, 64-bit");
// Rounded up in the same way: 156 + 32 = 188 becomes 192.
static_assert(sizeof(TempSensor) == 192, "TempSensor, 64-bit");
static_assert(offsetof(TempSensor, temperature) == 32 && offsetof(TempSensor, lowLimit) == 36 &&
                  offsetof(TempSensor, highLimit) == 40 && offsetof(TempSensor, areas) == 44 &&
                  offsetof(TempSensor, reservedTail) == 156,
              "TempSensor, 64-bit");
#endif

// ---- KVCXHNHWMINFO: no pointers, the same in every build ----

enum : int32_t {
    // Capacities of the published arrays. HwmInfo's counts have no such bound, so code that fills
    // the block must stop at these numbers. Changing one moves everything behind its array.
    HWM_SHARE_CHIPS = 10,
    HWM_SHARE_VOLTAGES = 30,
    HWM_SHARE_FANS = 20,
    HWM_SHARE_TEMPS = 10,
    HWM_SHARE_NAME_UNITS = 40,  // 39 characters and the terminator
};

#pragma pack(push, 4)
// The first five words match HwmSensorHead in offset, but name holds the characters themselves, as
// a pointer would be meaningless in another process.
struct HwmShareHead {
    int32_t chipIndex;
    int32_t present;
    int32_t shown;
    int32_t reserved0;  // the alarm flag is not published
    int32_t reserved1;
    wchar_t name[HWM_SHARE_NAME_UNITS];
};

struct HwmShareVoltage {
    HwmShareHead head;
    // Ten 2-byte units fill offsets 100 to 119 and so place r1 at 120.
    wchar_t reservedText[10];
    float r1;
    float r2;
    float value;
    float lowLimit;
    float highLimit;
};

struct HwmShareFan {
    HwmShareHead head;
    int32_t reserved;
    int32_t speed;
    int32_t lowLimit;
    int32_t highLimit;
};

struct HwmShareTemp {
    HwmShareHead head;
    int32_t temperature;  // -1 = no reading
    int32_t lowLimit;
    int32_t highLimit;
};

// Each array takes its full capacity whatever its count says, so offsets are constant: voltages
// start at 128, and 30 records of 140 bytes put fanCount at 128 + 4200 = 4328.
struct HwmShareBlock {
    int32_t chipCount;
    ChipInfo chips[HWM_SHARE_CHIPS];
    int32_t voltageCount;
    HwmShareVoltage voltages[HWM_SHARE_VOLTAGES];
    int32_t fanCount;
    HwmShareFan fans[HWM_SHARE_FANS];
    int32_t tempCount;
    HwmShareTemp temps[HWM_SHARE_TEMPS];
};
#pragma pack(pop)

// The inline names depend on this: with 4-byte characters, name would take 160 bytes instead of 80
// and the head would grow from 100 to 180.
static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
static_assert(sizeof(HwmShareHead) == 100 && offsetof(HwmShareHead, reserved0) == 12 &&
                  offsetof(HwmShareHead, reserved1) == 16 && offsetof(HwmShareHead, name) == 20,
              "shared head");
static_assert(sizeof(HwmShareVoltage) == 140 && offsetof(HwmShareVoltage, reservedText) == 100 &&
                  offsetof(HwmShareVoltage, r1) == 120 && offsetof(HwmShareVoltage, r2) == 124 &&
                  offsetof(HwmShareVoltage, value) == 128 && offsetof(HwmShareVoltage, lowLimit) == 132 &&
                  offsetof(HwmShareVoltage, highLimit) == 136,
              "HwmShareVoltage");
static_assert(sizeof(HwmShareFan) == 116 && offsetof(HwmShareFan, reserved) == 100 &&
                  offsetof(HwmShareFan, speed) == 104 && offsetof(HwmShareFan, lowLimit) == 108 &&
                  offsetof(HwmShareFan, highLimit) == 112,
              "HwmShareFan");
static_assert(sizeof(HwmShareTemp) == 112 && offsetof(HwmShareTemp, temperature) == 100 &&
                  offsetof(HwmShareTemp, lowLimit) == 104 && offsetof(HwmShareTemp, highLimit) == 108,
              "HwmShareTemp");
// The sum is 16 bytes of counts, 120 of chips, 4200 of voltages, 2320 of fans and 1120 of
// temperatures.
static_assert(sizeof(HwmShareBlock) == 7776, "HwmShareBlock is 7776 bytes");
static_assert(offsetof(HwmShareBlock, chips) == 4 && offsetof(HwmShareBlock, voltageCount) == 124 &&
                  offsetof(HwmShareBlock, voltages) == 128 && offsetof(HwmShareBlock, fanCount) == 4328 &&
                  offsetof(HwmShareBlock, fans) == 4332 && offsetof(HwmShareBlock, tempCount) == 6652 &&
                  offsetof(HwmShareBlock, temps) == 6656,
              "HwmShareBlock layout");
// A name lies 20 bytes into its record, so the first fan's name is at 4332 + 20 = 4352.
static_assert(offsetof(HwmShareBlock, voltages[0].head.name) == 148 &&
                  offsetof(HwmShareBlock, fans[0].head.name) == 4352 &&
                  offsetof(HwmShareBlock, temps[0].head.name) == 6676,
              "first names");
