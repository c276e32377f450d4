// The monitor library's process state and the logic of its exports. The DLL
// keeps one HwmLibrary over KvIoAccess; tests build their own over a fake.
#pragma once

#include <windows.h>

#include <string>

#include "hwm_records.h"
#include "monitor_library/hwm_access.h"
#include "monitor_library/sio_model.h"

namespace hwm {

// Where the library finds the hardware I/O library: the tool lies in a
// subfolder of the panel's folder, and KvIoDll in the panel's folder.
struct ProgramFolders {
    bool found = false;        // the path holds "\kchhwm.exe"
    std::wstring panelFolder;  // the tool's folder without its last part
    std::wstring toolFolder;   // the text before "\kchhwm.exe"
};
ProgramFolders SplitProgramPath(const std::wstring& path);

class HwmLibrary {
public:
    explicit HwmLibrary(HwmAccess& io);
    ~HwmLibrary();
    HwmLibrary(const HwmLibrary&) = delete;
    HwmLibrary& operator=(const HwmLibrary&) = delete;

    // The board type the panel published in KVCXHNCTRLPND (created read-only
    // when the panel has not, so it reads 0).
    void OpenBoardTypeView();
    void CloseBoardTypeView();
    // Another source of the board type (tests); null reads as 0.
    void UseBoardType(const volatile uint32_t* boardType) { context_.boardType = boardType; }

    // The library's end: releases what is left without waiting for any
    // thread. A model whose alarm job still runs is told to stop and left
    // to its thread.
    void End();

    // ---- exports ----
    int InitialHWM(CWnd* host, HANDLE device);
    int InitHWMModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset);
    int GetHWMInfo(HwmInfo* info);
    void FreeHWMModel();

    float GetVolHighLimit(int index);
    int SetVolHighLimit(int index, float volts);
    float GetVolLowLimit(int index);
    int SetVolLowLimit(int index, float volts);
    int GetVolAlarmState(int index);
    int SetVolAlarmState(int index, int state);
    float GetR1(int index);
    float GetR2(int index);
    int GetFanHighLimit(int index);
    int SetFanHighLimit(int index, int rpm);
    int GetFanLowLimit(int index);
    int SetFanLowLimit(int index, int rpm);
    int GetFanAlarmState(int index);
    int SetFanAlarmState(int index, int state);
    int GetTempHighLimit(int index);
    int SetTempHighLimit(int index, int degrees);
    int GetTempLowLimit(int index);
    int SetTempLowLimit(int index, int degrees);
    int GetTempAlarmState(int index);
    int SetTempAlarmState(int index, int state);
    int GetSmartFanMode(int fan);
    int SetSmartFanMode(int fan, int mode);
    int GetSmartFanPWM(int fan);
    int SetSmartFanPWM(int fan, int percent);
    BOOL StartBeep(BYTE high, BYTE low);
    BOOL StopBeep();

    // ---- state, for the application object and tests ----
    HANDLE Device() const { return device_; }
    CWnd* HostWindow() const { return context_.hostWindow; }
    CKvcxhnChipModel* Model() const { return model_; }
    HwmContext& Context() { return context_; }

private:
    template <typename R, typename F>
    R Guarded(R guardValue, R nullValue, F op);
    bool KnownModel() const;
    void DropModel();

    HwmAccess& io_;
    HwmContext context_;
    HANDLE device_ = nullptr;
    HANDLE boardMapping_ = nullptr;
    const volatile uint32_t* boardView_ = nullptr;
    CKvcxhnChipModel* model_ = nullptr;
    ChipInfo* chips_ = nullptr;
};

}  // namespace hwm
