/*
 * Runs the embedded controller model: sensors, fan modes and duties are single EC bytes that
 * ReadEc and WriteEc move through context_.io, with conversions.h turning them into units. Setup
 * creates the alarm, builds the histories, reads the fan modes and starts the alarm job last.
 * workingPwm_ is the shared fan state: GetSmartFanMode refreshes it from the duty byte in duty
 * cycle mode, SetSmartFanPWM overwrites it, and GetSmartFanPWM returns it without asking the
 * controller.
 */
#include "monitor_library/conversions.h"
#include "monitor_library/sio_model.h"

using namespace hwm;

namespace {

enum : DWORD {
    EC_FAN_MODES = 0xC10,
    EC_DUTY0 = 0xC11,
    EC_TEMP0 = 0xC20,
    EC_VOLTAGE0 = 0xC30,
    EC_FAN_SPEED0 = 0xC50,
};

}  // namespace

bool CSIO_ITE_IT8512E_EC::ReadEc(DWORD address, BYTE* value) {
    *value = 0;
    // The leading 1 selects a read; WriteEc passes 0 in the same place.
    return context_.io->CallECProtocol(1, address, value) != FALSE;
}

bool CSIO_ITE_IT8512E_EC::WriteEc(DWORD address, BYTE value) {
    BYTE v = value;
    return context_.io->CallECProtocol(0, address, &v) != FALSE;
}

int CSIO_ITE_IT8512E_EC::InitEcModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) {
    if (!CreateAlarm()) return 0;
    configIndexAddr_ = static_cast<BYTE>(configIndexAddr);
    vidOffset_ = static_cast<BYTE>(vidOffset);
    didOffset_ = static_cast<BYTE>(didOffset);
    BuildHistories(info);
    ReadEcFanModes();
    return StartAlarmJob() ? 1 : 0;
}

void CSIO_ITE_IT8512E_EC::ReadEcFanModes() {
    BYTE modes = 0;
    // A failed read counts as mode byte 0, so every fan starts with field 0, the one EcModeOfField
    // maps to smart.
    if (!ReadEc(EC_FAN_MODES, &modes)) modes = 0;
    modeByte_ = modes;
    for (int fan = 0; fan < 4; ++fan) {
        modeField_[fan] = EcModeField(modes, fan);
        workingPwm_[fan] = modeField_[fan];
    }
}

void CSIO_ITE_IT8512E_EC::ReleaseModel(ChipInfo*) {
    // The job has to stop before the histories and the alarm it works with are taken away.
    StopAlarmJob();
    FreeHistories();
    DestroyAlarm();
}

float CSIO_ITE_IT8512E_EC::ReadVoltage(ChipInfo*, int index, float, float) {
    if (index < 0 || index > 6) return -1.0f;
    BYTE raw = 0;
    bool read = ReadEc(EC_VOLTAGE0 + index, &raw);
    MarkFailed(VoltageHistory(index), !read);
    // A failed read counts as byte 0: 0 V, or 2.55 V on the inputs above 2.55 V.
    return EcVolts(index, read ? raw : 0);
}

int32_t CSIO_ITE_IT8512E_EC::ReadFanSpeed(ChipInfo*, int index) {
    if (index < 0 || index > 3) return 0;
    BYTE high = 0, low = 0;
    // Each fan has two bytes, high one first: fan 1 uses 0xC52 and 0xC53. If either read fails the
    // reading is marked failed and shows 0 rpm.
    bool read = ReadEc(EC_FAN_SPEED0 + 2 * index, &high) && ReadEc(EC_FAN_SPEED0 + 2 * index + 1, &low);
    MarkFailed(FanHistory(index), !read);
    return read ? EcFanRpm(high, low) : 0;
}

int32_t CSIO_ITE_IT8512E_EC::ReadTemperature(ChipInfo*, int index) {
    SampleHistory<int32_t>* h = TempHistory(index);
    int32_t degrees = 0;
    // Sensors 0 to 2 sit two addresses apart, at 0xC20, 0xC22 and 0xC24. Index 3 makes no EC read
    // and stays at 0 degrees.
    if (index >= 0 && index <= 2) {
        BYTE raw = 0;
        bool read = ReadEc(EC_TEMP0 + 2 * index, &raw);
        MarkFailed(h, !read);
        if (!read) return -1;  // shown as no reading
        degrees = SignedTemperature(raw);
    } else if (index != 3) {
        return -1;
    }
    return h ? AddSample(*h, degrees, HoldBand::Signed) : degrees;
}

int CSIO_ITE_IT8512E_EC::GetSmartFanMode(int fan) {
    if (fan < 0 || fan > 3) return FAN_MODE_UNKNOWN;
    BYTE modes = 0;
    if (!ReadEc(EC_FAN_MODES, &modes)) return FAN_MODE_UNKNOWN;
    uint8_t mode = EcModeOfField(EcModeField(modes, fan));
    if (mode == FAN_MODE_DUTY_CYCLE) {
        BYTE duty = 0;
        // A caller that asks for the mode first therefore gets the current duty from
        // GetSmartFanPWM; a failed duty read stores 0.
        workingPwm_[fan] = ReadEc(EC_DUTY0 + fan, &duty) ? EcDutyPercent(duty) : 0;
    }
    return mode;
}

int CSIO_ITE_IT8512E_EC::SetSmartFanMode(int fan, int mode) {
    // A mode of -1 becomes 255 here, is capped to 3 and is then refused.
    uint8_t wanted = static_cast<uint8_t>(mode);
    if (wanted > 3) wanted = 3;
    if (fan < 0 || fan > 3) return 0;
    if (wanted == 3) return 0;
    BYTE modes = 0;
    // One byte holds the modes of all four fans, so it is read afresh and only this fan's bits
    // change. Without a good read nothing is written, as the other fans' bits would be lost.
    if (!ReadEc(EC_FAN_MODES, &modes)) return 0;
    return WriteEc(EC_FAN_MODES, EcModeByteWith(modes, fan, wanted)) ? 1 : 0;
}

int CSIO_ITE_IT8512E_EC::GetSmartFanPWM(int fan) {
    if (fan < 0 || fan > 3) return 127;
    return workingPwm_[fan];
}

int CSIO_ITE_IT8512E_EC::SetSmartFanPWM(int fan, int percent) {
    // The wait precedes the range check, so even a call with a bad fan number blocks for 200 ms.
    Sleep(200);
    if (fan < 0 || fan > 3) return 0;
    int p = ClampPercent(percent);
    workingPwm_[fan] = static_cast<BYTE>(p);
    return WriteEc(EC_DUTY0 + fan, EcDutyByte(p)) ? 1 : 0;
}
