/*
 * Owns one sample history per voltage, fan and temperature sensor, and forwards the chip models'
 * limit, alarm and resistance calls to the registry functions. BuildHistories sizes three arrays
 * from the sensor counts, and the accessors then hand out pointers into them. The stored counts
 * guard every index and drive the release loops, so counts and arrays must change together. The
 * forwarding methods hold no state and merely fix the sensor kind and limit side.
 */
#include "monitor_library/sio_model.h"

#include "monitor_library/alarm.h"

using namespace hwm;

CKvcxhnSIOModel::~CKvcxhnSIOModel() { FreeHistories(); }

void CKvcxhnSIOModel::BuildHistories(const HwmInfo* info) {
    // Old histories go first, so a rebuild leaks nothing and a null info leaves the model empty.
    FreeHistories();
    if (!info) return;
    // A negative count is taken as 0, since it becomes an array size below.
    voltageHistories_ = info->voltageCount > 0 ? info->voltageCount : 0;
    fanHistories_ = info->fanCount > 0 ? info->fanCount : 0;
    tempHistories_ = info->tempCount > 0 ? info->tempCount : 0;
    // At least one element is allocated, so the pointer is set even for a count of 0. The count
    // itself stays 0, which keeps the spare element out of the loops and the accessors.
    voltageHistory_ = new SampleHistory<float>[voltageHistories_ ? voltageHistories_ : 1];
    fanHistory_ = new SampleHistory<int32_t>[fanHistories_ ? fanHistories_ : 1];
    tempHistory_ = new SampleHistory<int32_t>[tempHistories_ ? tempHistories_ : 1];
    for (int i = 0; i < voltageHistories_; ++i) InitSampleHistory(voltageHistory_[i]);
    for (int i = 0; i < fanHistories_; ++i) InitSampleHistory(fanHistory_[i]);
    for (int i = 0; i < tempHistories_; ++i) InitSampleHistory(tempHistory_[i]);
}

// Releases each history's contents before the arrays that hold them. Calling it again is harmless:
// the counts are 0 by then and delete[] accepts null.
void CKvcxhnSIOModel::FreeHistories() {
    for (int i = 0; i < voltageHistories_; ++i) FreeSampleHistory(voltageHistory_[i]);
    for (int i = 0; i < fanHistories_; ++i) FreeSampleHistory(fanHistory_[i]);
    for (int i = 0; i < tempHistories_; ++i) FreeSampleHistory(tempHistory_[i]);
    delete[] voltageHistory_;
    delete[] fanHistory_;
    delete[] tempHistory_;
    voltageHistory_ = nullptr;
    fanHistory_ = nullptr;
    tempHistory_ = nullptr;
    voltageHistories_ = fanHistories_ = tempHistories_ = 0;
}

// The model keeps ownership. The pointer is valid until the next BuildHistories, FreeHistories or
// destruction; an index out of range gives null.
SampleHistory<float>* CKvcxhnSIOModel::VoltageHistory(int index) {
    return index >= 0 && index < voltageHistories_ ? &voltageHistory_[index] : nullptr;
}
SampleHistory<int32_t>* CKvcxhnSIOModel::FanHistory(int index) {
    return index >= 0 && index < fanHistories_ ? &fanHistory_[index] : nullptr;
}
SampleHistory<int32_t>* CKvcxhnSIOModel::TempHistory(int index) {
    return index >= 0 && index < tempHistories_ ? &tempHistory_[index] : nullptr;
}

// An index out of range also gives false, so false alone does not prove that the sensor exists.
// Kinds other than voltage and fan are looked up among the temperatures.
bool CKvcxhnSIOModel::ReadFailed(SensorKind kind, int index) const {
    switch (kind) {
        case SensorKind::Voltage:
            return index >= 0 && index < voltageHistories_ && voltageHistory_[index].readFailed != 0;
        case SensorKind::Fan:
            return index >= 0 && index < fanHistories_ && fanHistory_[index].readFailed != 0;
        default:
            return index >= 0 && index < tempHistories_ && tempHistory_[index].readFailed != 0;
    }
}

// ---- registry-backed operations shared by both chip models ----

float CKvcxhnChipModel::GetVolHighLimit(int index) { return GetVoltageLimit(index, LimitSide::High); }
int CKvcxhnChipModel::SetVolHighLimit(int index, float volts) { return SetVoltageLimit(index, LimitSide::High, volts); }
float CKvcxhnChipModel::GetVolLowLimit(int index) { return GetVoltageLimit(index, LimitSide::Low); }
int CKvcxhnChipModel::SetVolLowLimit(int index, float volts) { return SetVoltageLimit(index, LimitSide::Low, volts); }
// An absent sensor gives 0, the same as a stored state of 0.
int CKvcxhnChipModel::GetVolAlarmState(int index) { return GetAlarmState(SensorKind::Voltage, index); }
int CKvcxhnChipModel::SetVolAlarmState(int index, int state) { return SetAlarmState(SensorKind::Voltage, index, state); }
// The second argument picks the resistance; an absent sensor gives 0.
float CKvcxhnChipModel::GetR1(int index) { return GetResistance(index, 1); }
float CKvcxhnChipModel::GetR2(int index) { return GetResistance(index, 2); }
int CKvcxhnChipModel::GetFanHighLimit(int index) { return GetIntLimit(SensorKind::Fan, index, LimitSide::High); }
int CKvcxhnChipModel::SetFanHighLimit(int index, int rpm) {
    return SetIntLimit(SensorKind::Fan, index, LimitSide::High, rpm);
}
int CKvcxhnChipModel::GetFanLowLimit(int index) { return GetIntLimit(SensorKind::Fan, index, LimitSide::Low); }
int CKvcxhnChipModel::SetFanLowLimit(int index, int rpm) {
    return SetIntLimit(SensorKind::Fan, index, LimitSide::Low, rpm);
}
int CKvcxhnChipModel::GetFanAlarmState(int index) { return GetAlarmState(SensorKind::Fan, index); }
int CKvcxhnChipModel::SetFanAlarmState(int index, int state) { return SetAlarmState(SensorKind::Fan, index, state); }
int CKvcxhnChipModel::GetTempHighLimit(int index) {
    return GetIntLimit(SensorKind::Temperature, index, LimitSide::High);
}
int CKvcxhnChipModel::SetTempHighLimit(int index, int degrees) {
    return SetIntLimit(SensorKind::Temperature, index, LimitSide::High, degrees);
}
int CKvcxhnChipModel::GetTempLowLimit(int index) { return GetIntLimit(SensorKind::Temperature, index, LimitSide::Low); }
int CKvcxhnChipModel::SetTempLowLimit(int index, int degrees) {
    return SetIntLimit(SensorKind::Temperature, index, LimitSide::Low, degrees);
}
int CKvcxhnChipModel::GetTempAlarmState(int index) { return GetAlarmState(SensorKind::Temperature, index); }
int CKvcxhnChipModel::SetTempAlarmState(int index, int state) {
    return SetAlarmState(SensorKind::Temperature, index, state);
}
