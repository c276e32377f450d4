// The serial-port classes over the Win32 communications API.
//
//   CSerial      one port: open, line settings, handshaking, read time-outs,
//                read, write, close
//   CSerialEx    adds a listener thread that reports port events to OnEvent
//   CSerialWnd   posts each event to a window as a message
//                ("CSerialWnd_DefaultComMsg" unless another number is given):
//                wParam = MAKEWPARAM(EV_ bits, CE_ bits), lParam = user value
//   CSerialMFC   the same for a CWnd (serial/serial_mfc.h)
//
// Functions answer ERROR_SUCCESS or a Win32 error code (also kept for
// GetLastError()).
//
// The listener polls the driver's input count instead of waiting in
// WaitCommEvent: under Wine an overlapped WaitCommEvent on a pseudo terminal
// completes at once with no event, and polling is just as correct on
// Windows. It takes what arrives off the port at once, stamped with the tick
// of its arrival, so a receiver that is busy for a while still learns when
// each byte came. It reports an arrival once and stays quiet until the
// receiver has read, so a slow receiver is not flooded with notices. Reads
// take only the bytes already there, so they never wait for more (a read
// that should return at once blocks under Wine otherwise).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

class CSerial {
public:
    enum EHandshake { EHandshakeOff, EHandshakeHardware, EHandshakeSoftware };
    enum EReadTimeout { EReadTimeoutBlocking, EReadTimeoutNonblocking };
    // Events (EV_ bits) and line errors (CE_ bits) as the driver names them.
    enum EEvent : DWORD {
        EEventNone = 0,
        EEventRecv = EV_RXCHAR,
        EEventBreak = EV_BREAK,
        EEventError = EV_ERR,
    };

    CSerial();
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // device: "COM1" or "\\.\COM1". Queue sizes 0 leave the driver's own.
    // An open port fails with ERROR_ALREADY_INITIALIZED.
    virtual LONG Open(LPCWSTR device, DWORD inQueue = 0, DWORD outQueue = 0, bool overlapped = true);
    virtual LONG Close();

    // Line settings: baud rate, data bits (5-8), parity (NOPARITY, ...),
    // stop bits (ONESTOPBIT, ...). The port is binary and sends as it is told.
    LONG Setup(DWORD baud = CBR_115200, BYTE dataBits = 8, BYTE parity = NOPARITY, BYTE stopBits = ONESTOPBIT);
    LONG SetupHandshaking(EHandshake handshake);
    // Nonblocking: a driver read returns at once with what is there.
    LONG SetupReadTimeouts(EReadTimeout timeout);
    // The events the port watches (EV_ bits).
    LONG SetMask(DWORD events);
    DWORD GetMask() const { return m_mask; }

    // Reads at most `size` bytes, only of those the driver holds now: with
    // none waiting it answers at once with *read = 0. With an overlapped
    // record of the caller a pending read answers ERROR_IO_PENDING; without
    // one it waits up to `timeout` ms for the driver (ERROR_TIMEOUT).
    virtual LONG Read(void* data, size_t size, DWORD* read = nullptr, LPOVERLAPPED overlapped = nullptr,
                      DWORD timeout = INFINITE);
    // Writes all bytes; as Read for the overlapped record and the time-out.
    virtual LONG Write(const void* data, size_t size, DWORD* written = nullptr, LPOVERLAPPED overlapped = nullptr,
                       DWORD timeout = INFINITE);
    // Drops what the driver holds in both directions.
    virtual LONG Purge();

    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    HANDLE GetCommHandle() const { return m_hFile; }
    LONG GetLastError() const { return m_lastError; }

    // Bytes waiting in the driver and the line errors (CE_ bits) it reported
    // since the last call, from this or any other thread.
    LONG PeekInput(DWORD* waiting, DWORD* errors);

protected:
    LONG Fail(LONG error);
    LONG Succeed() { return m_lastError = ERROR_SUCCESS; }
    // Errors that PeekInput took from the driver but no caller asked for yet.
    DWORD TakeErrors() { return m_unreportedErrors.exchange(0); }

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    bool m_overlapped = false;
    DWORD m_mask = 0;
    LONG m_lastError = ERROR_SUCCESS;

private:
    LONG Transfer(bool reading, void* data, DWORD size, DWORD* done, LPOVERLAPPED overlapped, DWORD timeout);

    HANDLE m_hReadEvent = nullptr;
    HANDLE m_hWriteEvent = nullptr;
    std::atomic<DWORD> m_unreportedErrors{0};
};

class CSerialEx : public CSerial {
public:
    // How often the listener looks at the driver's input count: often for a
    // while after a write or an arrival (an answer is due), less often on an
    // idle line, also while bytes wait for a receiver that does not read.
    static constexpr DWORD kPollMs = 5;
    static constexpr DWORD kIdlePollMs = 25;
    static constexpr DWORD kBusySpanMs = 2000;
    // How long Close waits for the listener to end.
    static constexpr DWORD kCloseWaitMs = 2000;
    // Bytes taken off the port and not read yet; beyond this they are left
    // in the driver's queue.
    static constexpr size_t kHeldBytes = 4096;

    CSerialEx();
    ~CSerialEx() override;

    // Stops the listener (waiting at most kCloseWaitMs) before the port
    // closes; bytes not read are gone with it.
    LONG Close() override;
    // The bytes that arrived, oldest first; it completes at once (an
    // overlapped record is not used) and never waits for more.
    LONG Read(void* data, size_t size, DWORD* read = nullptr, LPOVERLAPPED overlapped = nullptr,
              DWORD timeout = INFINITE) override;
    // Read that also gives each byte's tick of arrival (GetTickCount) in
    // arrivals[0..*read - 1], when arrivals is given, and the line errors
    // (CE_ bits) reported since the last read, when errors is given: a
    // driver reports an error no later than it hands over the byte it
    // spoiled, so the error belongs to these bytes or to earlier ones.
    LONG ReadStamped(void* data, size_t size, DWORD* read, DWORD* arrivals, DWORD* errors = nullptr);
    // Drops the bytes held for reading too.
    LONG Purge() override;
    LONG Write(const void* data, size_t size, DWORD* written = nullptr, LPOVERLAPPED overlapped = nullptr,
               DWORD timeout = INFINITE) override;

    // Starts the listener thread on an open port; a running one is kept.
    LONG StartListener();
    // Asks the listener to end and waits up to waitMs for it: ERROR_TIMEOUT
    // when it is still running then (it ends at its next look).
    LONG StopListener(DWORD waitMs = INFINITE);
    bool IsListening() const { return m_hThread != nullptr; }

protected:
    // Called on the listener thread with the EV_ bits (of the mask) that
    // happened and the CE_ bits of the line errors.
    virtual void OnEvent(DWORD events, DWORD errors) = 0;

private:
    static DWORD WINAPI ListenerProc(LPVOID self);
    void Listen();
    // Moves what the driver holds (as much as there is room for) behind the
    // held bytes, stamped now; true when any came. Under m_heldLock.
    bool TakeFromDriver();

    HANDLE m_hThread = nullptr;
    HANDLE m_hStop = nullptr;
    // The listener and the receiver both take from the driver: one at a
    // time, so that the bytes keep their order.
    CRITICAL_SECTION m_heldLock;
    BYTE m_held[kHeldBytes] = {};
    DWORD m_heldAt[kHeldBytes] = {};
    size_t m_heldCount = 0;
    // Line errors the listener saw since the last read.
    DWORD m_heldErrors = 0;
    // An arrival was reported and the receiver has not read since.
    std::atomic<bool> m_noticeOut{false};
    // Tick count of the last write or arrival.
    std::atomic<DWORD> m_lastActivity{0};
};

class CSerialWnd : public CSerialEx {
public:
    // The registered message "CSerialWnd_DefaultComMsg".
    static UINT DefaultComMsg();

    CSerialWnd();
    ~CSerialWnd() override;

    // Opens the port for overlapped reading and writing (no sharing), watches
    // data, line errors and breaks, makes reads return at once and starts
    // the listener. nComMsg WM_NULL means the registered default message.
    LONG Open(LPCWSTR device, HWND destination, UINT nComMsg = WM_NULL, LPARAM lParam = 0, DWORD inQueue = 0,
              DWORD outQueue = 0);
    LONG Close() override;

protected:
    void OnEvent(DWORD events, DWORD errors) override;

private:
    using CSerialEx::Open;

    HWND m_hwndDest = nullptr;
    UINT m_nComMsg = WM_NULL;
    LPARAM m_lParam = 0;
};
