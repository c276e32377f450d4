// Resource and control identifiers of Vestrel.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_VESTREL_DIALOG 102

// Frame of the window.
#define IDB_FRAME_HEAD 129  // 532 x 113
#define IDB_FRAME_BODY 130  // 532 x 1
#define IDB_FRAME_TAIL 131  // 532 x 91

#define IDC_PROGRESS 1307
