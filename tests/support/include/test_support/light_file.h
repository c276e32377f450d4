// Light editor base files written by hand, as the tests' fixtures: the
// checksum, the item count, the names' lengths and the step counts can be
// made wrong on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct LightFileItem {
    std::wstring name;
    uint8_t speed = 3;
    std::vector<uint16_t> masks;
    int64_t length = -1;  // name length as stored; -1: the name's
    int stepCount = -1;   // step count as stored; -1: the masks'
};

// A base file of the items; count -1 stores the number of items; the
// checksum is the right sum plus `off`.
inline std::vector<uint8_t> LightBaseFile(const std::vector<LightFileItem>& items, int64_t count = -1,
                                          int32_t off = 0) {
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> out;
    uint32_t sum = 0;
    put32(out, 0);
    uint32_t n = count < 0 ? static_cast<uint32_t>(items.size()) : static_cast<uint32_t>(count);
    put32(out, n);
    sum += n;
    for (const LightFileItem& it : items) {
        uint32_t length = it.length == -1 ? static_cast<uint32_t>(it.name.size()) : static_cast<uint32_t>(it.length);
        put32(out, length);
        sum += length;
        for (wchar_t ch : it.name) {
            out.push_back(static_cast<uint8_t>(ch));
            out.push_back(static_cast<uint8_t>(ch >> 8));
            sum += static_cast<uint16_t>(ch);
        }
        out.push_back(it.speed);
        sum += it.speed;
        uint8_t steps = static_cast<uint8_t>(it.stepCount < 0 ? it.masks.size() : it.stepCount);
        out.push_back(steps);
        sum += steps;
        for (uint16_t m : it.masks) {
            out.push_back(static_cast<uint8_t>(m));
            out.push_back(static_cast<uint8_t>(m >> 8));
            sum += (m & 0xFF) + (m >> 8);
        }
    }
    sum += static_cast<uint32_t>(off);
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    return out;
}

}  // namespace test_support
