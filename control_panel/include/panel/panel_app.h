// The panel program: start-up, the bar's windows and shut-down.
#pragma once

#include <windows.h>

// Resource ids of the program.
#define IDI_PANEL 101
#define IDD_PANEL 103
#define IDC_PANEL_PROGRESS 1000

// Registered by the resolution watcher: the screen size changed.
constexpr UINT WM_PANEL_RESOLUTION = 0x488;

// The entry routine's body: 0, or 1 when the owner window class could not be registered.
int PanelMain(HINSTANCE instance);

// Parts of the program the entry routine runs, named as the rest of the
// system knows them.
int RunPanelWindow(HINSTANCE instance);
LRESULT CALLBACK OwnerWndProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK PanelDlgProc(HWND, UINT, WPARAM, LPARAM);
BOOL ClosePanel();
BOOL InitPanelGui();
