// The board models: which chips sit where on each board type.
//
// To add a chip: write its model in devices/<chip>.h/.cpp, define its
// object(s) below (static storage, constexpr constructor), and attach it in
// the builder of every board type that carries it. A chip whose registers
// differ per model gets one object per model, or is configured by the
// builder before it is attached (attach resets it).
#include "board/models.h"

#include "board/board.h"
#include "devices/ec_flash_slots.h"
#include "devices/ec_monitor.h"
#include "devices/ec_overclock_firmware.h"
#include "devices/ics9lprs139.h"
#include "devices/ics9lprs919.h"
#include "devices/ics9lrs4105.h"
#include "devices/it8266r.h"
#include "devices/it8720f.h"
#include "devices/kor_one.h"
#include "devices/kor_two.h"
#include "devices/led_controller.h"
#include "devices/mch_bar.h"
#include "devices/memory_regions.h"
#include "devices/pci_config_function.h"
#include "devices/pit_speaker.h"
#include "devices/ram_port.h"
#include "devices/smbus_host.h"
#include "devices/smbus_register_file.h"
#include "devices/time_stamp_counter.h"
#include "devices/up6262.h"
#include "devices/vt1115m.h"

namespace board {

namespace {

// --- devices every model carries ---------------------------------------------

uint8_t gBiosImage[BOARD_BIOS_SIZE];
BiosRom gBios("BIOS area", gBiosImage);
uint8_t gRamStorage[BOARD_RAM_SIZE];
RamRegion gRam("scratch RAM", BOARD_RAM_BASE, gRamStorage, BOARD_RAM_SIZE);

// DMA page registers: plain latches.
RamPort gDmaPages("DMA page registers", 0x80, 0x10);

PciConfigFunction gHostBridge("host bridge", 0, 0, 0);
PciConfigFunction gLpcBridge("LPC bridge", 0, 31, 0);
SmbusHostFunction gSmbusHost0("SMBus controller 0", 0, 31, 3);
SmbusHostFunction gSmbusHost1("SMBus controller 1", 0, 31, 4);
PciConfigFunction gUncore("memory controller", 0xFF, 3, 4);

// Memory modules' SPD EEPROMs on bus 0 (read-only), a setup EEPROM on bus 1.
SmbusRegisterFile gSpd0("SPD DIMM0", 0xA0);
SmbusRegisterFile gSpd1("SPD DIMM1", 0xA2);
SmbusRegisterFile gSetupEeprom("setup EEPROM", 0xAE);

// The speaker on every model; the hardware monitor: IT8720F Super I/O on
// types 1-3, the embedded controller's monitor map on type 4.
PitSpeaker gPit("8254 timer, speaker channel");
SpeakerGate gSpeakerGate("system control port B", &gPit);
It8720fMonitor gIt8720f("IT8720F hardware monitor", 0x295);
It8720fConfig gIt8720fConfig("IT8720F configuration", 0x2E);
It8720fGpio gIt8720fGpio("IT8720F GPIO", &gIt8720fConfig);
EcMonitor gEcMonitor("EC hardware monitor");

// The LED ring controller on SMBus controller 0 of types 1-3 (none on type 4).
LedController gLedController("LED ring controller", 0x48);

// Clocks: one generator per board type at SMBus 0xD2 (the X58 board's also
// behind its EC firmware); the time-stamp counter counts on its base clock.
Ics9lprs919 gClock919("ICS 9LPRS919 clock generator");
Ics9lprs139 gClock139("ICS 9LPRS139 clock generator");
Ics9lrs4105 gClock4105("ICS 9LRS4105 clock generator");
TimeStampCounter gTsc("time-stamp counter");
MchBar gMchBar("MCHBAR");

// Voltage regulators and controllers on SMBus 0.
Vt1115m gVt1115m("VT1115M core regulator", 0x32);  // VID 0x32: 1.300 V
It8266r gIt8266r("IT8266R VID controller");
KorOne gKorOne("KorOne voltage controller");
KorTwo gKorTwo("KorTwo voltage controller");
Up6262 gUp6262a("uP6262 regulator A", 0x60);
Up6262 gUp6262b("uP6262 regulator B", 0x6A);
EcOverclockFirmware gEcFirmware(&gClock4105);

// The EC's flash-slot firmware on types 2-4 (type 1's EC only records the
// last flash command): its RAM window and status register.
EcFlashSlots gFlashSlots("EC flash-slot firmware");
EcFlashRam gFlashWindow("EC flash-slot window", &gFlashSlots, BOARD_FLASH_WINDOW, BOARD_FLASH_SLOT_SIZE);
EcFlashRam gFlashStatus("EC flash-slot status", &gFlashSlots, BOARD_FLASH_STATUS, 1);

// Readings of each board's monitor (the dividers of its registration file:
// +5V and 5VSB 6.8k/10k, +12V 30k/10k); type 2 boards read input 1 three
// counts low, and only the X48 board has fans on inputs 3 and 4.
const It8720fNominal kMonitorX48 = {{81, 112, 206, 186, 187, 75, 69, 186, 188}, {42, 36, 47}, {2100, 1550, 1250, 1100, 900}};
const It8720fNominal kMonitorP45 = {{77, 115, 206, 186, 187, 75, 69, 186, 188}, {38, 34, 44}, {1900, 1400, 1150, 0, 0}};

// --- PCI configuration ---------------------------------------------------------

// MCHBAR (0x48) of the 4-series and X48 host bridges.
const PciRegInit kMchRegs[] = {{0x48, 0xFED14001u, 0xFFFFC001u}};
const PciFunctionInit kHostX48 = {0x8086, 0x29E0, 0x060000, 0x01, 0x00, kMchRegs, 1};
const PciFunctionInit kHostP45 = {0x8086, 0x2E20, 0x060000, 0x03, 0x00, kMchRegs, 1};
const PciFunctionInit kHostX58 = {0x8086, 0x3405, 0x060000, 0x13, 0x00, nullptr, 0};

const PciFunctionInit kLpcIch9R = {0x8086, 0x2916, 0x060100, 0x02, 0x80, nullptr, 0};
const PciFunctionInit kLpcIch10R = {0x8086, 0x3A16, 0x060100, 0x00, 0x80, nullptr, 0};
const PciFunctionInit kLpcIch10 = {0x8086, 0x3A18, 0x060100, 0x00, 0x80, nullptr, 0};

// BAR4: 32 bytes of I/O; HOSTC (0x40): host enabled.
const PciRegInit kSmbus0Regs[] = {{0x20, BOARD_SMBUS0_BASE | 1u, 0x0000FFE0u}, {0x40, 0x01u, 0x0000001Fu}};
const PciRegInit kSmbus1Regs[] = {{0x20, BOARD_SMBUS1_BASE | 1u, 0x0000FFE0u}, {0x40, 0x01u, 0x0000001Fu}};
const PciFunctionInit kSmbusIch9 = {0x8086, 0x2930, 0x0C0500, 0x02, 0x00, kSmbus0Regs, 2};
const PciFunctionInit kSmbusIch10 = {0x8086, 0x3A30, 0x0C0500, 0x00, 0x00, kSmbus0Regs, 2};
const PciFunctionInit kSmbusSecond = {BOARD_SMBUS1_VENDOR, 0x3372, 0x0C0500, 0x01, 0x00, kSmbus1Regs, 2};

// Uncore memory controller of the X58 board: bits 0-4 of 0x50 are the memory ratio.
const PciRegInit kUncoreRegs[] = {{0x50, 0x00000008u, 0x0000001Fu}};
const PciFunctionInit kUncoreX58 = {0x8086, 0x2C1C, 0x060000, 0x04, 0x00, kUncoreRegs, 1};

// --- SPD contents ----------------------------------------------------------------

struct SpdImage {
    uint8_t bytes[256];
};

// Bytes 0-2 (size, total, memory type), 9 (cycle time) and a part number.
constexpr SpdImage MakeSpd(uint8_t memoryType, uint8_t cycleTime) {
    SpdImage s{};
    s.bytes[0] = 0x80;
    s.bytes[1] = 0x08;
    s.bytes[2] = memoryType;
    s.bytes[3] = 0x0E;
    s.bytes[4] = 0x0A;
    s.bytes[5] = 0x61;
    s.bytes[9] = cycleTime;
    const char part[] = "KRV2G-HALDEN";
    for (int i = 0; part[i]; ++i) s.bytes[73 + i] = uint8_t(part[i]);
    return s;
}

constexpr SpdImage kSpdDdr2_800 = MakeSpd(0x08, 0x25);
constexpr SpdImage kSpdDdr3_1333 = MakeSpd(0x0B, 0x15);

struct Mask {
    uint8_t bytes[256];
};
constexpr Mask MakeReadOnly() {
    Mask m{};
    for (int i = 0; i < 256; ++i) m.bytes[i] = 0xFF;
    return m;
}
constexpr Mask kAllReadOnly = MakeReadOnly();

// --- MSRs ------------------------------------------------------------------------

struct MsrInit {
    uint32_t index;
    uint64_t value;
    uint64_t writeMask;
};

// Core 2 processors: PERF_STATUS holds ratio << 8 | VID now and at most.
const MsrInit kMsrQx9650[] = {
    {0x17, 0x0004000000000000ull, 0},             // IA32_PLATFORM_ID
    {0x2A, 0x0000000002400000ull, 0},             // EBL_CR_POWERON: ratio 9
    {0xCD, 0x0000000000000004ull, 0},             // FSB_FREQ: 333 MHz
    {0x198, 0x0000092A00000924ull, 0},            // IA32_PERF_STATUS
    {0x199, 0x0000000000000924ull, 0xFFFFull},    // IA32_PERF_CTL
    {0x1A0, 0x0000000000850089ull, 0x00410000ull},  // IA32_MISC_ENABLE
};
const MsrInit kMsrE8400[] = {
    {0x17, 0x0004000000000000ull, 0},
    {0x2A, 0x0000000002400000ull, 0},
    {0xCD, 0x0000000000000004ull, 0},
    {0x198, 0x0000092000000920ull, 0},
    {0x199, 0x0000000000000920ull, 0xFFFFull},
    {0x1A0, 0x0000000000850089ull, 0x00410000ull},
};
const MsrInit kMsrE7400[] = {
    {0x17, 0x0004000000000000ull, 0},
    {0x2A, 0x0000000002800000ull, 0},             // ratio 10 (and a half, in PERF_STATUS bit 14)
    {0xCD, 0x0000000000000000ull, 0},             // 266 MHz
    {0x198, 0x00004A2200004A22ull, 0},
    {0x199, 0x0000000000004A22ull, 0xFFFFull},
    {0x1A0, 0x0000000000850089ull, 0x00410000ull},
};
// Core i7-920: 20 x 133 MHz.
const MsrInit kMsrI7920[] = {
    {0x17, 0x0000000000000000ull, 0},
    {0xCE, 0x0000000030001400ull, 0},             // MSR_PLATFORM_INFO: max non-turbo ratio 20
    {0x198, 0x0000000000001400ull, 0},
    {0x199, 0x0000000000001400ull, 0xFFFFull},
    {0x1A0, 0x0000000000850089ull, 0x00410000ull},
    {0x1AD, 0x0000000015151516ull, 0},            // MSR_TURBO_RATIO_LIMIT
};

// --- builders --------------------------------------------------------------------

struct CommonParts {
    const PciFunctionInit* host;
    const PciFunctionInit* lpc;
    const PciFunctionInit* smbus0;
    const SpdImage* spd;
    const MsrInit* msrs;
    uint32_t msrCount;
};

bool AttachCommon(Board& b, uint32_t type, const CommonParts& p) {
    gBios.setIdentification(FindBoardModel(type)->biosId);
    gHostBridge.configure(p.host);
    gLpcBridge.configure(p.lpc);
    gSmbusHost0.configure(p.smbus0);
    gSmbusHost1.configure(&kSmbusSecond);
    gSpd0.configure(p.spd->bytes, kAllReadOnly.bytes);
    gSpd1.configure(p.spd->bytes, kAllReadOnly.bytes);
    gSetupEeprom.configure(nullptr, nullptr);

    bool ok = b.attach(&gBios) && b.attach(&gRam) && b.attach(&gDmaPages) && b.attach(&gPit) &&
              b.attach(&gSpeakerGate) && b.attach(&gHostBridge) &&
              b.attach(&gLpcBridge) && b.attachSmbusHost(0, &gSmbusHost0) && b.attachSmbusHost(1, &gSmbusHost1) &&
              b.attach(0, &gSpd0) && b.attach(0, &gSpd1) && b.attach(1, &gSetupEeprom);
    for (uint32_t i = 0; ok && i < p.msrCount; ++i) ok = b.addMsr(p.msrs[i].index, p.msrs[i].value, p.msrs[i].writeMask);
    return ok;
}

template <size_t N>
constexpr uint32_t Count(const MsrInit (&)[N]) {
    return uint32_t(N);
}

// vcore: what the monitor's VCORE input (0) measures, or null.
bool AttachSuperIo(Board& b, const It8720fNominal* nominal, VoltageSource* vcore) {
    gIt8720f.configure(nominal);
    if (vcore) gIt8720f.connect(0, vcore, 0);
    gIt8720fConfig.setGpio(&gIt8720fGpio);
    return b.attach(&gIt8720f) && b.attach(&gIt8720fConfig) && b.attach(&gIt8720fGpio);
}

bool AttachLedRing(Board& b) { return b.attach(0, &gLedController); }

// The clock generator at SMBus 0xD2 and the counter running at its base
// clock times the processor's reference ratio (given times two).
bool AttachClock(Board& b, IcsClockChip* clock, uint32_t ratioTimesTwo) {
    clock->setFollower(&gTsc);
    gTsc.configure(clock, ratioTimesTwo);
    return b.attach(0, clock) && b.attach(&gTsc);
}

// MCHBAR's clock configuration byte: bits 4-6 memory rate, 0-2 FSB strap.
constexpr uint8_t kClkCfgDdr2_800Fsb333 = 0x34;
constexpr uint8_t kClkCfgDdr2_800Fsb266 = 0x30;

bool AttachFlashSlots(Board& b) {
    return b.attach(&gFlashSlots) && b.attach(&gFlashWindow) && b.attach(&gFlashStatus);
}

// X48 + ICH9R, Core 2 Extreme (ratio 9).
bool BuildType1(Board& b) {
    gMchBar.configure(kClkCfgDdr2_800Fsb333);
    return AttachCommon(b, 1, {&kHostX48, &kLpcIch9R, &kSmbusIch9, &kSpdDdr2_800, kMsrQx9650,
                            Count(kMsrQx9650)}) &&
           AttachSuperIo(b, &kMonitorX48, &gVt1115m) && AttachClock(b, &gClock919, 18) && b.attach(&gMchBar) &&
           b.attach(0, &gIt8266r) && b.attach(0, &gVt1115m) && b.attach(0, &gKorOne) && b.attach(0, &gUp6262a) &&
           AttachLedRing(b);
}

// The P45/P43 boards' regulators.
bool AttachType2Regulators(Board& b) {
    gMchBar.configure(kClkCfgDdr2_800Fsb266);
    return b.attach(&gMchBar) && b.attach(0, &gKorTwo) && b.attach(0, &gUp6262a) && b.attach(0, &gUp6262b);
}

// P45 + ICH10R, Core 2 Duo (ratio 9).
bool BuildType2(Board& b) {
    return AttachCommon(b, 2, {&kHostP45, &kLpcIch10R, &kSmbusIch10, &kSpdDdr2_800, kMsrE8400,
                            Count(kMsrE8400)}) &&
           AttachSuperIo(b, &kMonitorP45, nullptr) && AttachClock(b, &gClock139, 18) && AttachType2Regulators(b) &&
           AttachLedRing(b) && AttachFlashSlots(b);
}

// P43 + ICH10: the type 2 board's smaller variant (ratio 10.5).
bool BuildType3(Board& b) {
    return AttachCommon(b, 3, {&kHostP45, &kLpcIch10, &kSmbusIch10, &kSpdDdr2_800, kMsrE7400,
                            Count(kMsrE7400)}) &&
           AttachSuperIo(b, &kMonitorP45, nullptr) && AttachClock(b, &gClock139, 21) && AttachType2Regulators(b) &&
           AttachLedRing(b) && AttachFlashSlots(b);
}

// X58 + ICH10R, Core i7 (ratio 20); rails and clock through the EC firmware,
// whose core, CPU_VTT, IOH and DRAM outputs the EC monitor's inputs 0-3 measure.
bool BuildType4(Board& b) {
    gUncore.configure(&kUncoreX58);
    gEcMonitor.configure(nullptr);
    gEcMonitor.connect(0, &gEcFirmware, EcOverclockFirmware::kCoreOutput);
    gEcMonitor.connect(1, &gEcFirmware, 2);
    gEcMonitor.connect(2, &gEcFirmware, 3);
    gEcMonitor.connect(3, &gEcFirmware, 0);
    bool ok = AttachCommon(b, 4, {&kHostX58, &kLpcIch10R, &kSmbusIch10, &kSpdDdr3_1333, kMsrI7920,
                                  Count(kMsrI7920)}) &&
              b.attach(&gUncore) && AttachClock(b, &gClock4105, 40) && b.attach(&gEcMonitor) &&
              b.attach(gEcMonitor.fanWindow()) && AttachFlashSlots(b);
    for (uint32_t i = 0; ok && i < EcOverclockFirmware::kWindows; ++i) ok = b.attach(gEcFirmware.window(i));
    return ok;
}

}  // namespace

bool BuildBoardModel(Board& board, uint32_t type) {
    switch (type) {
        case 1:
            return BuildType1(board);
        case 2:
            return BuildType2(board);
        case 3:
            return BuildType3(board);
        case 4:
            return BuildType4(board);
        default:
            return false;
    }
}

}  // namespace board
