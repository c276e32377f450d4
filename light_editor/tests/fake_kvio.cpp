// A stand-in for KvIoDll that records each SMBusProtocol call: what the
// editor hands the library, without a driver.
#include <windows.h>

#include <cstring>

#include "fake_kvio.h"

namespace {
// One log serves both exports: SMBusProtocol fills it, and a test reads it and sets its answer
// through the pointer that FakeSmbusLogOf returns.
FakeSmbusLog g_log;
}

extern "C" __declspec(dllexport) BOOL __cdecl SMBusProtocol(HANDLE device, int read, DWORD protocol, DWORD type,
                                                            WORD ioBase, BYTE slave, BYTE extra, BYTE command,
                                                            BYTE count, BYTE* data) {
    FakeSmbusCall& c = g_log.last;
    c.device = device;
    c.read = read;
    c.protocol = protocol;
    c.type = type;
    c.ioBase = ioBase;
    c.slave = slave;
    c.extra = extra;
    c.command = command;
    c.count = count;
    std::memset(c.data, 0, sizeof c.data);
    // A count above 32 copies just the 32 bytes that fit, while `count` still records the number
    // passed in; after a shorter block the rest stays zero.
    if (data) std::memcpy(c.data, data, count <= sizeof c.data ? count : sizeof c.data);
    ++g_log.calls;
    return g_log.answer;
}

extern "C" __declspec(dllexport) FakeSmbusLog* __cdecl FakeSmbusLogOf() { return &g_log; }
