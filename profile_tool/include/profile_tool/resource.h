// Resource and control ids of KvOcDeck.exe.
#pragma once

#define IDD_KVOCDECK_DIALOG 102
#define IDD_SAVE_PAGE 103
#define IDD_STORE_PAGE 104
#define IDD_PROGRESS 106

#define IDR_MAINFRAME 128
// PNG skins, type "IMG_PNG": title bar, body row, bottom line, banner.
#define IDR_SKIN_TITLE 129
#define IDR_SKIN_BODY 130
#define IDR_SKIN_BOTTOM 131
#define IDR_SKIN_BANNER 132

#define IDC_DECK_TAB 1001
#define IDC_PROGRESS 1005
#define IDC_SAVE_PROCESS 1281
#define IDC_STORE_PROCESS 1282
