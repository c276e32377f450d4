// A menu position for the tests: the level and the selection at each level.
#pragma once

#include "front_panel/menu.h"

inline PanelMenuState At(int level, int page, int s1 = 0, int s2 = 0, int s3 = 0) {
    PanelMenuState s = {};
    s.level = level;
    s.sel[0] = page;
    s.sel[1] = s1;
    s.sel[2] = s2;
    s.sel[3] = s3;
    return s;
}
