/*
 * Runs RunBootcue on the real system and returns its exit code.
 */
#include "Bootcue/setup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    SystemSetup system;
    return RunBootcue(arguments, system);
}
