// KRMH.dll, the panel's mouse hook: while it is set, the panel's window gets
// WM_COPYDATA whose data is a POINT (screen coordinates) whenever the cursor
// moves at the right edge of the screen, so a bar that slid off the edge can
// come back. Look both exports up by name with GetProcAddress.
#pragma once

#include <windows.h>

#define KRMH_DLL_NAME L"KRMH.dll"

// Installs the hook for the given window; nonzero when installed. A second
// call moves the reports to the new window.
typedef BOOL(__cdecl* PFN_SetHook)(HWND window);
// Removes the hook; nonzero when one was installed.
typedef BOOL(__cdecl* PFN_RemoveHook)(void);

// dwData of the WM_COPYDATA reports.
#define KRMH_COPYDATA_CURSOR 0x4B524D48u  // 'KRMH'
