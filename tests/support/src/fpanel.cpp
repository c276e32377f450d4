/*
 * Talks to the simulator over a loopback TCP connection, one text line per command, with the port
 * read from a file in the state folder. Command is the one path to the socket: it connects on
 * demand, sends the line and collects reply lines up to a lone ".". The other queries parse what
 * it returns, so each of them asks the simulator afresh and may block while it answers.
 */
#include "test_support/fpanel.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "test_support/files.h"

namespace test_support {

namespace {

// A session of its own (tests/support/throwaway_prefix.sh --fpanel) names
// its simulator's state folder; otherwise it is the build's.
std::wstring StateFolder() {
    wchar_t own[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"HP_FPANEL_STATE", own, MAX_PATH);
    // The call returns 0 for an unset variable, and the needed size, terminator included, when the
    // buffer is too small. Both cases fall through to the build's folder.
    if (n > 0 && n < MAX_PATH) return own;
    return std::wstring(HP_BUILD_DIR) + L"\\wine-state";
}

int PortOfSimulator() {
    std::string text = ReadText(StateFolder() + L"\\fpanel.port");
    // A missing or empty file reads as port 0, which Connect refuses.
    return std::atoi(text.c_str());
}

// Joins the bytes of all entries with this prefix in log order: "rx 1b 40" and then "rx 0a" give
// 1b, 40, 0a for the prefix "rx ". Entries that start otherwise are passed over.
std::vector<uint8_t> BytesOf(const std::vector<FpanelClient::Entry>& log, const char* prefix) {
    std::vector<uint8_t> out;
    size_t n = strlen(prefix);
    for (const FpanelClient::Entry& e : log) {
        if (e.what.compare(0, n, prefix) != 0) continue;
        std::istringstream in(e.what.substr(n));
        std::string hex;
        while (in >> hex) out.push_back(static_cast<uint8_t>(std::strtoul(hex.c_str(), nullptr, 16)));
    }
    return out;
}

}  // namespace

FpanelClient::FpanelClient() : m_socket(INVALID_SOCKET) {
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// The socket must be closed before WSACleanup, which is called only to balance a WSAStartup that
// succeeded.
FpanelClient::~FpanelClient() {
    Disconnect();
    if (m_winsock) WSACleanup();
}

bool FpanelClient::Connect() {
    // An open socket is reused without a test, so a peer that has gone shows up only in the next
    // send or recv.
    if (m_socket != INVALID_SOCKET) return true;
    int port = PortOfSimulator();
    if (!m_winsock || port <= 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        closesocket(s);
        return false;
    }
    // Milliseconds for each recv: a simulator that stays silent for ten seconds makes recv fail,
    // which ends the read loop in Command.
    DWORD timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    m_socket = s;
    return true;
}

void FpanelClient::Disconnect() {
    if (m_socket != INVALID_SOCKET) closesocket(static_cast<SOCKET>(m_socket));
    m_socket = INVALID_SOCKET;
}

// Returns the reply without its closing ".". An empty vector means either an empty reply or
// failure. A retry sends the line again, even if the first one arrived and only its reply was
// lost.
std::vector<std::string> FpanelClient::Command(const std::string& line) {
    // One retry: the simulator may have been restarted since the last command.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Connect()) return {};
        SOCKET s = static_cast<SOCKET>(m_socket);
        std::string out = line + "\n";
        if (send(s, out.data(), static_cast<int>(out.size()), 0) != static_cast<int>(out.size())) {
            Disconnect();
            continue;
        }
        std::vector<std::string> lines;
        // TCP keeps no line borders, so a partial line waits here for the next recv: "o" followed
        // by "k\n.\n" still gives "ok" and the end.
        std::string pending;
        char buf[4096];
        for (;;) {
            int n = recv(s, buf, sizeof(buf), 0);
            if (n <= 0) break;
            pending.append(buf, n);
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string l = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (l == ".") return lines;
                lines.push_back(l);
            }
        }
        // Dropping the connection also drops a half-read reply, which could otherwise be taken for
        // the start of the next one.
        Disconnect();
    }
    return {};
}

bool FpanelClient::Ok(const std::string& line) {
    std::vector<std::string> reply = Command(line);
    return reply.size() == 1 && reply[0] == "ok";
}

bool FpanelClient::Raw(const std::vector<uint8_t>& bytes) {
    std::string line = "raw";
    // Room for a space, two digits and the terminator. Bytes 1b and 40 make the line "raw 1b 40".
    char hex[4];
    for (uint8_t b : bytes) {
        snprintf(hex, sizeof(hex), " %02x", b);
        line += hex;
    }
    return Ok(line);
}

// Splits a one-line reply such as "a=1 b=2" at blanks, then each word at its first "=". Words
// without "=" are skipped, and a reply of another length gives an empty map.
std::map<std::string, std::string> FpanelClient::Status() {
    std::map<std::string, std::string> fields;
    std::vector<std::string> reply = Command("status");
    if (reply.size() != 1) return fields;
    std::istringstream in(reply[0]);
    std::string pair;
    while (in >> pair) {
        size_t eq = pair.find('=');
        if (eq != std::string::npos) fields[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return fields;
}

long FpanelClient::StatusValue(const std::string& key) {
    std::map<std::string, std::string> fields = Status();
    auto it = fields.find(key);
    // -1 marks a missing key; a value that doesn't start with a number gives 0.
    if (it == fields.end()) return -1;
    return std::strtol(it->second.c_str(), nullptr, 10);
}

std::vector<FpanelClient::Entry> FpanelClient::Log() {
    std::vector<Entry> log;
    for (const std::string& line : Command("log")) {
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        Entry e;
        // strtod stops at the blank: "1.5 rx 41" gives time 1.5 and what "rx 41".
        e.time = std::strtod(line.c_str(), nullptr);
        e.what = line.substr(space + 1);
        log.push_back(e);
    }
    return log;
}

std::vector<uint8_t> FpanelClient::Received() { return BytesOf(Log(), "rx "); }

std::vector<uint8_t> FpanelClient::Sent() { return BytesOf(Log(), "tx "); }

// Counts entries whose whole text equals what, not those that merely begin with it.
int FpanelClient::Count(const std::string& what) {
    int n = 0;
    for (const Entry& e : Log())
        if (e.what == what) ++n;
    return n;
}

}  // namespace test_support
