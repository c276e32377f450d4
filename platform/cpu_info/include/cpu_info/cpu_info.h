// The logic of kvcpuid.dll: the object behind include/kvcpuid.h, with the
// register reads and the brand string passed in, so that tests can give it
// any processor.
#pragma once

#include <stdint.h>

#include "kvcpuid.h"

namespace cpuinfo {

// Reads model-specific register `index`; false when it cannot.
using MsrReader = bool (*)(void* context, uint32_t index, uint64_t* value);
// Fills `text` (KVCPUID_TEXT_SIZE bytes) with the processor's brand string.
using BrandReader = void (*)(char* text);

struct MsrSource {
    MsrReader read;
    void* context;
};

enum : uint32_t {
    kMsrPlatformInfo = 0xCE,  // Nehalem and later: bits 15:8 the maximum non-turbo ratio
    kMsrPerfStatus = 0x198,   // IA32_PERF_STATUS
};

// Ratios in halves (21 is 10.5). The time-stamp counter runs at the
// maximum non-turbo ratio: MSR_PLATFORM_INFO's where the processor has one,
// else the maximum bus ratio in PERF_STATUS bits 44:40 (plus a half with
// bit 46). The current ratio: PERF_STATUS bits 15:8 with MSR_PLATFORM_INFO,
// else bits 12:8 plus a half with bit 14. False when a read fails or the
// ratio is 0.
bool ReferenceRatioHalves(const MsrSource& msr, uint32_t* halves);
bool CurrentRatioHalves(const MsrSource& msr, uint32_t* halves);
// "9", "10.5" into text (at least 12 bytes).
void RatioText(uint32_t halves, char* text);

// CPUID leaves 0x80000002-0x80000004, blanks around it removed; "" when the
// processor has none.
void ReadBrandString(char* text);

// A new object; null when out of memory.
KvCpuInfo* NewCpuInfo(const MsrSource& msr, BrandReader brand);
void DeleteCpuInfo(KvCpuInfo* info);

}  // namespace cpuinfo
