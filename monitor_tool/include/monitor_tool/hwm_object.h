// CHWMObject, the sensor store: the chip and sensor records that kchhmw reads
// and fills in place (one HwmInfo over four owned arrays), the polling thread
// that asks the library for new readings every poll period, and the
// publishing of the records in the shared block KVCXHNHWMINFO.
#pragma once

#include <windows.h>

#include "fx/fx.h"
#include "hwm_records.h"

class CAnimatePanel;

class CHWMObject : public CObject {
    DECLARE_DYNAMIC(CHWMObject)
public:
    static constexpr DWORD kPollPeriodMs = 3000;
    // How long the window thread waits for the polling thread to end: one
    // period, one pass and a wide margin for a slow driver.
    static constexpr DWORD kStopWaitMs = 15000;

    CHWMObject();
    ~CHWMObject() override;

    // Where the store publishes (the tool's view of KVCXHNHWMINFO); none: nowhere.
    void SetShareBlock(HwmShareBlock* block) { m_block = block; }

    BOOL AllocateSensors(int chipCount, int voltageCount, int fanCount, int tempCount);
    void SetChipInfo(int chip, int modelId, WORD vendorId, WORD deviceId, WORD indexPort, WORD dataPort);
    BOOL AddVoltageSensor(int index, int chip, int present, int shown, int alarmOn, const wchar_t* name,
                          float lowLimit, float highLimit, float r1, float r2);
    BOOL AddFanSensor(int index, int chip, int present, int shown, int alarmOn, const wchar_t* name, int lowLimit,
                      int highLimit);
    BOOL AddTempSensor(int index, int chip, int present, int shown, int alarmOn, const wchar_t* name, int lowLimit,
                       int highLimit);

    void SetPanels(CAnimatePanel* voltages, CAnimatePanel* fans, CAnimatePanel* temps);
    BOOL StartPolling();
    // Sets the stop flag and waits (bounded) for the polling thread; TRUE when
    // no thread runs any more.
    BOOL StopPolling();
    // Stops the thread and frees everything the store owns. When the thread
    // did not end, the records stay allocated (the thread may still write
    // them) and the result is FALSE.
    BOOL FreeSensors();

    // One polling pass: GetHWMInfo, then publishing and row repaints when it
    // reported new readings. Answers the library's result.
    int PollOnce();

    HwmInfo* GetHwmInfo() { return &m_info; }
    BOOL IsReady() const { return m_ready; }
    BOOL IsPolling() const { return m_thread != nullptr; }
    void SetPollPeriod(DWORD ms) { m_pollPeriod = ms; }
    LONG PassCount() const { return m_passes; }

private:
    static UINT __cdecl PollSensorsThread(LPVOID param);
    void PublishReadings();
    void RequestRepaints();
    void FreeRecords();

    BOOL m_ready = FALSE;
    int32_t* m_chipDescribed = nullptr;
    HwmInfo m_info = {};
    DWORD m_pollPeriod = kPollPeriodMs;
    volatile LONG m_stop = 0;
    CWinThread* m_thread = nullptr;
    HANDLE m_endEvent = nullptr;
    CAnimatePanel* m_panels[3] = {};

    HwmShareBlock* m_block = nullptr;
    // Wakes the thread from its sleep when the store stops it.
    HANDLE m_wakeEvent = nullptr;
    volatile LONG m_passes = 0;
};
