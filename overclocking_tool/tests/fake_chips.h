// A recording fake behind the engine's chip access: register files for the
// SMBus slaves, the embedded controller's RAM, PCI configuration space,
// memory bytes, ports and MSRs, with faults, and every access as one line:
//   "S 54 03?"  "S 54 03=D0"   SMBus byte read / write (protocol 1)
//   "B D2 08+1?" "B D2 00+31=4B" SMBus block read / write (protocol 8;
//                              a write shows its first byte)
//   "E C40?"  "E C40=6E"       embedded controller
//   "I 2E 07?"  "I 2E 07=07"   indexed register
//   "P 2E=87"  "P A01?"        port (under the port lock)
//   "C 0:0.0 48?"  "M FED14C00?"  "R 10?"   PCI, memory, MSR reads
//   "L+"  "L-"                 the Super I/O sequence lock taken, released
// A failed access ends in " !"; a lock not had is "L+ !".
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/chip_access.h"

namespace octest {

using Lines = std::vector<std::string>;

inline std::string Hex(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
    char buf[64];
    snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

inline std::string Joined(const Lines& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

inline Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class FakeChips : public oc::ChipAccess {
public:
    // SMBus slaves that answer; each has 256 byte registers.
    std::map<BYTE, std::vector<BYTE>> smbus;
    // The clock generator refuses blocks longer than its register 8.
    bool enforceByteCount = true;
    std::map<DWORD, BYTE> ec;
    std::map<std::tuple<WORD, WORD, WORD, BYTE>, DWORD> pci;
    std::map<DWORD, BYTE> memory;
    std::map<DWORD, BYTE> ports;
    std::map<std::pair<DWORD, BYTE>, BYTE> indexed;  // (index port, register)
    std::map<DWORD, uint64_t> msr;
    // Faults: accesses that fail.
    std::set<BYTE> failSlaves;
    std::set<BYTE> refuseWrites;  // slaves that answer reads but refuse writes
    std::set<DWORD> failEc, failPorts, failIndexed, failMemory;
    bool failPci = false, failMsr = false;
    bool refuseSequenceLock = false;  // the sequence lock is not had in time
    bool inSequence = false;
    // An SMBus access fails when this answers true for its line (without the
    // " !"), e.g. only the first reads of one register.
    std::function<bool(const std::string& line)> failSmbusWhen;
    Lines log;
    long requests = 0;
    WORD expectedBase = 0x400;

    // Called after every SMBus write that succeeded (under the fake's lock).
    std::function<void(BYTE slave, BYTE command, BYTE count)> afterSmbusWrite;
    // Called after every access with its line (without " !"; under the lock).
    std::function<void(const std::string& line)> afterAccess;
    // Guards everything: the clock thread and a test may both reach the fake.
    std::recursive_mutex mu;
    template <typename Fn>
    void Locked(Fn fn) {
        std::lock_guard<std::recursive_mutex> hold(mu);
        fn();
    }

    std::vector<BYTE>& Slave(BYTE slave) {
        auto& r = smbus[slave];
        r.resize(256);
        return r;
    }
    Lines Take() {
        Lines l;
        l.swap(log);
        return l;
    }

    BOOL CallSMBusProtocol(int read, DWORD protocol, WORD ioBase, BYTE slave, BYTE command, BYTE count,
                           BYTE* data) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        std::string line = protocol == 8 ? Hex("B %02X %02X+", slave, command) + std::to_string(count)
                                         : Hex("S %02X %02X", slave, command);
        auto it = smbus.find(slave);
        bool ok = ioBase == expectedBase && it != smbus.end() && !failSlaves.count(slave) &&
                  !(!read && refuseWrites.count(slave)) &&
                  !(failSmbusWhen && failSmbusWhen(line + (read ? "?" : Hex("=%02X", data[0]))));
        if (ok && protocol == 8) {
            std::vector<BYTE>& r = it->second;
            if (count == 0 || command + count > 256) ok = false;
            if (slave == 0xD2 && enforceByteCount && count > r[8]) ok = false;
        }
        if (read) {
            line += "?";
            if (ok) {
                if (protocol == 8)
                    memcpy(data, &it->second[command], count);
                else
                    *data = it->second[command];
            }
        } else {
            line += Hex("=%02X", data[0]);
            if (ok) {
                if (protocol == 8)
                    memcpy(&it->second[command], data, count);
                else
                    it->second[command] = data[0];
            }
        }
        Log(line, ok);
        if (ok && !read && afterSmbusWrite) afterSmbusWrite(slave, command, count);
        return ok;
    }
    BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD, BYTE reg, BYTE* data) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        bool ok = !failIndexed.count(reg);
        std::string line = Hex("I %X %02X", indexPort, reg);
        if (read) {
            line += "?";
            if (ok) *data = indexed[{indexPort, reg}];
        } else {
            line += Hex("=%02X", *data);
            if (ok) indexed[{indexPort, reg}] = *data;
        }
        Log(line, ok);
        return ok;
    }
    BOOL CallIoProtocol(int read, DWORD port, DWORD value, BYTE* data) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        bool ok = !failPorts.count(port);
        if (read) {
            if (ok) *data = ports[port];
            Log(Hex("P %X?", port), ok);
        } else {
            if (ok) ports[port] = static_cast<BYTE>(value);
            Log(Hex("P %X=%02X", port, value & 0xFF), ok);
        }
        return ok;
    }
    BOOL CallECProtocol(int read, DWORD address, BYTE* data) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        bool ok = !failEc.count(address);
        if (read) {
            if (ok) *data = ec[address];
            Log(Hex("E %X?", address), ok);
        } else {
            if (ok) ec[address] = *data;
            Log(Hex("E %X=%02X", address, *data), ok);
        }
        return ok;
    }
    BOOL CallPciProtocol(int read, WORD bus, WORD device, WORD function, BYTE reg, DWORD* data) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        bool ok = !failPci && read;
        if (ok) {
            auto it = pci.find({bus, device, function, reg});
            *data = it == pci.end() ? 0xFFFFFFFF : it->second;
        }
        Log(Hex("C %X:%X.", bus, device) + Hex("%X %02X?", function, reg), ok);
        return ok;
    }
    BOOL CallMemoryProtocol(int read, DWORD address, DWORD unitSize, DWORD count, void* data) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        bool ok = read && !failMemory.count(address);
        if (ok)
            for (DWORD i = 0; i < unitSize * count; ++i) static_cast<BYTE*>(data)[i] = memory[address + i];
        Log(Hex("M %X?", address), ok);
        return ok;
    }
    BOOL CallMsrProtocol(int read, DWORD reg, DWORD* low, DWORD* high) override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        ++requests;
        bool ok = read && !failMsr && msr.count(reg);
        if (ok) {
            *low = static_cast<DWORD>(msr[reg]);
            *high = static_cast<DWORD>(msr[reg] >> 32);
        }
        Log(Hex("R %X?", reg), ok);
        return ok;
    }

    bool BeginConfigSequence() override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        inSequence = !refuseSequenceLock;
        Log("L+", inSequence);
        return inSequence;
    }
    void EndConfigSequence() override {
        std::lock_guard<std::recursive_mutex> hold(mu);
        inSequence = false;
        Log("L-", true);
    }

private:
    void Log(std::string line, bool ok) {
        if (afterAccess) afterAccess(line);
        if (!ok) line += " !";
        log.push_back(line);
    }
};

}  // namespace octest
