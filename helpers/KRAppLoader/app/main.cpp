#include "KRAppLoader/loader.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Its arguments ("-AutoRun 5000", "-AutoRun") are not read.
    SystemLoaderPlatform platform;
    return RunLoader(LoaderFolder(), platform);
}
