/*
 * Hands the instance to PanelMain and returns its result as exit code.
 */
#include "panel/panel_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return PanelMain(instance); }
