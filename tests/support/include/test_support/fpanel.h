// The simulated front panel's control channel (tools/fpanel_sim.py): a TCP
// line protocol on 127.0.0.1, its port in <build>\wine-state\fpanel.port (or
// in the folder HP_FPANEL_STATE names, in a session of its own).
// Presses its buttons as a person would, reads its state and the log of
// bytes both ways, and plays the line's faults.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test_support {

class FpanelClient {
public:
    // The simulator of this build folder.
    FpanelClient();
    ~FpanelClient();
    FpanelClient(const FpanelClient&) = delete;
    FpanelClient& operator=(const FpanelClient&) = delete;

    // The reply lines of one command (without the closing "."); empty when
    // the simulator cannot be reached.
    std::vector<std::string> Command(const std::string& line);
    // A command whose reply is "ok".
    bool Ok(const std::string& line);

    bool Press(int key) { return Ok("press " + std::to_string(key)); }
    bool Reset() { return Ok("reset"); }
    bool ClearLog() { return Ok("clear"); }
    bool Mute(bool on) { return Ok(on ? "mute on" : "mute off"); }
    bool Raw(const std::vector<uint8_t>& bytes);
    bool SplitNextFrame() { return Ok("split"); }
    bool CutNextBlock() { return Ok("cut"); }
    bool Detach() { return Ok("detach"); }
    bool Attach() { return Ok("attach"); }

    // status: key=value pairs (open, baud, bits, parity, stop, raw, level,
    // page, sel1..sel3, the values, ...).
    std::map<std::string, std::string> Status();
    // One status value as a number; -1 when it is missing.
    long StatusValue(const std::string& key);

    struct Entry {
        double time = 0;   // seconds on the simulator's clock
        std::string what;  // "open", "close", "rx 05", "tx 05 31 40", "press 3", "reset"
    };
    std::vector<Entry> Log();
    // The bytes the simulator received, in order.
    std::vector<uint8_t> Received();
    // The bytes it sent, in order.
    std::vector<uint8_t> Sent();
    // How many log entries are exactly `what`.
    int Count(const std::string& what);

private:
    bool Connect();
    void Disconnect();

    uintptr_t m_socket;
    bool m_winsock = false;
};

}  // namespace test_support
