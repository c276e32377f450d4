// The hardware monitor library's exports as the tool calls them: each looked
// up by name at the point of use in the loaded kchhmw module; a missing
// library or export makes the call do nothing and count as 0.
#pragma once

#include <windows.h>

#include "hwm_records.h"

class CWnd;

namespace hwmtool {

// The export's address, null when the library is not loaded or lacks it.
FARPROC LibraryProc(const char* name);

// Start and end of the model. `found` (when given) tells whether the export exists.
int CallInitialHWM(CWnd* host, HANDLE driver, bool* found = nullptr);
int CallInitHWMModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset, bool* found = nullptr);
int CallGetHWMInfo(HwmInfo* info);
bool CallFreeHWMModel();  // false when the export is missing

// Fan control, passed through without read-back.
int CallSetSmartFanMode(int fan, int mode);
int CallGetSmartFanMode(int fan);  // low 8 bits; 0 when missing
int CallGetSmartFanPWM(int fan);   // low 8 bits; 0 when missing
int CallSetSmartFanPWM(int fan, int percent);

// Limit and alarm changes: the setter with the record index and the new value,
// then (when the setter exists) the getter's answer stored in the record; a
// missing getter stores its fallback (-1.0, -1 or 0). Result: the setter's (0
// when missing, and then the record is left alone).
int ApplyVolLowLimit(HwmInfo* info, int index, float volts);
int ApplyVolHighLimit(HwmInfo* info, int index, float volts);
int ApplyVolAlarmState(HwmInfo* info, int index, int state);
int ApplyFanLowLimit(HwmInfo* info, int index, int rpm);
int ApplyFanHighLimit(HwmInfo* info, int index, int rpm);
int ApplyFanAlarmState(HwmInfo* info, int index, int state);
int ApplyTempLowLimit(HwmInfo* info, int index, int degrees);
int ApplyTempHighLimit(HwmInfo* info, int index, int degrees);
int ApplyTempAlarmState(HwmInfo* info, int index, int state);

}  // namespace hwmtool
