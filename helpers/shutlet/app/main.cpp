/*
 * Runs the power order given in the arguments, which exclude the program name.
 */
#include "shutlet/power_event.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    SystemPowerEventActions actions;
    return RunPowerEvent(arguments, actions);
}
