// Resource and control identifiers of Kvcxhncfg.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_KVCXHNCFG_DIALOG 102

// Frame of the window.
#define IDB_FRAME_HEAD 129  // 532 x 113
#define IDB_FRAME_BODY 130  // 532 x 1
#define IDB_FRAME_TAIL 131  // 532 x 91
#define IDB_CLOSE_NORMAL 132
#define IDB_CLOSE_HOVER 133
#define IDB_CLOSE_PRESSED 134
#define IDB_MIN_NORMAL 135
#define IDB_MIN_HOVER 136
#define IDB_MIN_PRESSED 137

#define IDC_CLOSE_BUTTON 1281
#define IDC_MIN_BUTTON 1282
#define IDC_AUTORUN_CHECK 1331
