// Resource and control identifiers of CxOcPanel.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_CXOCPANEL_DIALOG 102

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

// Key faces, 20 x 20: key 1's face is also every key's disabled face.
#define IDB_KEY1 141
#define IDB_KEY_HOVER 142
#define IDB_KEY_PRESSED 143
#define IDB_KEY_MASK 144  // a black disc on white
#define IDB_KEY2 145
#define IDB_KEY3 146
#define IDB_KEY4 147
#define IDB_KEY5 148
#define IDB_KEY6 149
#define IDB_KEY7 150
#define IDB_KEY8 151

// Display glyphs.
#define IDB_ENTER_GLYPH 152  // 13 x 9
#define IDB_BACK_GLYPH 153   // 14 x 14

// Controls of the main dialog.
#define IDC_HIDE_BUTTON 1281
#define IDC_MIN_BUTTON 1282
#define IDC_KEY1 1323  // keys 1-8: 1323-1330
#define IDC_KEY8 1330
