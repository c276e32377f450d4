// The one serial port of the program (COM1 to the front panel) and the
// operations the window calls on it.
#pragma once

#include <windows.h>

#include "serial/serial_mfc.h"

namespace fpanel {

// 115200 baud, 8 data bits, no parity, one stop bit, no handshake.
constexpr DWORD kPanelBaud = CBR_115200;

// The port object; it lives as long as the program.
CSerialMFC& PanelPort();

// Opens the port with the window as receiver of the registered
// notification message (user value 0, the driver's queue sizes); the
// listener starts with the open. A failure is silent.
void SerialOpen(LPCWSTR port, CWnd* window);
// Line settings, then handshaking off, then the listener: 1, or 0 as soon
// as the settings or the handshaking fail.
int SerialSetup();
// 0 and nothing written or read when the port is not open; else the kit's result.
LONG SerialWrite(const void* data, DWORD length, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout);
// With arrivals given, each byte's tick of arrival goes there, and the line
// errors (CE_ bits) reported since the last such read to errors.
LONG SerialRead(void* data, DWORD capacity, DWORD* read, LPOVERLAPPED overlapped, DWORD timeout,
                DWORD* arrivals = nullptr, DWORD* errors = nullptr);
// Waits (bounded) for the listener to end, then closes the port.
void SerialClose();

}  // namespace fpanel
