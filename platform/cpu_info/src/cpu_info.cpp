/*
 * Answers text and number queries about the processor through a table of two function pointers.
 * NewCpuInfo stores the register reader and the brand reader in the object, and QueryText calls
 * them afresh for each request, so no ratio is cached. Ratios stay whole numbers of halves until
 * RatioText turns them into digits.
 */
#include "cpu_info/cpu_info.h"

#include <cpuid.h>

#include <cstring>
#include <new>

namespace cpuinfo {

namespace {

// The queries cast KvCpuInfo back to this type, so they accept only objects made by NewCpuInfo.
// The context in msr is borrowed and must outlive the object.
struct Object : KvCpuInfo {
    MsrSource msr;
    BrandReader brand;
};

bool ReadMsr(const MsrSource& msr, uint32_t index, uint64_t* value) {
    return msr.read && msr.read(msr.context, index, value);
}

int __cdecl QueryText(KvCpuInfo* self, unsigned id, char* text) {
    if (!text) return 0;
    // Cleared before the remaining checks so that a failed query leaves an empty string.
    text[0] = 0;
    if (!self) return 0;
    const Object* o = static_cast<const Object*>(self);
    uint32_t halves = 0;
    switch (id) {
        case KVCPUID_NAME:
            if (o->brand) o->brand(text);
            text[KVCPUID_TEXT_SIZE - 1] = 0;
            return text[0] != 0;
        case KVCPUID_REFERENCE_RATIO:
            if (!ReferenceRatioHalves(o->msr, &halves)) return 0;
            RatioText(halves, text);
            return 1;
        case KVCPUID_CURRENT_RATIO:
            if (!CurrentRatioHalves(o->msr, &halves)) return 0;
            RatioText(halves, text);
            return 1;
        default:
            return 0;
    }
}

int __cdecl QueryNumber(KvCpuInfo* self, unsigned id, int* value) {
    if (!value) return 0;
    *value = 0;
    if (!self || id != KVCPUID_TSC_AT_REFERENCE) return 0;
    // Every processor of these boards has an invariant counter at the reference ratio.
    *value = 1;
    return 1;
}

const KvCpuInfoOps kOps = {&QueryText, &QueryNumber};

}  // namespace

bool ReferenceRatioHalves(const MsrSource& msr, uint32_t* halves) {
    uint64_t v = 0;
    // A successful read settles the layout, even if its ratio is 0. For example, 0x30001400 gives
    // 0x14, or 20, stored as 40 halves.
    if (ReadMsr(msr, kMsrPlatformInfo, &v)) {
        *halves = uint32_t((v >> 8) & 0xFF) * 2;
    } else {
        if (!ReadMsr(msr, kMsrPerfStatus, &v)) return false;
        *halves = uint32_t((v >> 40) & 0x1F) * 2 + uint32_t((v >> 46) & 1);
    }
    return *halves != 0;
}

bool CurrentRatioHalves(const MsrSource& msr, uint32_t* halves) {
    uint64_t info = 0, v = 0;
    // Only the success of this read matters here: it selects which PERF_STATUS fields hold the
    // ratio.
    bool platformInfo = ReadMsr(msr, kMsrPlatformInfo, &info);
    if (!ReadMsr(msr, kMsrPerfStatus, &v)) return false;
    if (platformInfo)
        *halves = uint32_t((v >> 8) & 0xFF) * 2;
    else
        *halves = uint32_t((v >> 8) & 0x1F) * 2 + uint32_t((v >> 14) & 1);
    return *halves != 0;
}

void RatioText(uint32_t halves, char* text) {
    char digits[12];
    int n = 0;
    uint32_t whole = halves / 2;
    // Runs at least once, so 1 half becomes "0.5". Digits come out lowest first and are reversed
    // below.
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    int at = 0;
    while (n) text[at++] = digits[--n];
    if (halves & 1) {
        text[at++] = '.';
        text[at++] = '5';
    }
    text[at] = 0;
}

void ReadBrandString(char* text) {
    text[0] = 0;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u) return;
    // Three leaves of 16 bytes, plus a terminator that stays zero.
    char raw[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned r[4] = {};
        __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
        std::memcpy(raw + 16 * leaf, r, 16);
    }
    const char* start = raw;
    while (*start == ' ') ++start;
    size_t length = std::strlen(start);
    while (length && start[length - 1] == ' ') --length;
    std::memcpy(text, start, length);
    text[length] = 0;
}

KvCpuInfo* NewCpuInfo(const MsrSource& msr, BrandReader brand) {
    Object* o = new (std::nothrow) Object;
    if (!o) return nullptr;
    o->ops = &kOps;
    o->msr = msr;
    o->brand = brand;
    return o;
}

void DeleteCpuInfo(KvCpuInfo* info) { delete static_cast<Object*>(info); }

}  // namespace cpuinfo
