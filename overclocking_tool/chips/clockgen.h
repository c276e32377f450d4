// Clock generator drivers: the CPU base clock (FSB), the PCIe clock and, for
// display, the memory clock. Board type 1 has an ICS 9LPRS919, type 2 an ICS
// 9LPRS139 (both on the SMBus at 0xD2, reached as one block of registers),
// type 4 an ICS 9LRS4105 whose CPU clock goes through the embedded
// controller. All calls come from the CPU clock object's thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "engine/chip_access.h"
#include "engine/time_sources.h"

namespace oc {

enum : BYTE { CLOCKGEN_SLAVE = 0xD2 };

// Registers 0-30 (or 1-31) of a block transfer.
struct ClockgenBlock {
    BYTE reg[32] = {};
};

class CKRClockgenModule {
public:
    CKRClockgenModule(ChipAccess& io, TimeSources& time) : io_(io), time_(time) {}
    virtual ~CKRClockgenModule() = default;
    CKRClockgenModule(const CKRClockgenModule&) = delete;
    CKRClockgenModule& operator=(const CKRClockgenModule&) = delete;

    virtual int Init(WORD smbusBase);
    virtual int GetFsbMHz(bool force);
    virtual float GetFsb(bool force);
    // Nonzero on success.
    virtual int SetFsb(float mhz);
    virtual int GetPcieClock(bool force);
    virtual int GetMemoryClock(float fsb);
    // 90-255 MHz through the PCIe PLL; nonzero on success.
    int SetPcieClock(float mhz);
    // (N << 16) | M of the pair whose frequency lies closest above target,
    // at most 100 MHz above, or 0. N is even: its bit 0 is not stored.
    virtual uint32_t FindPllDivisors(float target, int nBits, int mBits, int divider);
    virtual bool IsSupportedChipset() { return false; }

    // Register 8, the byte count of block transfers.
    bool ReadByteCount(BYTE* count);
    bool WriteByteCount(BYTE count);

    int32_t supportedChipset = 0;
    int32_t busy = 0;
    uint16_t smbusBase = 0;

protected:
    // The PLL formula of the chip: 14.318 or 32 MHz reference.
    virtual float PllFrequency(int n, int m, int divider) const;
    virtual float PllFrequencyRounded(int n, int m, int divider) const;

    // Block access with the byte count at 31 around the transfer(s).
    class ByteCountSession {
    public:
        explicit ByteCountSession(CKRClockgenModule& chip) : chip_(chip) {}
        ~ByteCountSession() { Restore(); }
        // False when the count could not be read or set: nothing else is done.
        bool Begin();
        void Restore();

    private:
        CKRClockgenModule& chip_;
        BYTE old_ = 31;
        bool changed_ = false;
    };
    // count registers from command; the buffer is zeroed first.
    bool ReadBlock(BYTE command, BYTE count, ClockgenBlock* block);
    bool WriteBlock(BYTE count, const ClockgenBlock& block);
    // GetFsb of the two SMBus chips.
    float ReadBlockFsb(bool force);
    int GetMemoryClockBySpd();
    // By the memory controller where the chipset is supported, else by SPD.
    int GetMemoryClockByUncoreOrSpd(float fsb);
    // Init of the chips whose register 1 needs bits 3 and 4 set.
    int InitWithRegister1(WORD smbusBase);
    // Registers 1-31 (position k holds register k + 1) and the PCIe PLL's
    // rounded MHz from them.
    bool ReadPcieBlock(ClockgenBlock* block);
    int PciePllMHz(const ClockgenBlock& block) const;
    // A PLL change: the block is read, edited (edit says false to give up
    // before anything is written), written whole with register 5 bit 0 and
    // register 9's 0x4B set, then the first 15 again with them cleared.
    // Nonzero on success; a failed short write fails only when it counts.
    int ProgramPll(const std::function<bool(ClockgenBlock&)>& edit, bool shortWriteCounts = true);
    void WaitCursor(bool wait);

    ChipAccess& io_;
    TimeSources& time_;
};

class CCLG_ICS_9LPRS919 : public CKRClockgenModule {
public:
    using CKRClockgenModule::CKRClockgenModule;
    int Init(WORD smbusBase) override;
    int GetFsbMHz(bool force) override;
    float GetFsb(bool force) override;
    int SetFsb(float mhz) override;
    int GetPcieClock(bool force) override;
    int GetMemoryClock(float fsb) override;
    bool IsSupportedChipset() override;

protected:
    float PllFrequency(int n, int m, int divider) const override;
    float PllFrequencyRounded(int n, int m, int divider) const override;
};

class CCLG_ICS_9LPRS139 : public CKRClockgenModule {
public:
    using CKRClockgenModule::CKRClockgenModule;
    int Init(WORD smbusBase) override;
    int GetFsbMHz(bool force) override;
    float GetFsb(bool force) override;
    int SetFsb(float mhz) override;
    int GetPcieClock(bool force) override;
    int GetMemoryClock(float fsb) override;
    bool IsSupportedChipset() override;
};

class CCLG_ICS_9LRS4105_EC : public CKRClockgenModule {
public:
    using CKRClockgenModule::CKRClockgenModule;
    int Init(WORD smbusBase) override;
    int GetFsbMHz(bool force) override;
    float GetFsb(bool force) override;
    int SetFsb(float mhz) override;
    int GetPcieClock(bool force) override;
    int GetMemoryClock(float fsb) override;
    bool IsSupportedChipset() override;
};

// The driver of a board type (none for another type).
std::unique_ptr<CKRClockgenModule> MakeClockgen(uint32_t boardType, ChipAccess& io, TimeSources& time);

// The formulas, shared with tests. A zero divisor gives the fixed answers
// 200.0 (14.318 MHz), 133.0 (32 MHz) and 100.0 (either rounded form).
float Pll14318(int n, int m, int divider);
float Pll32(int n, int m, int divider);
float Pll14318Rounded(int n, int m, int divider);
float Pll32Rounded(int n, int m, int divider);
// Register 29's low nibble -> CPU divider.
int CpuDivider(BYTE reg29);
// N and M of the CPU PLL (registers 11, 12) or PCIe PLL (15, 16) of a
// register image indexed by register number.
int PllN(BYTE mReg, BYTE nReg);
// The 9LPRS139's SetFsb rows: register 11 and 12 values for a whole MHz
// (100-299) with divider 8 or another one; false when no row holds it.
bool Ics9lprs139Row(int mhz, bool divider8, BYTE* reg11, BYTE* reg12);
// MHz of the memory by the SPD cycle-time byte.
int MemoryClockBySpd(BYTE cycleTime);
// The memory clock from the memory controller's ratio (PCI 255:3.4, register
// 0x50); *known false when the read failed or gave all ones (no such function).
int MemoryClockByUncore(ChipAccess& io, float fsb, bool* known);
// The 9LPRS919's PCIe code table (register 19 bits 0-4).
int Ics9lprs919PcieTable(BYTE code);

}  // namespace oc
