// The chip model interface of the monitor library and the state every chip
// model shares: the access to the hardware, the smoothing histories and the
// alarm object.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "hwm_records.h"
#include "monitor_library/hwm_access.h"
#include "monitor_library/registry_limits.h"
#include "monitor_library/sample_history.h"

class CWnd;
class CAlarmObject;

namespace hwm {

// What a model needs from the library around it.
struct HwmContext {
    HwmAccess* io = nullptr;
    CWnd* hostWindow = nullptr;               // parent of the alarm window
    const volatile uint32_t* boardType = nullptr;  // view of KVCXHNCTRLPND, or none
    HwmInfo* volatile sensorBlock = nullptr;  // HwmInfo of the last GetHWMInfo
    bool unloading = false;                   // the library ends: wait for no other thread

    uint32_t BoardType() const { return boardType ? *boardType : 0; }
};

}  // namespace hwm

// The model interface; the values here are what a model that does not
// replace an operation answers.
class CKvcxhnSIOModel {
public:
    explicit CKvcxhnSIOModel(hwm::HwmContext& context) : context_(context) {}
    virtual ~CKvcxhnSIOModel();

    virtual BOOL CreateAlarm();
    virtual void DestroyAlarm();
    virtual float GetVolHighLimit(int) { return -1.0f; }
    virtual int SetVolHighLimit(int, float) { return 0; }
    virtual float GetVolLowLimit(int) { return -1.0f; }
    virtual int SetVolLowLimit(int, float) { return 0; }
    virtual float ReadVoltage(ChipInfo*, int, float, float) { return -1.0f; }
    virtual int GetVolAlarmState(int) { return 0; }
    virtual int SetVolAlarmState(int, int) { return 0; }
    virtual float GetR1(int) { return 0.0f; }
    virtual float GetR2(int) { return 0.0f; }
    virtual int32_t ReadFanSpeed(ChipInfo*, int) { return -1; }
    virtual int GetFanHighLimit(int) { return -1; }
    virtual int SetFanHighLimit(int, int) { return 0; }
    virtual int GetFanLowLimit(int) { return -1; }
    virtual int SetFanLowLimit(int, int) { return 0; }
    virtual int GetFanAlarmState(int) { return 0; }
    virtual int SetFanAlarmState(int, int) { return 0; }
    virtual int GetSmartFanMode(int) { return 255; }
    virtual int SetSmartFanMode(int, int) { return 0; }
    virtual int GetSmartFanPWM(int) { return 0; }
    virtual int SetSmartFanPWM(int, int) { return 0; }
    virtual int32_t ReadTemperature(ChipInfo*, int) { return -1; }
    virtual int GetTempHighLimit(int) { return -1; }
    virtual int SetTempHighLimit(int, int) { return 0; }
    virtual int GetTempLowLimit(int) { return -1; }
    virtual int SetTempLowLimit(int, int) { return 0; }
    virtual int GetTempAlarmState(int) { return 0; }
    virtual int SetTempAlarmState(int, int) { return 0; }
    virtual int Reserved(int, int) { return 0; }

    // Whether the chip did not answer the last read of a sensor (a sensor
    // index the chip lacks is no failed read). Safe from the alarm job's
    // thread.
    bool ReadFailed(hwm::SensorKind kind, int index) const;

    CAlarmObject* Alarm() const { return alarm_; }
    bool AlarmJobRunning() const;

protected:
    void BuildHistories(const HwmInfo* info);
    void FreeHistories();
    BOOL StartAlarmJob();  // 500 ms passes
    void StopAlarmJob();

    hwm::HwmContext& context_;
    BYTE configIndexAddr_ = 0;
    BYTE vidOffset_ = 0;
    BYTE didOffset_ = 0;
    CAlarmObject* alarm_ = nullptr;
    hwm::SampleHistory<float>* voltageHistory_ = nullptr;
    hwm::SampleHistory<int32_t>* fanHistory_ = nullptr;
    hwm::SampleHistory<int32_t>* tempHistory_ = nullptr;
    int voltageHistories_ = 0;
    int fanHistories_ = 0;
    int tempHistories_ = 0;

    hwm::SampleHistory<float>* VoltageHistory(int index);
    hwm::SampleHistory<int32_t>* FanHistory(int index);
    hwm::SampleHistory<int32_t>* TempHistory(int index);
    // Marks whether the chip answered a sensor's last read.
    template <typename T>
    static void MarkFailed(hwm::SampleHistory<T>* h, bool failed) {
        if (h) InterlockedExchange(&h->readFailed, failed ? 1 : 0);
    }
};

// The chip models: the limits, alarm flags and resistances from the
// registry, the model's start and its release.
class CKvcxhnChipModel : public CKvcxhnSIOModel {
public:
    using CKvcxhnSIOModel::CKvcxhnSIOModel;

    float GetVolHighLimit(int index) override;
    int SetVolHighLimit(int index, float volts) override;
    float GetVolLowLimit(int index) override;
    int SetVolLowLimit(int index, float volts) override;
    int GetVolAlarmState(int index) override;
    int SetVolAlarmState(int index, int state) override;
    float GetR1(int index) override;
    float GetR2(int index) override;
    int GetFanHighLimit(int index) override;
    int SetFanHighLimit(int index, int rpm) override;
    int GetFanLowLimit(int index) override;
    int SetFanLowLimit(int index, int rpm) override;
    int GetFanAlarmState(int index) override;
    int SetFanAlarmState(int index, int state) override;
    int GetTempHighLimit(int index) override;
    int SetTempHighLimit(int index, int degrees) override;
    int GetTempLowLimit(int index) override;
    int SetTempLowLimit(int index, int degrees) override;
    int GetTempAlarmState(int index) override;
    int SetTempAlarmState(int index, int state) override;

    // Stops the alarm job, frees the histories, gives the chip back its fan
    // control and removes the alarm. A second release does nothing more.
    virtual void ReleaseModel(ChipInfo* chips) = 0;
    // The model's start: alarm object, histories, chip set-up, alarm job.
    virtual int StartModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) = 0;
};

// ITE IT8720F Super I/O hardware monitor (model id 1).
class CSIO_ITE_IT8720F : public CKvcxhnChipModel {
public:
    using CKvcxhnChipModel::CKvcxhnChipModel;

    int StartModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) override {
        return InitIT8720FModel(info, configIndexAddr, vidOffset, didOffset);
    }
    int InitIT8720FModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset);
    void ReleaseModel(ChipInfo* chips) override;

    float ReadVoltage(ChipInfo* chips, int index, float r1, float r2) override;
    int32_t ReadFanSpeed(ChipInfo* chips, int index) override;
    int32_t ReadTemperature(ChipInfo* chips, int index) override;
    int GetSmartFanMode(int fan) override;
    int SetSmartFanMode(int fan, int mode) override;
    int GetSmartFanPWM(int fan) override;
    int SetSmartFanPWM(int fan, int percent) override;

    // The 24 fan-control registers saved at start and restored at release.
    static const BYTE kSavedRegisters[24];
    bool FanRegistersSaved() const;

    BOOL DetectIT8720F(const ChipInfo* chip);
    BOOL SaveSmartFanRegisters();
    void RestoreSmartFanRegisters();

private:
    bool ReadMonitor(const ChipInfo* chips, BYTE reg, BYTE* value);
    bool WriteMonitor(BYTE reg, BYTE value);
    bool ModifyMonitor(BYTE reg, BYTE keep, BYTE set);
    bool ReadConfig(BYTE reg, BYTE* value);
    bool WriteConfig(BYTE reg, BYTE value);
    bool ModifyConfig(BYTE reg, BYTE keep, BYTE set);
    void BoardType2Setup();

    WORD indexPort_ = 0;
    WORD dataPort_ = 0;
    BYTE saved_[24] = {};
    bool savedValid_[24] = {};
    BYTE enable_[3] = {};
    BYTE workingPwm_[3] = {};
    BYTE control_[18] = {};
    BYTE reg0BLow_ = 0;
    BYTE reg0BHigh_ = 0;
};

// ITE IT8512E embedded controller (model id 2).
class CSIO_ITE_IT8512E_EC : public CKvcxhnChipModel {
public:
    using CKvcxhnChipModel::CKvcxhnChipModel;

    int StartModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) override {
        return InitEcModel(info, configIndexAddr, vidOffset, didOffset);
    }
    int InitEcModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset);
    void ReleaseModel(ChipInfo* chips) override;

    float ReadVoltage(ChipInfo* chips, int index, float r1, float r2) override;
    int32_t ReadFanSpeed(ChipInfo* chips, int index) override;
    int32_t ReadTemperature(ChipInfo* chips, int index) override;
    int GetSmartFanMode(int fan) override;
    int SetSmartFanMode(int fan, int mode) override;
    int GetSmartFanPWM(int fan) override;
    int SetSmartFanPWM(int fan, int percent) override;

    void ReadEcFanModes();

private:
    bool ReadEc(DWORD address, BYTE* value);
    bool WriteEc(DWORD address, BYTE value);

    BYTE modeByte_ = 0;
    BYTE modeField_[4] = {};
    BYTE workingPwm_[4] = {};
};
