// Cost of the overclocking engine's clock work through KvIoDll and the
// stand-in driver: one ramp step (SetFsb by 1 MHz) per board model, in
// driver requests and milliseconds without the driver's two 10 ms pauses,
// and one CPU clock measurement.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "board_control.h"
#include "chips/clockgen.h"
#include "engine/chip_access.h"
#include "engine/cpu_clock.h"
#include "kvcpuid.h"
#include "kvio_exports.h"
#include "test_support/bench.h"
#include "test_support/driver.h"
#include "test_support/process.h"

using namespace oc;

namespace {

// Looks up an export by name. The result is null when the module lacks it, so a caller that can do
// without the export has to test the pointer first, as is done with CreateCpuInfo below.
template <typename T>
T Fn(HMODULE m, const char* name) {
    // The detour through void* keeps the compiler from warning about a cast between unrelated
    // function pointer types.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Counts the requests that reach KvIoDll.
class CountingAccess : public ChipAccess {
public:
    explicit CountingAccess(std::shared_ptr<ChipAccess> inner) : inner_(std::move(inner)) {}
    // Raised before the call is forwarded, so requests that fail count too. It is public so that
    // the benchmark can zero it after setup.
    long requests = 0;
    BOOL CallSMBusProtocol(int r, DWORD p, WORD b, BYTE s, BYTE c, BYTE n, BYTE* d) override {
        ++requests;
        return inner_->CallSMBusProtocol(r, p, b, s, c, n, d);
    }
    BOOL CallIsaProtocol(int r, DWORD i, DWORD d, BYTE g, BYTE* v) override {
        ++requests;
        return inner_->CallIsaProtocol(r, i, d, g, v);
    }
    BOOL CallIoProtocol(int r, DWORD p, DWORD v, BYTE* d) override {
        ++requests;
        return inner_->CallIoProtocol(r, p, v, d);
    }
    BOOL CallECProtocol(int r, DWORD a, BYTE* d) override {
        ++requests;
        return inner_->CallECProtocol(r, a, d);
    }
    BOOL CallPciProtocol(int r, WORD b, WORD d, WORD f, BYTE g, DWORD* v) override {
        ++requests;
        return inner_->CallPciProtocol(r, b, d, f, g, v);
    }
    BOOL CallMemoryProtocol(int r, DWORD a, DWORD u, DWORD c, void* d) override {
        ++requests;
        return inner_->CallMemoryProtocol(r, a, u, c, d);
    }
    BOOL CallMsrProtocol(int r, DWORD g, DWORD* l, DWORD* h) override {
        ++requests;
        return inner_->CallMsrProtocol(r, g, l, h);
    }
    // The sequence brackets are forwarded without counting, so the printed figures cover the
    // Call... methods only.
    bool BeginConfigSequence() override { return inner_->BeginConfigSequence(); }
    void EndConfigSequence() override { inner_->EndConfigSequence(); }

private:
    std::shared_ptr<ChipAccess> inner_;
};

// The machine's clocks without the driver's pauses.
class Unpaused : public SystemTimeSources {
public:
    using SystemTimeSources::SystemTimeSources;
    // Doing nothing here takes the waits out of the timed ramp steps; at two 10 ms pauses each, 40
    // steps would otherwise spend 800 ms sleeping.
    void Pause(DWORD) override {}
};

bool Select(HANDLE device, uint32_t model) {
    BoardControlRequest r = {BOARD_OP_SELECT, 0, 0, 0, model, 0};
    // DeviceIoControl needs somewhere to store the byte count when no OVERLAPPED is passed, even
    // though no output is expected.
    DWORD got = 0;
    return DeviceIoControl(device, IOCTL_BOARD_CONTROL, &r, sizeof r, nullptr, 0, &got, nullptr) != FALSE;
}

}  // namespace

int wmain() {
    std::wstring folder = test_support::OwnFolder();
    HMODULE cpuid = LoadLibraryW((folder + L"\\" + KVCPUID_DLL_NAME).c_str());
    if (!cpuid) {
        wprintf(L"oc_engine_bench: kvcpuid.dll not found\n");
        return 1;
    }
    HMODULE kvio = nullptr;
    HANDLE device = nullptr;
    // Returns an error text, empty on success. The module can already be loaded when a later step
    // fails, hence the conditional unload below.
    const std::string failed = drvtest::LoadKvIo(&kvio, &device);
    if (!failed.empty()) {
        wprintf(L"oc_engine_bench: %hs\n", failed.c_str());
        if (kvio) drvtest::UnloadKvIo(kvio);
        return 1;
    }
    auto smbusBase = Fn<PFN_GetSMBusBaseAddress>(kvio, "GetSMBusBaseAddress");
    auto smbusType = Fn<PFN_GetSMBusType>(kvio, "GetSMBusType");

    const int kSteps = 40;
    const struct {
        uint32_t model;
        const wchar_t* chip;
    } models[] = {{1, L"9LPRS919"}, {2, L"9LPRS139"}, {4, L"9LRS4105 via EC"}};
    for (const auto& m : models) {
        // A model the driver refuses is skipped without a result line and does not change the exit
        // code.
        if (!Select(device, m.model)) continue;
        // Read again after each Select, since the base belongs to the board model now in force.
        WORD base = static_cast<WORD>(smbusBase(0) & 0xFFFF);
        auto io = std::make_shared<CountingAccess>(std::make_shared<KvIoChipAccess>(kvio, device, smbusType()));
        auto time = std::make_shared<Unpaused>(io);
        std::unique_ptr<CKRClockgenModule> chip = MakeClockgen(m.model, *io, *time);
        chip->Init(base);
        // Rounds to the nearest whole MHz: 199.6 becomes 200.1 and is cut to 200.
        float start = static_cast<float>(static_cast<int>(chip->GetFsb(false) + 0.5f));
        // Zeroed only now, so the requests of Init and GetFsb stay out of the average.
        io->requests = 0;
        double t0 = test_support::Now();
        int ok = 0;
        // The targets alternate so that every call asks for a change of 1 MHz: from 200 they run
        // 201, 202, 201 and so on, never drifting further up.
        for (int i = 0; i < kSteps; ++i) ok += chip->SetFsb(start + 1.0f + static_cast<float>(i % 2)) ? 1 : 0;
        double ms = (test_support::Now() - t0) * 1000.0 / kSteps;
        wprintf(L"board type %u (%ls): one ramp step %.1f requests, %.3f ms without the two 10 ms pauses%ls\n",
                m.model, m.chip, double(io->requests) / kSteps, ms, ok == kSteps ? L"" : L" (some steps failed)");
    }

    if (Select(device, 2)) {
        auto create = Fn<PFN_CreateCpuInfo>(cpuid, "CreateCpuInfo");
        auto destroy = Fn<PFN_DestroyCpuInfo>(cpuid, "DestroyCpuInfo");
        KvCpuInfo* info = create ? create(device) : nullptr;
        auto io = std::make_shared<CountingAccess>(std::make_shared<KvIoChipAccess>(kvio, device, smbusType()));
        // Unlike the ramp test, this keeps the real pauses, so any made while measuring are part
        // of the reported time.
        auto time = std::make_shared<SystemTimeSources>(io);
        ClockProcessState state;
        {
            // The inner block destroys the clock before info is released and while state, which it
            // points to, still exists.
            CRealCpuClock clock(2, static_cast<WORD>(smbusBase(0) & 0xFFFF), io, std::make_shared<KvCpuIdQueries>(info),
                                time, &state);
            ClockReading r;
            // A first measurement outside the count and the timing; the loop overwrites its
            // reading.
            clock.MeasureCpuClock(&r);
            Sleep(500);
            const int kMeasures = 20;
            double total = 0;
            io->requests = 0;
            for (int i = 0; i < kMeasures; ++i) {
                // Spaces the measurements out, but lies before t0 and so adds nothing to the
                // total.
                Sleep(50);
                double t0 = test_support::Now();
                clock.MeasureCpuClock(&r);
                total += test_support::Now() - t0;
            }
            // Requests and time are averages over the 20 runs, while the clock and multiplier come
            // from the last run alone.
            wprintf(L"one MeasureCpuClock (board type 2): %.1f requests, %.3f ms; measured %.2f MHz x %.1f\n",
                    double(io->requests) / kMeasures, total * 1000.0 / kMeasures, r.baseClock, r.multiplier);
        }
        if (info) destroy(info);
    }
    drvtest::UnloadKvIo(kvio);
    return 0;
}
