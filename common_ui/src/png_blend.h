// The per-pixel alpha blend of the PNG skins.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Blends count RGBA pixels over count 32-bit BGRX pixels in place:
// d = (s * a + d * (255 - a)) >> 8 per colour channel; the fourth byte of
// the destination is kept. Red and blue share one 32-bit word in 16-bit
// lanes: each lane's sum is at most 255 * 255, so no carry crosses into the
// next lane.
inline void BlendRowOverBgrxScalar(uint32_t* dst, const uint8_t* src, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t s;
        std::memcpy(&s, src + 4 * i, 4);
        const uint32_t d = dst[i];
        const uint32_t a = s >> 24;
        const uint32_t ia = 255 - a;
        const uint32_t srb = ((s >> 16) & 0xFFu) | ((s & 0xFFu) << 16);  // B in lane 0, R in lane 2
        const uint32_t sg = (s >> 8) & 0xFFu;
        const uint32_t rb = ((srb * a + (d & 0x00FF00FFu) * ia) >> 8) & 0x00FF00FFu;
        const uint32_t g = ((sg * a + ((d >> 8) & 0xFFu) * ia) >> 8) & 0xFFu;
        dst[i] = rb | (g << 8) | (d & 0xFF000000u);
    }
}

#if defined(__SSE2__)
// The same sums four pixels at a time, one channel per 16-bit lane.
inline void BlendRowOverBgrx(uint32_t* dst, const uint8_t* src, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i sLo = _mm_unpacklo_epi8(s, zero);
        __m128i sHi = _mm_unpackhi_epi8(s, zero);
        // R G B A -> B G R A, to match the destination's order.
        sLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        sHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        const __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i dLo = _mm_unpacklo_epi8(d, zero);
        const __m128i dHi = _mm_unpackhi_epi8(d, zero);
        const __m128i rLo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(sLo, aLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(full, aLo))), 8);
        const __m128i rHi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(sHi, aHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(full, aHi))), 8);
        const __m128i r = _mm_packus_epi16(rLo, rHi);
        const __m128i out = _mm_or_si128(_mm_andnot_si128(fourth, r), _mm_and_si128(fourth, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    BlendRowOverBgrxScalar(dst + i, src + 4 * i, count - i);
}
#else
inline void BlendRowOverBgrx(uint32_t* dst, const uint8_t* src, int count)
{
    BlendRowOverBgrxScalar(dst, src, count);
}
#endif
