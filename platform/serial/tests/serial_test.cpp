// The serial classes on COM1 against the simulated front panel (its pseudo
// terminal is COM1 of the build's prefix): settings as the line reports
// them, bytes both ways, notices, the listener's end and reopening.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "serial/serial.h"
#include "test_support/fpanel.h"
#include "test_support/process.h"

namespace {

// Drives a serial port object from one end and the simulated panel from the other, then compares
// what each side saw. The port's listener sends notices to a message-only window, whose procedure
// counts them and keeps the last parameters in these globals; the tests poll the globals through
// WaitFor. The window belongs to the test thread, so its procedure runs there and the globals need
// no lock. Each port is a local of a test body, so it is gone before TearDown destroys the window
// it reports to.
UINT g_notices = 0;
WPARAM g_lastWParam = 0;
LPARAM g_lastLParam = 0;

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Accepts both the class's default message and the private one that a test passes to Open, so
    // one window serves either form.
    if (message == CSerialWnd::DefaultComMsg() || message == WM_APP + 5) {
        ++g_notices;
        g_lastWParam = wParam;
        g_lastLParam = lParam;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class SerialOnPanel : public testing::Test {
protected:
    test_support::FpanelClient panel;
    HWND window = nullptr;

    void SetUp() override {
        ASSERT_TRUE(panel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(panel.Attach());
        ASSERT_TRUE(panel.ClearLog());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = NoticeProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SerialTestNotices";
        // Runs again for each test in the same process. A repeated registration fails because the
        // class exists, which is harmless: the check on the created window catches a real failure.
        RegisterClassW(&wc);
        window = CreateWindowW(L"SerialTestNotices", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, window);
        // Globals outlive the fixture object, so a count left by an earlier test would satisfy the
        // next test's first wait at once.
        g_notices = 0;
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when there may be no window yet.
        if (window) DestroyWindow(window);
        // Puts the device back for a test that detached it and then stopped at a failed assertion.
        panel.Attach();
    }

    template <class Pred>
    bool WaitFor(Pred pred, DWORD ms = 10000) {
        return test_support::WaitFor(pred, ms, true, 5);
    }
    // Lets the listener look many times over.
    void Settle() {
        DWORD start = GetTickCount();
        // The condition turns true after 300 ms, well inside WaitFor's limit. The unsigned
        // difference stays right when the tick count wraps.
        WaitFor([&] { return GetTickCount() - start > 300; });
    }
};

}  // namespace

TEST_F(SerialOnPanel, SettingsAsTheLineReportsThem) {
    CSerialWnd port;
    ASSERT_EQ(ERROR_SUCCESS, port.Open(L"COM1", window));
    // The panel learns of the open on its own side of the line, so its status is polled, not read
    // once.
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; })) << "the panel did not see the open";
    ASSERT_EQ(ERROR_SUCCESS, port.Setup(CBR_115200, 8, NOPARITY, ONESTOPBIT));
    ASSERT_EQ(ERROR_SUCCESS, port.SetupHandshaking(CSerial::EHandshakeOff));
    // Indexing the map with a key the panel did not report yields an empty string, so a missing
    // setting fails its comparison.
    std::map<std::string, std::string> line = panel.Status();
    EXPECT_EQ("115200", line["baud"]);
    EXPECT_EQ("8", line["bits"]);
    EXPECT_EQ("N", line["parity"]);
    EXPECT_EQ("1", line["stop"]);
    EXPECT_EQ("1", line["raw"]) << "bytes must pass unchanged (0x0D, 0x11, 0x13 are values too)";
    EXPECT_EQ("0", line["rtscts"]);
    EXPECT_EQ("0", line["xonxoff"]);
    // A second Open on an open port is refused and leaves the first one intact, as the successful
    // Close after it shows.
    EXPECT_EQ(ERROR_ALREADY_INITIALIZED, port.Open(L"COM1", window));
    EXPECT_EQ(ERROR_SUCCESS, port.Close());
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; })) << "the panel did not see the close";
}

// Follows the rule for notices: one is sent when bytes become available, no more until the
// receiver reads, and a fresh one if that read leaves bytes behind.
TEST_F(SerialOnPanel, ByteEachWayWithOneNoticePerArrival) {
    CSerialWnd port;
    ASSERT_EQ(ERROR_SUCCESS, port.Open(L"COM1", window, WM_APP + 5, 0x5EED));
    ASSERT_EQ(ERROR_SUCCESS, port.Setup());
    ASSERT_EQ(ERROR_SUCCESS, port.SetupHandshaking(CSerial::EHandshakeOff));

    // Nothing waiting: the read answers at once with nothing (on a thread,
    // so that a read that waits for data shows as a hang, not as a stall).
    struct EmptyRead {
        CSerialWnd* port;
        // Starting values that a successful empty read cannot leave in place, so the later checks
        // for success and 0 prove that Read set both.
        LONG result = -1;
        DWORD read = 99;
        static DWORD WINAPI Run(LPVOID self) {
            auto* r = static_cast<EmptyRead*>(self);
            BYTE buffer[8];
            r->result = r->port->Read(buffer, sizeof(buffer), &r->read);
            return 0;
        }
    } empty{&port};
    HANDLE reader = CreateThread(nullptr, 0, &EmptyRead::Run, &empty, 0, nullptr);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reader, 10000)) << "a read with nothing waiting did not return";
    CloseHandle(reader);
    EXPECT_EQ(ERROR_SUCCESS, empty.result);
    EXPECT_EQ(0u, empty.read);

    // Key 1 out; the panel answers with its echo.
    BYTE key = 1;
    DWORD written = 0;
    ASSERT_EQ(ERROR_SUCCESS, port.Write(&key, 1, &written));
    EXPECT_EQ(1u, written);
    ASSERT_TRUE(WaitFor([&] { return g_notices >= 1; })) << "no notice of the echo";
    EXPECT_EQ(std::vector<uint8_t>{1}, panel.Received());
    // The low word of wParam carries the event and the high word the line error; lParam returns
    // the value given to Open.
    EXPECT_EQ(EV_RXCHAR, LOWORD(g_lastWParam));
    EXPECT_EQ(0, HIWORD(g_lastWParam)) << "no line error";
    EXPECT_EQ(0x5EED, g_lastLParam);

    // More bytes before the receiver reads: still one notice.
    ASSERT_TRUE(panel.Raw({0x11, 0x34, 0x12}));
    Settle();
    EXPECT_EQ(1u, g_notices);
    BYTE buffer[100] = {};
    DWORD read = 0;
    ASSERT_EQ(ERROR_SUCCESS, port.Read(buffer, 2, &read));
    ASSERT_EQ(2u, read) << "only as many as asked";
    EXPECT_EQ(1, buffer[0]);
    EXPECT_EQ(0x11, buffer[1]);
    // Two bytes left: reported afresh after the read.
    ASSERT_TRUE(WaitFor([&] { return g_notices == 2; }));
    ASSERT_EQ(ERROR_SUCCESS, port.Read(buffer, sizeof(buffer), &read));
    ASSERT_EQ(2u, read);
    EXPECT_EQ(0x34, buffer[0]);
    EXPECT_EQ(0x12, buffer[1]);
    // The count is already 2 here, so only a pause can expose a surplus notice.
    Settle();
    EXPECT_EQ(2u, g_notices) << "nothing left, nothing reported";

    // A new arrival after the read: one more.
    ASSERT_TRUE(panel.Raw({0x05}));
    ASSERT_TRUE(WaitFor([&] { return g_notices == 3; }));
    Settle();
    EXPECT_EQ(3u, g_notices);
    port.Close();
}

TEST_F(SerialOnPanel, BytesCarryTheTickOfTheirArrival) {
    // A receiver busy for a while still learns when each byte came: the
    // listener takes it off the port and stamps it before the notice.
    CSerialWnd port;
    ASSERT_EQ(ERROR_SUCCESS, port.Open(L"COM1", window));
    ASSERT_EQ(ERROR_SUCCESS, port.Setup());
    ASSERT_EQ(ERROR_SUCCESS, port.SetupHandshaking(CSerial::EHandshakeOff));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; })) << "the panel did not see the open";
    BYTE buffer[8] = {};
    DWORD came[8] = {};
    DWORD read = 0;
    DWORD firstCame = 0;
    // Two rounds, of two bytes and then one, each left unread for 400 ms after its notice.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0x11, 0x34}, std::vector<uint8_t>{0x12}}) {
        g_notices = 0;
        ASSERT_TRUE(panel.Raw(bytes));
        ASSERT_TRUE(WaitFor([&] { return g_notices >= 1; }));
        // Taken after the notice was handled, so it is an upper bound for the arrival stamps.
        DWORD noticed = GetTickCount();
        ASSERT_TRUE(WaitFor([&] { return GetTickCount() - noticed >= 400; }));
        ASSERT_EQ(ERROR_SUCCESS, port.ReadStamped(buffer, sizeof(buffer), &read, came));
        DWORD now = GetTickCount();
        ASSERT_EQ(bytes.size(), read);
        EXPECT_EQ(bytes, std::vector<uint8_t>(buffer, buffer + read));
        for (DWORD i = 0; i < read; ++i) {
            // The signed difference keeps the order across a tick wrap: 0xFFFFFFF0 against 0x10
            // gives -32, still earlier.
            EXPECT_LE(static_cast<int32_t>(came[i] - noticed), 0) << "stamped after its notice";
            // A stamp made by ReadStamped itself would give a difference near 0.
            EXPECT_GE(now - came[i], 400u) << "stamped at the read";
        }
        // Zero marks the first round, which has no earlier stamp to compare with.
        if (firstCame) {
            EXPECT_GE(came[0] - firstCame, 400u) << "the second byte came later";
        }
        firstCame = came[0];
    }
    // Nothing is left for a plain read.
    ASSERT_EQ(ERROR_SUCCESS, port.Read(buffer, sizeof(buffer), &read));
    EXPECT_EQ(0u, read);
    port.Close();
}

TEST_F(SerialOnPanel, CloseEndsTheListenerAndThePortReopens) {
    int threadsBefore = test_support::ThreadsOfThisProcess();
    {
        CSerialWnd port;
        ASSERT_EQ(ERROR_SUCCESS, port.Open(L"COM1", window));
        EXPECT_TRUE(port.IsListening());
        // An open port costs exactly one thread, its listener.
        EXPECT_EQ(threadsBefore + 1, test_support::ThreadsOfThisProcess());
        ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; }));
        EXPECT_EQ(ERROR_SUCCESS, port.Close());
        EXPECT_FALSE(port.IsListening());
        EXPECT_FALSE(port.IsOpen());
        // Checked at once, without polling, so Close has to wait for the listener's end before it
        // returns.
        EXPECT_EQ(threadsBefore, test_support::ThreadsOfThisProcess()) << "a listener outlived Close";
        ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));

        ASSERT_EQ(ERROR_SUCCESS, port.Open(L"COM1", window));
        ASSERT_EQ(ERROR_SUCCESS, port.Setup());
        BYTE key = 6;
        // The count of written bytes is optional; null is accepted.
        ASSERT_EQ(ERROR_SUCCESS, port.Write(&key, 1, nullptr));
        ASSERT_TRUE(WaitFor([&] { return g_notices >= 1; })) << "the reopened port hears nothing";
        BYTE buffer[100];
        DWORD read = 0;
        // The reply may arrive in pieces, so each poll appends what is there, and the shrinking
        // size keeps the reads inside the buffer.
        ASSERT_TRUE(WaitFor([&] {
            DWORD n = 0;
            port.Read(buffer + read, sizeof(buffer) - read, &n);
            read += n;
            return read >= 8;
        }));
        EXPECT_EQ(6, buffer[0]) << "the echo, then the profile's block";
        // One echo byte and seven of the block; a surplus byte picked up by the last read would
        // show here.
        EXPECT_EQ(8u, read);
    }
    // The object's end closes the port and its listener too.
    EXPECT_EQ(threadsBefore, test_support::ThreadsOfThisProcess());
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));
    // SetUp cleared the log, so these are the two opens of this test, closed once by Close and
    // once by the destructor.
    EXPECT_EQ(2, panel.Count("open"));
    EXPECT_EQ(2, panel.Count("close"));
}

// A failed Open must leave the object closed, without a listener and fit for another try, which
// the last Open makes on the same object.
TEST_F(SerialOnPanel, NoDeviceBehindComOne) {
    ASSERT_TRUE(panel.Detach());
    CSerialWnd port;
    EXPECT_NE(ERROR_SUCCESS, port.Open(L"COM1", window));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsListening());
    BYTE key = 1;
    EXPECT_NE(ERROR_SUCCESS, port.Write(&key, 1, nullptr));
    EXPECT_EQ(0, panel.Count("open"));
    ASSERT_TRUE(panel.Attach());
    EXPECT_EQ(ERROR_SUCCESS, port.Open(L"COM1", window));
}
