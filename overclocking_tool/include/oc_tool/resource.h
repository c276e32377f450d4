// Resource and control identifiers of Overclocking.exe.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_OVERCLOCKING_DIALOG 102

// Frame of the main window.
#define IDB_FRAME_HEAD 129  // 532 x 113
#define IDB_FRAME_BODY 130  // 532 x 1
#define IDB_FRAME_TAIL 131  // 532 x 91
// Frame buttons, 16 x 16.
#define IDB_HIDE_NORMAL 132
#define IDB_HIDE_HOVER 133
#define IDB_HIDE_PRESSED 134
#define IDB_MIN_NORMAL 135
#define IDB_MIN_HOVER 136
#define IDB_MIN_PRESSED 137
// Apply button, 80 x 28.
#define IDB_APPLY_NORMAL 141
#define IDB_APPLY_HOVER 142
#define IDB_APPLY_PRESSED 143
#define IDB_APPLY_DISABLED 144

// Controls of the main dialog.
#define IDC_HIDE_BUTTON 1281
#define IDC_MIN_BUTTON 1282
#define IDC_BASE_DOWN 1308
#define IDC_BASE_UP 1309
#define IDC_PCIE_DOWN 1310  // second slot 1312
#define IDC_PCIE_UP 1311    // second slot 1313
#define IDC_BASE_SLIDER 1314
#define IDC_PCIE_SLIDER 1315  // second slot 1316
#define IDC_APPLY 1317

// The voltage panel's three lists.
#define IDC_CPU_LIST 1320
#define IDC_CHIPSET_LIST 1321
#define IDC_MEMORY_LIST 1322
