/*
 * Owns the records for chips, voltages, fans and temperatures, mirrors them into a share block if
 * one is set, and refreshes them from a worker thread. The order of use is AllocateSensors,
 * SetChipInfo for each chip, which makes the store ready, then the Add calls, SetPanels and
 * StartPolling. While polling runs, each successful pass updates m_info, copies the readings to
 * the block and asks the panels to repaint. The worker must have ended before the records are
 * freed.
 */
#include "monitor_tool/hwm_object.h"

#include <new>
#include <string.h>
#include <wchar.h>

#include "monitor_tool/animate_panel.h"
#include "monitor_tool/hwm_exports.h"
#include "monitor_tool/sensor_layout.h"

IMPLEMENT_DYNAMIC(CHWMObject, CObject)

namespace {

wchar_t* CopyText(const wchar_t* text) {
    // Null is copied as an empty string, so a null result can just mean that memory ran out. The
    // caller owns the copy and frees it with delete[].
    if (!text) text = L"";
    size_t n = wcslen(text);
    wchar_t* copy = new (std::nothrow) wchar_t[n + 1];
    if (copy) wmemcpy(copy, text, n + 1);
    return copy;
}

// The block keeps 39 characters and the terminator, zero-filled.
void CopyShareName(wchar_t (&dest)[HWM_SHARE_NAME_UNITS], const wchar_t* name) {
    wmemset(dest, L'\0', HWM_SHARE_NAME_UNITS);
    if (!name) return;
    size_t n = wcslen(name);
    // A 50 character name is cut to 39, and the last unit keeps the zero written above, so the
    // text stays terminated.
    if (n > HWM_SHARE_NAME_UNITS - 1) n = HWM_SHARE_NAME_UNITS - 1;
    wmemcpy(dest, name, n);
}

// The store record's head; the record takes over nameCopy.
void FillStoreHead(HwmSensorHead& head, int chip, int present, int shown, int alarmOn, wchar_t* nameCopy) {
    // Frees the name of an earlier Add for the same index. On first use it is null, because
    // AllocateRecords zeroes the records, and delete[] ignores null.
    delete[] head.name;
    head.chipIndex = chip;
    head.present = present;
    head.shown = shown;
    head.alarmOn = alarmOn;
    head.reserved = 0;
    head.name = nameCopy;
}

void FillShareHead(HwmShareHead& head, int chip, int present, int shown, const wchar_t* name) {
    head.chipIndex = chip;
    head.present = present;
    head.shown = shown;
    head.reserved0 = 0;
    head.reserved1 = 0;
    CopyShareName(head.name, name);
}

int Min(int a, int b) { return a < b ? a : b; }

// The trailing parentheses zero the new records, and the code that frees names relies on these
// null pointers. Null is returned both for a count of 0 and for lack of memory, so callers must
// check the count as well.
template <typename T>
T* AllocateRecords(int count) {
    if (count <= 0) return nullptr;
    return new (std::nothrow) T[static_cast<size_t>(count)]();
}

}  // namespace

CHWMObject::CHWMObject() = default;

CHWMObject::~CHWMObject() { FreeSensors(); }

BOOL CHWMObject::AllocateSensors(int chipCount, int voltageCount, int fanCount, int tempCount) {
    chipCount = hwmtool::BoundCount(chipCount, hwmtool::kMaxChips);
    // Refused before anything is freed, so an earlier set of records survives this failure.
    if (chipCount == 0) return FALSE;
    voltageCount = hwmtool::BoundCount(voltageCount, hwmtool::kMaxSensorsPerKind);
    fanCount = hwmtool::BoundCount(fanCount, hwmtool::kMaxSensorsPerKind);
    tempCount = hwmtool::BoundCount(tempCount, hwmtool::kMaxSensorsPerKind);

    // A store that polls keeps its records.
    if (m_thread) return FALSE;
    // Frees the previous records and also clears the counts and m_ready, so the chips have to be
    // described again.
    FreeRecords();

    m_info.chipCount = chipCount;
    m_chipDescribed = AllocateRecords<int32_t>(chipCount);
    m_info.chips = AllocateRecords<ChipInfo>(chipCount);
    if (m_block) {
        // The block has fixed arrays, so its count is cut to their size while m_info keeps the
        // full one. Clearing the array removes entries left from an earlier set. The other three
        // kinds follow the same pattern.
        m_block->chipCount = Min(chipCount, HWM_SHARE_CHIPS);
        memset(m_block->chips, 0, sizeof(m_block->chips));
    }

    m_info.voltageCount = voltageCount;
    m_info.voltages = AllocateRecords<VoltageSensor>(voltageCount);
    if (m_block) {
        m_block->voltageCount = Min(voltageCount, HWM_SHARE_VOLTAGES);
        memset(m_block->voltages, 0, sizeof(m_block->voltages));
    }
    m_info.fanCount = fanCount;
    m_info.fans = AllocateRecords<FanSensor>(fanCount);
    if (m_block) {
        m_block->fanCount = Min(fanCount, HWM_SHARE_FANS);
        memset(m_block->fans, 0, sizeof(m_block->fans));
    }
    m_info.tempCount = tempCount;
    m_info.temps = AllocateRecords<TempSensor>(tempCount);
    if (m_block) {
        m_block->tempCount = Min(tempCount, HWM_SHARE_TEMPS);
        memset(m_block->temps, 0, sizeof(m_block->temps));
    }

    // A null array is a failure just when its count is above zero.
    bool ok = m_chipDescribed && m_info.chips && (voltageCount == 0 || m_info.voltages) &&
              (fanCount == 0 || m_info.fans) && (tempCount == 0 || m_info.temps);
    if (!ok) {
        // Some arrays may exist and others not, with the counts already set; FreeRecords tests
        // each array before it walks it.
        FreeRecords();
        return FALSE;
    }
    return TRUE;
}

void CHWMObject::SetChipInfo(int chip, int modelId, WORD vendorId, WORD deviceId, WORD indexPort, WORD dataPort) {
    // Before AllocateSensors the count is 0, so any chip number is refused.
    if (chip < 0 || chip >= m_info.chipCount || !m_info.chips) return;
    ChipInfo info = {modelId, vendorId, deviceId, indexPort, dataPort};
    m_info.chips[chip] = info;
    if (m_block && chip < HWM_SHARE_CHIPS) m_block->chips[chip] = info;
    m_chipDescribed[chip] = 1;
    // Ready means that each chip has been described at least once. With two chips, describing chip
    // 0 gives the flags 1, 0 and stays not ready; chip 1 completes them. Describing chip 0 twice
    // does not count for chip 1.
    BOOL all = TRUE;
    for (int i = 0; i < m_info.chipCount; ++i)
        if (!m_chipDescribed[i]) all = FALSE;
    m_ready = all;
}

BOOL CHWMObject::AddVoltageSensor(int index, int chip, int present, int shown, int alarmOn, const wchar_t* name,
                                  float lowLimit, float highLimit, float r1, float r2) {
    if (!m_ready || index < 0 || index >= m_info.voltageCount) return FALSE;
    VoltageSensor& v = m_info.voltages[index];
    wchar_t* nameCopy = CopyText(name);
    wchar_t* second = CopyText(L"");
    // Both copies are made before the record is touched, so running out of memory leaves the old
    // contents whole.
    if (!nameCopy || !second) {
        delete[] nameCopy;
        delete[] second;
        return FALSE;
    }
    delete[] v.text2;
    FillStoreHead(v.head, chip, present, shown, alarmOn, nameCopy);
    v.text2 = second;
    v.r1 = r1;
    v.r2 = r2;
    v.lowLimit = lowLimit;
    v.highLimit = highLimit;
    // A sensor beyond the block's array lives in the store alone and is not published.
    if (m_block && index < HWM_SHARE_VOLTAGES) {
        HwmShareVoltage& s = m_block->voltages[index];
        FillShareHead(s.head, chip, present, shown, name);
        wmemset(s.reservedText, L'\0', 10);
        s.r1 = r1;
        s.r2 = r2;
        s.lowLimit = lowLimit;
        s.highLimit = highLimit;
    }
    return TRUE;
}

BOOL CHWMObject::AddFanSensor(int index, int chip, int present, int shown, int alarmOn, const wchar_t* name,
                              int lowLimit, int highLimit) {
    if (!m_ready || index < 0 || index >= m_info.fanCount) return FALSE;
    FanSensor& f = m_info.fans[index];
    wchar_t* nameCopy = CopyText(name);
    // As for voltages, the record changes just after the copy has succeeded.
    if (!nameCopy) return FALSE;
    FillStoreHead(f.head, chip, present, shown, alarmOn, nameCopy);
    f.lowLimit = lowLimit;
    f.highLimit = highLimit;
    if (m_block && index < HWM_SHARE_FANS) {
        HwmShareFan& s = m_block->fans[index];
        FillShareHead(s.head, chip, present, shown, name);
        s.reserved = 0;
        s.lowLimit = lowLimit;
        s.highLimit = highLimit;
    }
    return TRUE;
}

BOOL CHWMObject::AddTempSensor(int index, int chip, int present, int shown, int alarmOn, const wchar_t* name,
                               int lowLimit, int highLimit) {
    // Until the last chip is described, sensors are refused, whatever their index.
    if (!m_ready || index < 0 || index >= m_info.tempCount) return FALSE;
    TempSensor& t = m_info.temps[index];
    wchar_t* nameCopy = CopyText(name);
    if (!nameCopy) return FALSE;
    FillStoreHead(t.head, chip, present, shown, alarmOn, nameCopy);
    t.lowLimit = lowLimit;
    t.highLimit = highLimit;
    if (m_block && index < HWM_SHARE_TEMPS) {
        HwmShareTemp& s = m_block->temps[index];
        FillShareHead(s.head, chip, present, shown, name);
        s.lowLimit = lowLimit;
        s.highLimit = highLimit;
    }
    return TRUE;
}

void CHWMObject::SetPanels(CAnimatePanel* voltages, CAnimatePanel* fans, CAnimatePanel* temps) {
    // The pointers are borrowed, and the worker reads them without a lock. Set them before
    // StartPolling and keep the panels alive until the worker has stopped.
    m_panels[0] = voltages;
    m_panels[1] = fans;
    m_panels[2] = temps;
}

BOOL CHWMObject::StartPolling() {
    if (!m_ready || m_thread) return FALSE;
    m_stop = 0;
    // Auto-reset: the wait in StopPolling uses the signal up. If that wait times out, a later
    // signal stays set for the next StopPolling.
    m_endEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual-reset: once set it stays set, so a stop request made in the middle of a pass still
    // ends the next wait at once.
    m_wakeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_endEvent || !m_wakeEvent) {
        if (m_endEvent) ::CloseHandle(m_endEvent);
        if (m_wakeEvent) ::CloseHandle(m_wakeEvent);
        m_endEvent = m_wakeEvent = nullptr;
        return FALSE;
    }
    // Started suspended so that m_bAutoDelete can be cleared before the thread can end. Otherwise
    // MFC would delete the thread object itself, and StopPolling would use freed memory.
    CWinThread* thread = AfxBeginThread(&CHWMObject::PollSensorsThread, this, THREAD_PRIORITY_NORMAL, 0,
                                        CREATE_SUSPENDED);
    if (!thread) {
        ::CloseHandle(m_endEvent);
        ::CloseHandle(m_wakeEvent);
        m_endEvent = m_wakeEvent = nullptr;
        return FALSE;
    }
    thread->m_bAutoDelete = FALSE;
    m_thread = thread;
    thread->ResumeThread();
    return TRUE;
}

UINT __cdecl CHWMObject::PollSensorsThread(LPVOID param) {
    CHWMObject* store = static_cast<CHWMObject*>(param);
    for (;;) {
        // The first pass runs before the first wait, so readings do not lag a whole period behind
        // the start.
        store->PollOnce();
        // The period's sleep, cut short when the store stops the thread.
        ::WaitForSingleObject(store->m_wakeEvent, store->m_pollPeriod);
        // Checked after the wait, so a pass that has begun is always finished. StopPolling sets
        // m_stop before the wake event, so the woken thread sees it.
        if (store->m_stop) {
            ::SetEvent(store->m_endEvent);
            return 0;
        }
    }
}

int CHWMObject::PollOnce() {
    int result = hwmtool::CallGetHWMInfo(&m_info);
    // On failure the last readings stay in the block and no row is repainted, though the pass is
    // still counted.
    if (result) {
        PublishReadings();
        RequestRepaints();
    }
    ::InterlockedIncrement(&m_passes);
    return result;
}

void CHWMObject::PublishReadings() {
    // Copies just the readings that change with each pass; names and limits were written by the
    // Add calls. The counts are cut again here because m_info may hold more sensors than the
    // block.
    if (!m_block) return;
    int n = Min(m_info.voltageCount, HWM_SHARE_VOLTAGES);
    for (int j = 0; j < n && m_info.voltages; ++j) m_block->voltages[j].value = m_info.voltages[j].value;
    n = Min(m_info.fanCount, HWM_SHARE_FANS);
    for (int j = 0; j < n && m_info.fans; ++j) m_block->fans[j].speed = m_info.fans[j].speed;
    n = Min(m_info.tempCount, HWM_SHARE_TEMPS);
    for (int j = 0; j < n && m_info.temps; ++j) m_block->temps[j].temperature = m_info.temps[j].temperature;
}

// The rows are only invalidated from here: the list paints them on its own
// thread, and this thread never waits for the window thread.
void CHWMObject::RequestRepaints() {
    const int counts[3] = {m_info.voltageCount, m_info.fanCount, m_info.tempCount};
    for (int kind = 0; kind < 3; ++kind) {
        CAnimatePanel* panel = m_panels[kind];
        if (!panel) continue;
        // Assumes that row j shows sensor j, the order in which the dialog fills its lists.
        for (int j = 0; j < counts[kind]; ++j) panel->RequestRowRepaint(j);
    }
}

BOOL CHWMObject::StopPolling() {
    ::InterlockedExchange(&m_stop, 1);
    // With no worker this succeeds at once, so it may be called repeatedly. StartPolling clears
    // m_stop again.
    if (!m_thread) return TRUE;
    if (m_wakeEvent) ::SetEvent(m_wakeEvent);
    // On a timeout the thread, the events and the records are left in place, since the worker may
    // still use them. The caller must not free anything after FALSE.
    if (::WaitForSingleObject(m_endEvent, kStopWaitMs) != WAIT_OBJECT_0) return FALSE;
    // The thread returns right after it signals.
    ::WaitForSingleObject(m_thread->m_hThread, 5000);
    // Needed because m_bAutoDelete is off; deleting the CWinThread also closes its thread handle.
    delete m_thread;
    m_thread = nullptr;
    ::CloseHandle(m_endEvent);
    ::CloseHandle(m_wakeEvent);
    m_endEvent = m_wakeEvent = nullptr;
    return TRUE;
}

BOOL CHWMObject::FreeSensors() {
    // FALSE means the worker did not stop and the records are still allocated.
    if (!StopPolling()) return FALSE;
    FreeRecords();
    return TRUE;
}

void CHWMObject::FreeRecords() {
    delete[] m_chipDescribed;
    m_chipDescribed = nullptr;
    delete[] m_info.chips;
    m_info.chips = nullptr;
    // The strings belong to the records, so they go before the array that points to them.
    for (int i = 0; m_info.voltages && i < m_info.voltageCount; ++i) {
        delete[] m_info.voltages[i].head.name;
        delete[] m_info.voltages[i].text2;
    }
    delete[] m_info.voltages;
    m_info.voltages = nullptr;
    for (int i = 0; m_info.fans && i < m_info.fanCount; ++i) delete[] m_info.fans[i].head.name;
    delete[] m_info.fans;
    m_info.fans = nullptr;
    for (int i = 0; m_info.temps && i < m_info.tempCount; ++i) delete[] m_info.temps[i].head.name;
    delete[] m_info.temps;
    m_info.temps = nullptr;
    // Cleared last, because the loops above need the counts. With null arrays and zero counts, a
    // second call does nothing.
    m_info.chipCount = m_info.voltageCount = m_info.fanCount = m_info.tempCount = 0;
    // From here the Add calls and StartPolling refuse until a new set of chips has been described.
    m_ready = FALSE;
}
