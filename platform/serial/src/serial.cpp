/*
 * Opens and sets up a Win32 serial port, moves bytes through it and tells a window what arrived. A
 * listener thread looks at the driver on a timer, moves new bytes into a buffer with a tick for
 * each, and posts one notice; a reader then empties that buffer and thereby allows the next
 * notice. The buffer, its ticks and its collected line errors are shared by both threads under
 * m_heldLock. The port must be open before any setting, transfer or listener start, and closing
 * ends the listener before the handle goes.
 */
#include "serial/serial.h"

#include <cstring>
#include <string>

namespace {

// "COM1" names a device only in the device namespace for ports above 9;
// the prefix is correct for every port.
std::wstring DevicePath(LPCWSTR device) {
    std::wstring name = device ? device : L"";
    // A name shorter than the prefix compares unequal without throwing, so "COM3" becomes
    // "\\.\COM3" while "\\.\COM3" stays as it is.
    if (name.compare(0, 4, L"\\\\.\\") == 0) return name;
    return L"\\\\.\\" + name;
}

}  // namespace

// ---- CSerial --------------------------------------------------------------------

CSerial::CSerial() = default;

CSerial::~CSerial() {
    if (IsOpen()) CSerial::Close();
    if (m_hReadEvent) ::CloseHandle(m_hReadEvent);
    if (m_hWriteEvent) ::CloseHandle(m_hWriteEvent);
}

// Records the code and returns it. A zero would read as success to the caller, so it is replaced
// by ERROR_GEN_FAILURE.
LONG CSerial::Fail(LONG error) {
    m_lastError = error ? error : ERROR_GEN_FAILURE;
    return m_lastError;
}

LONG CSerial::Open(LPCWSTR device, DWORD inQueue, DWORD outQueue, bool overlapped) {
    if (IsOpen()) return Fail(ERROR_ALREADY_INITIALIZED);
    if (!device || !*device) return Fail(ERROR_INVALID_PARAMETER);
    if (overlapped) {
        // Both events are manual-reset, as overlapped requests need, and survive Close, so a
        // reopened port uses them again.
        if (!m_hReadEvent) m_hReadEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!m_hWriteEvent) m_hWriteEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!m_hReadEvent || !m_hWriteEvent) return Fail(static_cast<LONG>(::GetLastError()));
    }
    HANDLE file = ::CreateFileW(DevicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(static_cast<LONG>(::GetLastError()));
    m_hFile = file;
    m_overlapped = overlapped;
    // State of an earlier port must not carry over: with mask 0 the listener reports nothing until
    // SetMask is called.
    m_mask = 0;
    m_unreportedErrors = 0;
    if ((inQueue || outQueue) && !::SetupComm(m_hFile, inQueue, outQueue)) {
        // The code is saved first because Close ends in Succeed, which overwrites m_lastError.
        LONG error = static_cast<LONG>(::GetLastError());
        CSerial::Close();
        return Fail(error);
    }
    return Succeed();
}

LONG CSerial::Close() {
    if (!IsOpen()) return Succeed();
    HANDLE file = m_hFile;
    // The member is cleared before the handle is closed, so IsOpen never answers true for a handle
    // already closed here.
    m_hFile = INVALID_HANDLE_VALUE;
    ::CloseHandle(file);
    return Succeed();
}

// Starts from the driver's current DCB, so the flow control chosen in SetupHandshaking survives a
// change of baud rate or framing.
LONG CSerial::Setup(DWORD baud, BYTE dataBits, BYTE parity, BYTE stopBits) {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(m_hFile, &dcb)) return Fail(static_cast<LONG>(::GetLastError()));
    dcb.BaudRate = baud;
    dcb.ByteSize = dataBits;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fBinary = TRUE;
    dcb.fParity = parity != NOPARITY;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // With abort-on-error set, the driver would refuse reads and writes after a line error until
    // ClearCommError is called.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(m_hFile, &dcb)) return Fail(static_cast<LONG>(::GetLastError()));
    return Succeed();
}

// Changes only the flow control fields of the current DCB; baud rate and framing from Setup stay.
LONG CSerial::SetupHandshaking(EHandshake handshake) {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(m_hFile, &dcb)) return Fail(static_cast<LONG>(::GetLastError()));
    const bool hardware = handshake == EHandshakeHardware;
    const bool software = handshake == EHandshakeSoftware;
    dcb.fOutxCtsFlow = hardware;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // With hardware handshaking the driver drives RTS itself from the fill of its input queue;
    // otherwise the line is simply held on.
    dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = software;
    dcb.fInX = software;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    if (!::SetCommState(m_hFile, &dcb)) return Fail(static_cast<LONG>(::GetLastError()));
    return Succeed();
}

LONG CSerial::SetupReadTimeouts(EReadTimeout timeout) {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    COMMTIMEOUTS t = {};
    // MAXDWORD here with both total time-outs zero makes ReadFile return at once with what is
    // buffered. All zeros, the blocking case, means no time-outs: ReadFile waits for the full
    // count.
    if (timeout == EReadTimeoutNonblocking) t.ReadIntervalTimeout = MAXDWORD;
    if (!::SetCommTimeouts(m_hFile, &t)) return Fail(static_cast<LONG>(::GetLastError()));
    return Succeed();
}

LONG CSerial::SetMask(DWORD events) {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    if (!::SetCommMask(m_hFile, events)) return Fail(static_cast<LONG>(::GetLastError()));
    // Recorded only once the driver has accepted it. The listener copies m_mask at each look, so a
    // change takes effect at the next one.
    m_mask = events;
    return Succeed();
}

LONG CSerial::PeekInput(DWORD* waiting, DWORD* errors) {
    if (waiting) *waiting = 0;
    if (errors) *errors = 0;
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    DWORD found = 0;
    COMSTAT status = {};
    if (!::ClearCommError(m_hFile, &found, &status)) return Fail(static_cast<LONG>(::GetLastError()));
    // ClearCommError hands the errors to one caller only: keep them for the
    // other (the listener reports them, Read only needs the count).
    DWORD all = found | m_unreportedErrors.exchange(0);
    if (errors)
        *errors = all;
    else
        m_unreportedErrors |= all;
    if (waiting) *waiting = status.cbInQue;
    return Succeed();
}

// Runs one ReadFile or WriteFile. With the caller's own record a pending request is left running
// and the caller collects its result; otherwise the wait happens here, on a record on this stack
// frame. On a port opened without overlapped mode, both the record and the time-out are ignored.
LONG CSerial::Transfer(bool reading, void* data, DWORD size, DWORD* done, LPOVERLAPPED overlapped, DWORD timeout) {
    *done = 0;
    if (!m_overlapped) {
        BOOL ok = reading ? ::ReadFile(m_hFile, data, size, done, nullptr)
                          : ::WriteFile(m_hFile, data, size, done, nullptr);
        return ok ? Succeed() : Fail(static_cast<LONG>(::GetLastError()));
    }
    OVERLAPPED own = {};
    LPOVERLAPPED ov = overlapped;
    if (!ov) {
        // Reading and writing have separate events, so the listener can read while another thread
        // writes. Two writes without records of their own would share one event and must not
        // overlap.
        own.hEvent = reading ? m_hReadEvent : m_hWriteEvent;
        ::ResetEvent(own.hEvent);
        ov = &own;
    }
    BOOL ok = reading ? ::ReadFile(m_hFile, data, size, done, ov) : ::WriteFile(m_hFile, data, size, done, ov);
    if (ok) return Succeed();
    LONG error = static_cast<LONG>(::GetLastError());
    if (error != ERROR_IO_PENDING) return Fail(error);
    if (overlapped) return Fail(ERROR_IO_PENDING);
    if (::WaitForSingleObject(own.hEvent, timeout) != WAIT_OBJECT_0) {
        ::CancelIo(m_hFile);
        // The cancelled request still ends; wait for it so `own` outlives it.
        ::GetOverlappedResult(m_hFile, &own, done, TRUE);
        return Fail(ERROR_TIMEOUT);
    }
    if (!::GetOverlappedResult(m_hFile, &own, done, FALSE)) return Fail(static_cast<LONG>(::GetLastError()));
    return Succeed();
}

LONG CSerial::Read(void* data, size_t size, DWORD* read, LPOVERLAPPED overlapped, DWORD timeout) {
    DWORD dummy = 0;
    if (!read) read = &dummy;
    *read = 0;
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    if (!data && size) return Fail(ERROR_INVALID_PARAMETER);
    DWORD waiting = 0;
    LONG peek = PeekInput(&waiting, nullptr);
    if (peek != ERROR_SUCCESS) return peek;
    // Asking for no more than is waiting keeps the read from blocking even with blocking
    // time-outs: 10 bytes waiting and size 64 reads 10, size 4 reads 4.
    DWORD take = waiting < size ? waiting : static_cast<DWORD>(size);
    if (take == 0) return Succeed();
    return Transfer(true, data, take, read, overlapped, timeout);
}

LONG CSerial::Write(const void* data, size_t size, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout) {
    DWORD dummy = 0;
    if (!written) written = &dummy;
    *written = 0;
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    if (!data && size) return Fail(ERROR_INVALID_PARAMETER);
    if (size == 0) return Succeed();
    return Transfer(false, const_cast<void*>(data), static_cast<DWORD>(size), written, overlapped, timeout);
}

LONG CSerial::Purge() {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    // The abort flags also end requests still pending, so a Write waiting in another thread
    // returns with an error.
    if (!::PurgeComm(m_hFile, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT))
        return Fail(static_cast<LONG>(::GetLastError()));
    return Succeed();
}

// ---- CSerialEx ------------------------------------------------------------------

CSerialEx::CSerialEx() { ::InitializeCriticalSection(&m_heldLock); }

CSerialEx::~CSerialEx() {
    StopListener(kCloseWaitMs);
    if (m_hStop) ::CloseHandle(m_hStop);
    ::DeleteCriticalSection(&m_heldLock);
}

LONG CSerialEx::Close() {
    // Must come before the lock is taken: the listener needs m_heldLock to finish its look, and
    // waiting for it while holding the lock would stall both.
    StopListener(kCloseWaitMs);
    ::EnterCriticalSection(&m_heldLock);
    m_heldCount = 0;
    m_heldErrors = 0;
    LONG result = CSerial::Close();
    ::LeaveCriticalSection(&m_heldLock);
    return result;
}

// Appends at the end of the buffer, so with 4090 bytes held it asks for at most 6. Bytes taken in
// one call share one tick, which is therefore late by up to about one poll period.
bool CSerialEx::TakeFromDriver() {
    if (m_heldCount == kHeldBytes) return false;
    DWORD got = 0;
    // Named with its class because the virtual Read would lead back through ReadStamped into this
    // method. Errors met on the way are kept by PeekInput for TakeErrors or the listener's next
    // look.
    if (CSerial::Read(m_held + m_heldCount, kHeldBytes - m_heldCount, &got, nullptr, INFINITE) != ERROR_SUCCESS)
        return false;
    DWORD now = ::GetTickCount();
    for (DWORD i = 0; i < got; ++i) m_heldAt[m_heldCount + i] = now;
    m_heldCount += got;
    return got > 0;
}

LONG CSerialEx::Read(void* data, size_t size, DWORD* read, LPOVERLAPPED, DWORD) {
    return ReadStamped(data, size, read, nullptr);
}

LONG CSerialEx::ReadStamped(void* data, size_t size, DWORD* read, DWORD* arrivals, DWORD* errors) {
    DWORD dummy = 0;
    if (!read) read = &dummy;
    *read = 0;
    if (errors) *errors = 0;
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    if (!data && size) return Fail(ERROR_INVALID_PARAMETER);
    ::EnterCriticalSection(&m_heldLock);
    // What came since the listener last looked counts too.
    TakeFromDriver();
    // With 10 bytes held and size 4, the first 4 go out and the other 6 move to the front. Bytes
    // and ticks are shifted alike, so index i stays the same byte in both arrays; the ranges
    // overlap, hence memmove.
    size_t take = m_heldCount < size ? m_heldCount : size;
    memcpy(data, m_held, take);
    if (arrivals) memcpy(arrivals, m_heldAt, take * sizeof(DWORD));
    memmove(m_held, m_held + take, m_heldCount - take);
    memmove(m_heldAt, m_heldAt + take, (m_heldCount - take) * sizeof(DWORD));
    m_heldCount -= take;
    // Errors found while taking from the driver here are this reader's.
    if (errors) *errors = m_heldErrors | TakeErrors();
    // Cleared even when the caller did not ask for errors. Those still in m_unreportedErrors then
    // stay for the listener's next PeekInput.
    m_heldErrors = 0;
    // Whatever is left (or comes) is reported afresh.
    m_noticeOut = false;
    ::LeaveCriticalSection(&m_heldLock);
    *read = static_cast<DWORD>(take);
    return Succeed();
}

LONG CSerialEx::Purge() {
    ::EnterCriticalSection(&m_heldLock);
    m_heldCount = 0;
    m_heldErrors = 0;
    // Done under the same lock, so the listener cannot move old bytes from the driver into the
    // buffer just emptied.
    LONG result = CSerial::Purge();
    ::LeaveCriticalSection(&m_heldLock);
    return result;
}

LONG CSerialEx::Write(const void* data, size_t size, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout) {
    // Puts the listener back to the short period for the expected answer; a wait already under way
    // still runs out first, at most kIdlePollMs.
    m_lastActivity = ::GetTickCount();
    return CSerial::Write(data, size, written, overlapped, timeout);
}

LONG CSerialEx::StartListener() {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    if (m_hThread) {
        // Running, unless an earlier stop outlasted its wait and it has ended since.
        if (::WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) return Succeed();
        if (::WaitForSingleObject(m_hThread, kCloseWaitMs) != WAIT_OBJECT_0) return Fail(ERROR_BUSY);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (!m_hStop) m_hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hStop) return Fail(static_cast<LONG>(::GetLastError()));
    ::ResetEvent(m_hStop);
    // A notice left unanswered from an earlier run would otherwise keep the new listener silent
    // about arrivals.
    m_noticeOut = false;
    DWORD id = 0;
    m_hThread = ::CreateThread(nullptr, 0, &CSerialEx::ListenerProc, this, 0, &id);
    if (!m_hThread) return Fail(static_cast<LONG>(::GetLastError()));
    return Succeed();
}

// Must not be called from OnEvent: that runs on the listener thread, which would wait for its own
// end. On a time-out the thread handle is kept, so a later StopListener or StartListener can
// finish the job.
LONG CSerialEx::StopListener(DWORD waitMs) {
    if (!m_hThread) return Succeed();
    ::SetEvent(m_hStop);
    if (::WaitForSingleObject(m_hThread, waitMs) != WAIT_OBJECT_0) return Fail(ERROR_TIMEOUT);
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
    return Succeed();
}

DWORD WINAPI CSerialEx::ListenerProc(LPVOID self) {
    static_cast<CSerialEx*>(self)->Listen();
    return 0;
}

void CSerialEx::Listen() {
    m_lastActivity = ::GetTickCount();
    for (;;) {
        // The unsigned difference stays right when the tick count wraps. An arrival 300 ms ago
        // gives 5 ms polls, one 3000 ms ago gives 25 ms.
        DWORD period = ::GetTickCount() - m_lastActivity < kBusySpanMs ? kPollMs : kIdlePollMs;
        // The wait is both the pause between looks and the stop signal, so a stop request cuts the
        // pause short.
        if (::WaitForSingleObject(m_hStop, period) != WAIT_TIMEOUT) break;
        DWORD waiting = 0, errors = 0;
        DWORD mask = m_mask;
        DWORD events = 0;
        ::EnterCriticalSection(&m_heldLock);
        LONG peeked = PeekInput(&waiting, &errors);
        bool came = false;
        if (peeked == ERROR_SUCCESS) {
            // Collected for ReadStamped as well as handed to OnEvent, since the notice and the
            // read happen at different times.
            m_heldErrors |= errors;
            came = waiting && TakeFromDriver();
            // Decided under the lock: a read in between would leave the
            // notice with nothing to report.
            if (m_heldCount > 0 && (mask & EV_RXCHAR) && !m_noticeOut.exchange(true)) events |= EV_RXCHAR;
        }
        ::LeaveCriticalSection(&m_heldLock);
        // A failed look, such as on a port already closed, does not end the thread; only the stop
        // event does.
        if (peeked != ERROR_SUCCESS) continue;
        // Only what is new keeps the polls frequent: bytes that wait for a
        // receiver that does not read them are no reason to look often.
        if (came) m_lastActivity = ::GetTickCount();
        // Unlike arrivals, errors are not held back by m_noticeOut: each look that finds new ones
        // reports them, even if the receiver has not read.
        if ((errors & (CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_RXOVER)) && (mask & EV_ERR)) events |= EV_ERR;
        if ((errors & CE_BREAK) && (mask & EV_BREAK)) events |= EV_BREAK;
        // Called after the lock is released, so a slow handler does not block a thread that wants
        // to read.
        if (events) OnEvent(events, errors);
    }
}

// ---- CSerialWnd -----------------------------------------------------------------

UINT CSerialWnd::DefaultComMsg() {
    // Registered once per process; Windows gives the same number to every program that registers
    // this string.
    static const UINT message = ::RegisterWindowMessageW(L"CSerialWnd_DefaultComMsg");
    return message;
}

CSerialWnd::CSerialWnd() = default;

CSerialWnd::~CSerialWnd() {
    // The listener calls OnEvent of this class: end it before the object goes.
    StopListener(kCloseWaitMs);
}

LONG CSerialWnd::Open(LPCWSTR device, HWND destination, UINT nComMsg, LPARAM lParam, DWORD inQueue, DWORD outQueue) {
    if (IsOpen()) return Fail(ERROR_ALREADY_INITIALIZED);
    // Target, message and user value are set before StartListener, because OnEvent reads them on
    // the listener thread without a lock.
    m_hwndDest = destination;
    m_nComMsg = nComMsg == WM_NULL ? DefaultComMsg() : nComMsg;
    m_lParam = lParam;
    LONG result = CSerialEx::Open(device, inQueue, outQueue, true);
    if (result != ERROR_SUCCESS) return result;
    // A port that takes none of its settings is of no use (under Wine a COM
    // name whose device is missing opens and then refuses every setting).
    if ((result = SetMask(EV_RXCHAR | EV_ERR | EV_BREAK)) != ERROR_SUCCESS ||
        (result = SetupReadTimeouts(EReadTimeoutNonblocking)) != ERROR_SUCCESS ||
        (result = StartListener()) != ERROR_SUCCESS) {
        CSerialEx::Close();
        // Close has just set the last error to success, so the cause is recorded again.
        return Fail(result);
    }
    return Succeed();
}

LONG CSerialWnd::Close() { return CSerialEx::Close(); }

// Posting does not wait for the receiver, so a busy window never delays the polling. The bits used
// fit in 16 each: EV_RXCHAR and EV_ERR (0x81) with CE_FRAME (0x08) give wParam 0x00080081.
void CSerialWnd::OnEvent(DWORD events, DWORD errors) {
    ::PostMessageW(m_hwndDest, m_nComMsg, MAKEWPARAM(LOWORD(events), LOWORD(errors)), m_lParam);
}
