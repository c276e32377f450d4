/*
 * Runs the IT8720F model over two register sets: monitor registers behind indexPort_ and
 * dataPort_, and configuration registers behind configIndexAddr_ and the port after it. Setup
 * detects the chip, saves its fan registers and starts the alarm job; ReleaseModel stops the job
 * and writes the saved values back. In between, the fan mode and duty getters answer from enable_
 * and workingPwm_ without asking the chip, so a setter has to update these together with the
 * registers. Sensor values are read from the chip on each call and pass through a history where
 * there is one.
 */
#include "monitor_library/conversions.h"
#include "monitor_library/sio_model.h"

using namespace hwm;

// Saving and restoring follow this order. SavedSlot searches the table by register number, so a
// register that is looked up in saved_ must stay listed, or its slot would be -1. The length 24 is
// repeated in the loops.
const BYTE CSIO_ITE_IT8720F::kSavedRegisters[24] = {
    0x13, 0x14, 0x15, 0x16, 0x17, 0x60, 0x68, 0x70, 0x61, 0x69, 0x71, 0x62,
    0x6A, 0x72, 0x63, 0x6B, 0x73, 0x64, 0x6C, 0x74, 0x65, 0x6D, 0x75, 0x0B,
};

namespace {

enum : BYTE {
    REG_CONFIG = 0x00,
    REG_FAN_CONTROL = 0x13,
    REG_PWM0 = 0x15,
    REG_ADC_ENABLE = 0x50,
    REG_VOLTAGE0 = 0x20,
    REG_TEMP0 = 0x29,
    CFG_EXIT = 0x02,
    CFG_LDN = 0x07,
};

// Index of a register in the saved area.
int SavedSlot(BYTE reg) {
    for (int i = 0; i < 24; ++i)
        if (CSIO_ITE_IT8720F::kSavedRegisters[i] == reg) return i;
    return -1;
}

// The two halves of a fan count have no regular spacing, hence the tables: fan 0 pairs 0x18 with
// 0x0D, fan 3 pairs 0x81 with 0x80.
const BYTE kFanCountHigh[5] = {0x18, 0x19, 0x1A, 0x81, 0x83};
const BYTE kFanCountLow[5] = {0x0D, 0x0E, 0x0F, 0x80, 0x82};

}  // namespace

bool CSIO_ITE_IT8720F::ReadMonitor(const ChipInfo* chips, BYTE reg, BYTE* value) {
    // A given chip entry supplies the ports; null falls back to those copied during setup, which
    // WriteMonitor uses as well.
    WORD index = chips ? chips->indexPort : indexPort_;
    WORD data = chips ? chips->dataPort : dataPort_;
    *value = 0;
    return context_.io->CallIsaProtocol(1, index, data, reg, value) != FALSE;
}

bool CSIO_ITE_IT8720F::WriteMonitor(BYTE reg, BYTE value) {
    BYTE v = value;
    return context_.io->CallIsaProtocol(0, indexPort_, dataPort_, reg, &v) != FALSE;
}

// A bit change reads the register first; a failed read writes nothing.
bool CSIO_ITE_IT8720F::ModifyMonitor(BYTE reg, BYTE keep, BYTE set) {
    BYTE v = 0;
    if (!ReadMonitor(nullptr, reg, &v)) return false;
    // First keep masks the old value, then set is OR-ed in: 0x85 with keep 0xEF and set 0x60
    // becomes 0xE5.
    return WriteMonitor(reg, static_cast<BYTE>((v & keep) | set));
}

bool CSIO_ITE_IT8720F::ReadConfig(BYTE reg, BYTE* value) {
    *value = 0;
    // The data port directly follows the index port. This works only between the key and the exit
    // write in DetectIT8720F.
    return context_.io->CallIsaProtocol(1, configIndexAddr_, configIndexAddr_ + 1u, reg, value) != FALSE;
}

bool CSIO_ITE_IT8720F::WriteConfig(BYTE reg, BYTE value) {
    BYTE v = value;
    return context_.io->CallIsaProtocol(0, configIndexAddr_, configIndexAddr_ + 1u, reg, &v) != FALSE;
}

// Acts on the logical device last selected through CFG_LDN, so that register has to be written
// first.
bool CSIO_ITE_IT8720F::ModifyConfig(BYTE reg, BYTE keep, BYTE set) {
    BYTE v = 0;
    if (!ReadConfig(reg, &v)) return false;
    return WriteConfig(reg, static_cast<BYTE>((v & keep) | set));
}

int CSIO_ITE_IT8720F::InitIT8720FModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) {
    if (!CreateAlarm()) return 0;
    configIndexAddr_ = static_cast<BYTE>(configIndexAddr);
    vidOffset_ = static_cast<BYTE>(vidOffset);
    didOffset_ = static_cast<BYTE>(didOffset);
    // An empty chip list counts as none, and setup then ends at the detection step.
    const ChipInfo* chip = info && info->chipCount > 0 ? info->chips : nullptr;
    if (chip) {
        indexPort_ = chip->indexPort;
        dataPort_ = chip->dataPort;
    }
    BuildHistories(info);
    // Detection goes first, so fan registers are saved only from a recognised chip and after its
    // board setup has been written.
    if (!chip || !DetectIT8720F(chip)) return 0;
    SaveSmartFanRegisters();
    return StartAlarmJob() ? 1 : 0;
}

BOOL CSIO_ITE_IT8720F::DetectIT8720F(const ChipInfo* chip) {
    BYTE high = 0, low = 0;
    if (!ReadMonitor(chip, vidOffset_, &high) || !ReadMonitor(chip, static_cast<BYTE>(vidOffset_ + 3), &low))
        return FALSE;
    // The two ID bytes sit three registers apart and must read 0x90 and 0x12.
    if (((high << 8) | low) != 0x9012) return FALSE;

    // From the first key byte to the exit write no other program's
    // configuration sequence may come in between (nor ours into another's).
    if (!context_.io->BeginConfigSequence()) return FALSE;
    static const BYTE kKey[4] = {0x87, 0x01, 0x55, 0x55};
    // The key goes to the index port byte by byte, and the order matters: the configuration
    // registers answer only after the full series.
    for (BYTE b : kKey) context_.io->LockedIoProtocol(0, configIndexAddr_, b, nullptr);

    BYTE idHigh = 0, idLow = 0;
    bool idRead = ReadConfig(didOffset_, &idHigh) && ReadConfig(static_cast<BYTE>(didOffset_ + 1), &idLow);
    if (!idRead || ((idHigh << 8) | idLow) != 0x8720) {
        // Every way out after the key needs both the exit write and EndConfigSequence; otherwise
        // the chip would stay in configuration mode and the sequence would stay held.
        WriteConfig(CFG_EXIT, 0x02);
        context_.io->EndConfigSequence();
        return FALSE;
    }

    // Read once, so the checks before and after the exit write agree even if the shared value
    // changes. BoardType2Setup writes configuration registers and so must run before the exit.
    uint32_t board = context_.BoardType();
    if (board == 2) BoardType2Setup();
    WriteConfig(CFG_EXIT, 0x02);
    context_.io->EndConfigSequence();

    ModifyMonitor(REG_CONFIG, 0xFF, 0x01);  // start monitoring
    WriteMonitor(REG_ADC_ENABLE, 0xFF);     // every voltage input on
    if (board == 1) WriteMonitor(0x51, 0x31);
    else if (board == 2) WriteMonitor(0x51, 0x38);
    return TRUE;
}

void CSIO_ITE_IT8720F::BoardType2Setup() {
    BYTE selected = 0;
    // Remembered so the selection can be put back after the change to 0x26, provided this read
    // succeeds.
    bool selectedKnown = ReadConfig(CFG_LDN, &selected);
    WriteConfig(CFG_LDN, 7);
    ModifyConfig(0x26, 0xFF, 0x10);
    if (selectedKnown) WriteConfig(CFG_LDN, selected);

    // Bit 1 of 0xF3 and bits 0 and 1 of 0xBB are off during the monitor writes below and are set
    // again after them. The two registers belong to different logical devices, so each change
    // selects its own first.
    WriteConfig(CFG_LDN, 4);
    ModifyConfig(0xF3, static_cast<BYTE>(~0x02), 0);
    WriteConfig(CFG_LDN, 7);
    ModifyConfig(0xBB, static_cast<BYTE>(~0x03), 0);

    ModifyMonitor(0x0A, 0xEF, 0x60);
    static const BYTE kRegs[6] = {0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E};
    static const BYTE kValues[6] = {0x31, 0x01, 0x02, 0x01, 0x00, 0x21};
    for (int i = 0; i < 6; ++i) WriteMonitor(kRegs[i], kValues[i]);
    ModifyMonitor(0x55, 0xFF, 0x80);

    WriteConfig(CFG_LDN, 4);
    ModifyConfig(0xF3, 0xFF, 0x02);
    WriteConfig(CFG_LDN, 7);
    ModifyConfig(0xBB, 0xFF, 0x03);
}

BOOL CSIO_ITE_IT8720F::SaveSmartFanRegisters() {
    // Each register has its own valid flag, so one failed read does not keep the others from being
    // restored.
    for (int i = 0; i < 24; ++i) savedValid_[i] = ReadMonitor(nullptr, kSavedRegisters[i], &saved_[i]);
    BYTE fanControl = saved_[SavedSlot(REG_FAN_CONTROL)];
    for (int fan = 0; fan < 3; ++fan) {
        // The bit stays in its place, so enable_ holds 0 or 1, 2, 4 for fans 0, 1, 2, ready to be
        // added up by It8720fFanControlRegister.
        enable_[fan] = static_cast<BYTE>(fanControl & (1u << fan));
        workingPwm_[fan] = It8720fWorkingPwm(saved_[SavedSlot(static_cast<BYTE>(REG_PWM0 + fan))]);
    }
    for (int fan = 0; fan < 3; ++fan)
        for (int k = 0; k < 6; ++k) {
            // Each fan has six control registers, and the blocks start 8 apart: fan 1 uses 0x68 to
            // 0x6D, stored in control_[6] to control_[11].
            BYTE reg = static_cast<BYTE>(0x60 + 8 * fan + k);
            control_[6 * fan + k] = saved_[SavedSlot(reg)];
        }
    BYTE reg0B = saved_[SavedSlot(0x0B)];
    // Splits the low four bits into two pairs: 0x0E gives 2 here and 3 below.
    reg0BLow_ = reg0B & 0x03;
    reg0BHigh_ = (reg0B >> 2) & 0x03;
    return TRUE;
}

bool CSIO_ITE_IT8720F::FanRegistersSaved() const {
    // One value still waiting to be restored is enough.
    for (bool valid : savedValid_)
        if (valid) return true;
    return false;
}

// Writes back only what was read at start, once.
void CSIO_ITE_IT8720F::RestoreSmartFanRegisters() {
    for (int i = 0; i < 24; ++i) {
        if (!savedValid_[i]) continue;
        WriteMonitor(kSavedRegisters[i], saved_[i]);
        // With the flag cleared, a second release writes nothing and cannot undo later changes.
        savedValid_[i] = false;
    }
}

void CSIO_ITE_IT8720F::ReleaseModel(ChipInfo*) {
    // The job stops before the histories and the alarm it works with are freed.
    StopAlarmJob();
    FreeHistories();
    RestoreSmartFanRegisters();
    DestroyAlarm();
}

float CSIO_ITE_IT8720F::ReadVoltage(ChipInfo* chips, int index, float r1, float r2) {
    SampleHistory<float>* h = VoltageHistory(index);
    if (index < 0 || index > 8) return -1.0f;
    BYTE raw = 0;
    bool read = ReadMonitor(chips, static_cast<BYTE>(REG_VOLTAGE0 + index), &raw);
    MarkFailed(h, !read);
    // The input shows 0 V; the history leaves the failure out.
    if (!read) return 0.0f;
    // On board type 2 a raw 100 on input 1 becomes 97 counts, which is 1.552 V without a divider.
    float volts = It8720fVolts(It8720fVoltageCounts(raw, index, context_.BoardType()), r1, r2);
    return h ? AddSample(*h, volts, HoldBand::Positive) : volts;
}

int32_t CSIO_ITE_IT8720F::ReadFanSpeed(ChipInfo* chips, int index) {
    SampleHistory<int32_t>* h = FanHistory(index);
    if (index < 0 || index > 4) return 0;
    BYTE high = 0, low = 0;
    bool read = ReadMonitor(chips, kFanCountHigh[index], &high) && ReadMonitor(chips, kFanCountLow[index], &low);
    MarkFailed(h, !read);
    // A failure shows 0 rpm rather than the 17763 rpm of a zero count.
    if (!read || It8720fNoFan(high, low)) return 0;
    // Only a real count gets here: 0xFF in both bytes has already returned 0 without adding a
    // sample.
    int32_t rpm = It8720fFanRpm(high, low);
    return h ? AddSample(*h, rpm, HoldBand::Positive) : rpm;
}

int32_t CSIO_ITE_IT8720F::ReadTemperature(ChipInfo* chips, int index) {
    SampleHistory<int32_t>* h = TempHistory(index);
    if (index < 0 || index > 2) return -1;
    BYTE raw = 0;
    bool read = ReadMonitor(chips, static_cast<BYTE>(REG_TEMP0 + index), &raw);
    MarkFailed(h, !read);
    if (!read) return -1;  // shown as no reading
    // The byte is signed, so 0xF6 means -10 degrees.
    int32_t degrees = SignedTemperature(raw);
    return h ? AddSample(*h, degrees, HoldBand::Signed) : degrees;
}

int CSIO_ITE_IT8720F::GetSmartFanMode(int fan) {
    if (fan < 0 || fan > 2) return FAN_MODE_UNKNOWN;
    return It8720fFanMode(enable_[fan], workingPwm_[fan]);
}

int CSIO_ITE_IT8720F::SetSmartFanMode(int fan, int mode) {
    uint8_t wanted = It8720fRequestedMode(mode);
    if (fan < 0 || fan > 2) return 0;
    // If the cached state already gives this mode nothing is written, so a duty set earlier
    // survives a repeated request.
    if (It8720fFanMode(enable_[fan], workingPwm_[fan]) == wanted) return 1;

    BYTE flag = static_cast<BYTE>(1u << fan);
    // Full speed is the one mode that drops the fan's bit; smart and duty cycle differ by bit 7 of
    // workingPwm_ instead.
    enable_[fan] = wanted == FAN_MODE_FULL_SPEED ? 0 : flag;
    BYTE saved13 = saved_[SavedSlot(REG_FAN_CONTROL)];
    // The upper four bits come from the value saved at start and the fan bits from the cache, so
    // the other fans keep their setting.
    WriteMonitor(REG_FAN_CONTROL, It8720fFanControlRegister(enable_[0], enable_[1], enable_[2], saved13));

    It8720fModeSetting setting = It8720fSettingFor(fan, wanted);
    // Register and cached value use different scales: for duty cycle the chip gets 0x72, which is
    // 114 of 127, and the cache gets 90 percent.
    WriteMonitor(static_cast<BYTE>(REG_PWM0 + fan), setting.pwmRegister);
    workingPwm_[fan] = setting.workingPwm;
    for (int k = 0; k < 6; ++k) {
        WriteMonitor(static_cast<BYTE>(0x60 + 8 * fan + k), setting.control[k]);
        control_[6 * fan + k] = setting.control[k];
    }
    return 1;
}

int CSIO_ITE_IT8720F::GetSmartFanPWM(int fan) {
    if (fan < 0 || fan > 2) return 127;
    return workingPwm_[fan];
}

int CSIO_ITE_IT8720F::SetSmartFanPWM(int fan, int percent) {
    if (fan < 0 || fan > 2) return 0;
    int p = ClampPercent(percent);
    // A percent never has bit 7 set, so a fan that was in smart mode reports duty cycle from here
    // on.
    workingPwm_[fan] = static_cast<BYTE>(p);
    WriteMonitor(static_cast<BYTE>(REG_PWM0 + fan), It8720fPwmRegister(p));
    return 1;
}
