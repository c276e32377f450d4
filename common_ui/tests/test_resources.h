// Resource ids of the common_ui test programs.
#pragma once

#define IDB_REGION24 101
#define IDB_REGION8 102
#define IDB_BUTTON_NORMAL 110
#define IDB_BUTTON_HOVER 111
#define IDB_BUTTON_PRESSED 112
#define IDB_BUTTON_DISABLED 113
#define IDB_BUTTON_MASK 114
