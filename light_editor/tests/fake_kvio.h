// What the fake KvIoDll records; FakeSmbusLogOf (an export of the fake)
// gives the log, whose `answer` is what the next calls return.
#pragma once

#include <windows.h>

struct FakeSmbusCall {
    HANDLE device;
    int read;
    DWORD protocol;
    DWORD type;
    WORD ioBase;
    BYTE slave;
    BYTE extra;
    BYTE command;
    BYTE count;
    BYTE data[32];
};

struct FakeSmbusLog {
    int calls = 0;
    BOOL answer = TRUE;
    FakeSmbusCall last = {};
};

typedef FakeSmbusLog*(__cdecl* PFN_FakeSmbusLogOf)();
