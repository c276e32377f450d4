// The per-pixel alpha blend of the PNG skins.
#pragma once

#include <cstdint>
#include <cstring>

// Blends count RGBA pixels over count BGR pixels in place:
// d = (s * a + d * (255 - a)) >> 8 per channel. Red and blue share one
// 32-bit word in 16-bit lanes: each lane's sum is at most 255 * 255, so
// no carry crosses into the next.
inline void BlendRowOverBgr(uint8_t* dst, const uint8_t* src, int count)
{
    for (int i = 0; i < count; ++i, dst += 3, src += 4) {
        uint32_t s;
        std::memcpy(&s, src, 4);
        const uint32_t a = s >> 24;
        const uint32_t ia = 255 - a;
        const uint32_t srb = s & 0x00FF00FFu;  // R in lane 0, B in lane 2
        const uint32_t sg = (s >> 8) & 0xFFu;
        const uint32_t drb = dst[2] | (static_cast<uint32_t>(dst[0]) << 16);
        const uint32_t rb = ((srb * a + drb * ia) >> 8) & 0x00FF00FFu;
        const uint32_t g = (sg * a + dst[1] * ia) >> 8;
        dst[0] = static_cast<uint8_t>(rb >> 16);
        dst[1] = static_cast<uint8_t>(g);
        dst[2] = static_cast<uint8_t>(rb);
    }
}
