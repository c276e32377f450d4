// Resource and control identifiers of kchhwm.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_KCHHWM_DIALOG 102

// Frame of the main window.
#define IDB_FRAME_HEAD 129  // 532 x 113
#define IDB_FRAME_BODY 130  // 532 x 1
#define IDB_FRAME_TAIL 131  // 532 x 91
#define IDB_HIDE_NORMAL 132
#define IDB_HIDE_HOVER 133
#define IDB_HIDE_PRESSED 134
#define IDB_MIN_NORMAL 135
#define IDB_MIN_HOVER 136
#define IDB_MIN_PRESSED 137

// Step buttons of the sensor rows, 16 x 16.
#define IDB_STEP_MINUS 141
#define IDB_STEP_MINUS_HOT 142
#define IDB_STEP_MINUS_PRESSED 143
#define IDB_STEP_PLUS 144
#define IDB_STEP_PLUS_HOT 145
#define IDB_STEP_PLUS_PRESSED 146

// Controls of the main dialog.
#define IDC_HIDE_BUTTON 1281
#define IDC_MIN_BUTTON 1282
#define IDC_PAGE_VOLTAGE 1301  // also the hover message number 0x515
#define IDC_PAGE_FAN 1302      // 0x516
#define IDC_PAGE_TEMP 1303     // 0x517
#define IDC_PANEL_VOLTAGE 1304
#define IDC_PANEL_FAN 1305
#define IDC_PANEL_TEMP 1306
