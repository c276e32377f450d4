// Resource and control ids of CorvexLight.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_CORVEXLIGHT_DIALOG 102
#define IDD_INPUT_DIALOG 103

// Frame skin: head 532 x 113, body strip 532 x 1, tail 532 x 91.
#define IDB_SKIN_HEAD 129
#define IDB_SKIN_BODY 130
#define IDB_SKIN_TAIL 131
// Frame buttons, 16 x 16.
#define IDB_CLOSE_NORMAL 132
#define IDB_CLOSE_HOVER 133
#define IDB_CLOSE_PRESSED 134
#define IDB_MIN_NORMAL 135
#define IDB_MIN_HOVER 136
#define IDB_MIN_PRESSED 137
// Skinned scrollbar, 12 wide: arrows and thumb 26 high, track 1 high.
#define IDB_SCROLL_UP 144
#define IDB_SCROLL_TRACK 145
#define IDB_SCROLL_THUMB 146
#define IDB_SCROLL_DOWN 147
// Captioned command buttons.
#define IDB_BUTTON_NORMAL 150
#define IDB_BUTTON_HOVER 151
#define IDB_BUTTON_PRESSED 152
#define IDB_BUTTON_DISABLED 153
// Speed selector: its shape, the arrows (51 x 25) and the speed pictures (201 x 22).
#define IDB_SPEED_SHAPE 154
#define IDB_LEFT_DISABLED 155
#define IDB_LEFT_NORMAL 156
#define IDB_LEFT_HOVER 157
#define IDB_LEFT_PRESSED 158
#define IDB_LEFT_MASK 159
#define IDB_RIGHT_DISABLED 160
#define IDB_RIGHT_NORMAL 161
#define IDB_RIGHT_HOVER 162
#define IDB_RIGHT_PRESSED 163
#define IDB_RIGHT_MASK 164
#define IDB_SPEED_NONE 165
#define IDB_SPEED_5 166
#define IDB_SPEED_4 167
#define IDB_SPEED_3 168
#define IDB_SPEED_2 169
#define IDB_SPEED_1 170

// Controls and commands.
#define IDC_FRAME_CLOSE 1281
#define IDC_FRAME_MIN 1282
#define IDC_ITEM_LIST 1284
#define IDC_STEP_LIST 1285
#define IDC_ADD_PATTERN 1286
#define IDC_DEL_PATTERN 1287
#define IDC_REMOVE_ALL 1288
#define IDC_CONFIG_PATTERN 1289
#define IDC_CLOSE_CONFIG 1290
#define IDC_SPEED_LEFT 1291
#define IDC_SPEED_RIGHT 1292
#define IDC_SPEED_CHANGED 1293
#define IDC_ADD_ITEM 1294
#define IDC_DELETE_ITEM 1295
#define IDC_SAVE 1296
#define IDC_SIMULATION 1297
#define IDC_PROGRAM 1298
#define IDC_RETURN 1299
#define IDC_PATTERN_EDITED 1300

// The name dialog.
#define IDC_NAME_PROMPT 1002
#define IDC_NAME_EDIT 1003
