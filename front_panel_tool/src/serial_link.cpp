/*
 * Wraps one process-wide serial port in free functions, so callers share its open state.
 * SerialOpen comes before SerialSetup, which starts the listener only after both settings were
 * accepted.
 */
#include "front_panel/serial_link.h"

namespace fpanel {

namespace {
// Before the application object starts and after it has ended.
CSerialMFC g_port;
}  // namespace

CSerialMFC& PanelPort() { return g_port; }

void SerialOpen(LPCWSTR port, CWnd* window) { g_port.Open(port, window, WM_NULL, 0, 0, 0); }

int SerialSetup() {
    if (g_port.Setup(kPanelBaud, 8, NOPARITY, ONESTOPBIT) != ERROR_SUCCESS) return 0;
    if (g_port.SetupHandshaking(CSerial::EHandshakeOff) != ERROR_SUCCESS) return 0;
    g_port.StartListener();
    return 1;
}

LONG SerialWrite(const void* data, DWORD length, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout) {
    if (written) *written = 0;
    // A closed port gives 0, the value of ERROR_SUCCESS, so only the zeroed count shows that
    // nothing was written.
    if (!g_port.IsOpen()) return 0;
    return g_port.Write(data, length, written, overlapped, timeout);
}

LONG SerialRead(void* data, DWORD capacity, DWORD* read, LPOVERLAPPED overlapped, DWORD timeout, DWORD* arrivals,
                DWORD* errors) {
    if (read) *read = 0;
    if (errors) *errors = 0;
    if (!g_port.IsOpen()) return 0;
    // Asking for arrivals takes this path, where overlapped and timeout are not used.
    if (arrivals) return g_port.ReadStamped(data, capacity, read, arrivals, errors);
    return g_port.Read(data, capacity, read, overlapped, timeout);
}

void SerialClose() { g_port.Close(); }

}  // namespace fpanel
