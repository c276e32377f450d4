// The processor identification object on fake registers: ratios of each
// processor layout, texts, and what a failed read answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "cpu_info/cpu_info.h"

using namespace cpuinfo;

namespace {

// A register missing from the map fails to read, so the keys a test supplies choose the processor
// layout: with 0xCE the code takes the platform info path, without it the PERF_STATUS fallback.
struct FakeMsrs {
    std::map<uint32_t, uint64_t> regs;
    static bool Read(void* self, uint32_t index, uint64_t* value) {
        auto& r = static_cast<FakeMsrs*>(self)->regs;
        auto it = r.find(index);
        if (it == r.end()) return false;
        *value = it->second;
        return true;
    }
};

void FakeBrand(char* text) { std::strcpy(text, "Fake(R) CPU 9000 @ 3.00GHz"); }

// Keeps the fake registers and the object under test together. The object holds the address of
// msrs as its context, so an instance must stay where it was built and must not be copied.
struct Object {
    FakeMsrs msrs;
    KvCpuInfo* info = nullptr;
    explicit Object(std::map<uint32_t, uint64_t> regs, BrandReader brand = &FakeBrand) {
        msrs.regs = std::move(regs);
        info = NewCpuInfo(MsrSource{&FakeMsrs::Read, &msrs}, brand);
    }
    ~Object() { DeleteCpuInfo(info); }
    std::string Text(unsigned id, int* result = nullptr) {
        char text[KVCPUID_TEXT_SIZE];
        // Filled with junk so that an empty result proves the query wrote the terminator itself.
        std::memset(text, 'x', sizeof text);
        int r = info->ops->QueryText(info, id, text);
        if (result) *result = r;
        return text;
    }
};

}  // namespace

// The E7400 row shows the half bits: 0x4A in bits 47:40 masks to 10, and bit 46 adds a half,
// giving 21 halves or "10.5". In the bit 15 row, 0x88 masks to 8 because the fallback keeps five
// bits. The turbo row reads 0x16, or 22, while the reference stays at 20.
TEST(CpuInfo, RatiosOfEachProcessorLayout) {
    struct Case {
        const char* what;
        std::map<uint32_t, uint64_t> regs;
        const char* reference;
        const char* current;
    } cases[] = {
        // Core 2: PERF_STATUS bits 44:40 (+ bit 46) and 12:8 (+ bit 14).
        {"QX9650", {{0x198, 0x0000092A00000924ull}}, "9", "9"},
        {"E7400", {{0x198, 0x00004A2200004A22ull}}, "10.5", "10.5"},
        {"E7400 stepped down", {{0x198, 0x00004A2200000622ull}}, "10.5", "6"},
        {"bit 15 is not ratio", {{0x198, 0x0000082000008820ull}}, "8", "8"},
        // Nehalem: MSR_PLATFORM_INFO bits 15:8, PERF_STATUS bits 15:8.
        {"i7-920", {{0xCE, 0x30001400ull}, {0x198, 0x1400ull}}, "20", "20"},
        {"i7-920 turbo", {{0xCE, 0x30001400ull}, {0x198, 0x1600ull}}, "20", "22"},
        {"i7-920 idle", {{0xCE, 0x30001400ull}, {0x198, 0x0C00ull}}, "20", "12"},
    };
    for (Case& c : cases) {
        Object o(c.regs);
        int r = 0;
        EXPECT_EQ(c.reference, o.Text(KVCPUID_REFERENCE_RATIO, &r)) << c.what;
        EXPECT_EQ(1, r) << c.what;
        EXPECT_EQ(c.current, o.Text(KVCPUID_CURRENT_RATIO, &r)) << c.what;
        EXPECT_EQ(1, r) << c.what;
    }
}

// With platform info only, the reference ratio succeeds but the current one still needs
// PERF_STATUS. A readable platform info register with ratio 0 fails outright instead of falling
// back.
TEST(CpuInfo, FailedOrMeaninglessReadsAnswerEmpty) {
    struct Case {
        const char* what;
        std::map<uint32_t, uint64_t> regs;
        bool reference, current;
    } cases[] = {
        {"no registers", {}, false, false},
        {"platform info only", {{0xCE, 0x30001400ull}}, true, false},
        {"ratio 0", {{0x198, 0x0000002A00000024ull}}, false, false},
        {"Nehalem ratio 0", {{0xCE, 0x30000000ull}, {0x198, 0x0000ull}}, false, false},
    };
    for (Case& c : cases) {
        Object o(c.regs);
        int r = -1;
        std::string text = o.Text(KVCPUID_REFERENCE_RATIO, &r);
        EXPECT_EQ(c.reference, r == 1) << c.what;
        if (!c.reference) {
            EXPECT_EQ("", text) << c.what;
        }
        text = o.Text(KVCPUID_CURRENT_RATIO, &r);
        EXPECT_EQ(c.current, r == 1) << c.what;
        if (!c.current) {
            EXPECT_EQ("", text) << c.what;
        }
    }
}

TEST(CpuInfo, NameNumberAndUnknownQueries) {
    Object o({{0x198, 0x0000092A00000924ull}});
    int r = 0;
    EXPECT_EQ("Fake(R) CPU 9000 @ 3.00GHz", o.Text(KVCPUID_NAME, &r));
    EXPECT_EQ(1, r);
    EXPECT_EQ("", o.Text(4245, &r)) << "a number, not a text";
    EXPECT_EQ(0, r);
    EXPECT_EQ("", o.Text(0, &r));
    EXPECT_EQ(0, r);
    // The value starts at 77 below, so the zeros expected here prove that a refused query still
    // overwrites the output. A ratio id is valid for QueryText only.
    struct Case {
        unsigned id;
        int value, result;
    } numbers[] = {{KVCPUID_TSC_AT_REFERENCE, 1, 1}, {KVCPUID_REFERENCE_RATIO, 0, 0}, {12345, 0, 0}};
    for (const Case& c : numbers) {
        int value = 77;
        EXPECT_EQ(c.result, o.info->ops->QueryNumber(o.info, c.id, &value)) << c.id;
        EXPECT_EQ(c.value, value) << c.id;
    }
    // A null output pointer is refused before anything is written.
    EXPECT_EQ(0, o.info->ops->QueryText(o.info, KVCPUID_NAME, nullptr));
    EXPECT_EQ(0, o.info->ops->QueryNumber(o.info, KVCPUID_TSC_AT_REFERENCE, nullptr));
}

// The reader is present but yields nothing: the result depends on the first character, not on
// whether a reader was supplied.
TEST(CpuInfo, NoBrandIsAnEmptyName) {
    Object o({}, [](char* text) { text[0] = 0; });
    int r = 1;
    EXPECT_EQ("", o.Text(KVCPUID_NAME, &r));
    EXPECT_EQ(0, r);
}

// 510 is the largest value an 8-bit ratio can produce, 255 doubled, and 1 checks that a zero whole
// part still prints its digit.
TEST(CpuInfo, RatioTexts) {
    struct Case {
        uint32_t halves;
        const char* text;
    } cases[] = {{2, "1"}, {18, "9"}, {21, "10.5"}, {40, "20"}, {13, "6.5"}, {510, "255"}, {1, "0.5"}};
    for (const Case& c : cases) {
        char text[12];
        RatioText(c.halves, text);
        EXPECT_STREQ(c.text, text) << c.halves;
    }
}

TEST(CpuInfo, BrandStringHasNoSurroundingBlanks) {
    char text[KVCPUID_TEXT_SIZE];
    ReadBrandString(text);
    size_t n = std::strlen(text);
    // Has to stop the test on failure, since text[n - 1] below would index before the buffer when
    // n is 0. The upper bound is the 48 characters that three CPUID leaves can hold.
    ASSERT_GT(n, 0u) << "every processor these tests run on has one";
    ASSERT_LT(n, 49u);
    EXPECT_NE(' ', text[0]);
    EXPECT_NE(' ', text[n - 1]);
}
