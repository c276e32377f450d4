// The exports of kchhmw.dll as the hardware monitor tool sees them: look each
// one up by name with GetProcAddress at its point of use and call it through
// these types (C calling convention, undecorated names).
#pragma once

#include <windows.h>

#include "hwm_records.h"

class CWnd;

#define KCHHMW_DLL_NAME L"kchhmw.dll"

// 1 when the handle was kept; 0 for a null handle (nothing stored).
typedef int(__cdecl* PFN_InitialHWM)(CWnd* hostWindow, HANDLE driver);
// Nonzero when the chip model of the first chip was built and started.
typedef int(__cdecl* PFN_InitHWMModel)(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset);
// 1 when the current readings were stored in the records.
typedef int(__cdecl* PFN_GetHWMInfo)(HwmInfo* info);
// Stops the alarm job and gives the chip back its fan settings.
typedef int(__cdecl* PFN_FreeHWMModel)(void);

typedef float(__cdecl* PFN_GetVolLimit)(int index);           // GetVolHighLimit, GetVolLowLimit
typedef int(__cdecl* PFN_SetVolLimit)(int index, float volts);  // SetVolHighLimit, SetVolLowLimit
typedef float(__cdecl* PFN_GetResistance)(int index);         // GetR1, GetR2
typedef int(__cdecl* PFN_GetIntValue)(int index);             // fan/temp limits, alarm states, fan mode, PWM
typedef int(__cdecl* PFN_SetIntValue)(int index, int value);  // their setters, SetSmartFanMode, SetSmartFanPWM

typedef int(__cdecl* PFN_StartBeep)(int highByte, int lowByte);
typedef int(__cdecl* PFN_StopBeep)(void);
