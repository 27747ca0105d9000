#pragma once

#include "ResonatorRing.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #include <xmmintrin.h>
 #define ORVANDEL_RESONATOR_QUAD_SSE2 1
#else
 #define ORVANDEL_RESONATOR_QUAD_SSE2 0
#endif

// The cubic reads of one channel's four resonator rings done side by side:
// lane k reads rings[k] at delays[k]. Every lane performs exactly the
// single-precision operations of ResonatorRing::readCubic in the same order,
// so the results are the same bits; only the four reads share instructions.
// A read position outside the ring after its single wrap (a delay longer than
// the ring, which the engine never asks for) goes through readCubic itself.
#if ORVANDEL_RESONATOR_QUAD_SSE2
inline __m128 readCubicFour (const ResonatorRing* rings, __m128 delays)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 size = _mm_setr_ps ((float) rings[0].size, (float) rings[1].size, (float) rings[2].size, (float) rings[3].size);
    const __m128i writeIndex = _mm_setr_epi32 (rings[0].writeIndex, rings[1].writeIndex, rings[2].writeIndex, rings[3].writeIndex);

    __m128 position = _mm_sub_ps (_mm_cvtepi32_ps (writeIndex), delays);
    const __m128 negative = _mm_cmplt_ps (position, zero);
    position = _mm_or_ps (_mm_and_ps (negative, _mm_add_ps (position, size)), _mm_andnot_ps (negative, position));

    const __m128 inside = _mm_and_ps (_mm_cmpge_ps (position, zero), _mm_cmple_ps (position, size));
    if (_mm_movemask_ps (inside) != 0xf)
    {
        alignas (16) float d[4], v[4];
        _mm_store_ps (d, delays);
        for (int k = 0; k < 4; ++k)
            v[k] = rings[k].readCubic (d[k]);
        return _mm_load_ps (v);
    }

    const __m128i whole = _mm_cvttps_epi32 (position);
    const __m128 t = _mm_sub_ps (position, _mm_cvtepi32_ps (whole));

    __m128 a, b, c, d;   // ym1, y0, y1, y2 of each lane

    // Usually all four taps of every lane lie inside the ring without a wrap
    // (1 <= i and i + 2 < size): load them as one run per ring and transpose.
    const __m128i sizeInt = _mm_setr_epi32 (rings[0].size, rings[1].size, rings[2].size, rings[3].size);
    const __m128i unwrapped = _mm_and_si128 (_mm_cmpgt_epi32 (whole, _mm_setzero_si128()),
                                             _mm_cmplt_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (2)), sizeInt));

    alignas (16) int index[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (index), whole);

    if (_mm_movemask_epi8 (unwrapped) == 0xffff)
    {
        a = _mm_loadu_ps (rings[0].ring.data() + index[0] - 1);
        b = _mm_loadu_ps (rings[1].ring.data() + index[1] - 1);
        c = _mm_loadu_ps (rings[2].ring.data() + index[2] - 1);
        d = _mm_loadu_ps (rings[3].ring.data() + index[3] - 1);
        _MM_TRANSPOSE4_PS (a, b, c, d);
    }
    else
    {
        alignas (16) float ym1[4], y0[4], y1[4], y2[4];

        for (int k = 0; k < 4; ++k)
        {
            const int n = rings[k].size;
            const float* data = rings[k].ring.data();
            const int i = index[k];
            int im1 = i - 1, i0 = i, i1 = i + 1, i2 = i + 2;
            if (im1 < 0) im1 += n;
            if (i0 >= n) i0 -= n;
            if (i1 >= n) i1 -= n;
            if (i2 >= n) i2 -= n;
            ym1[k] = data[im1];
            y0[k] = data[i0];
            y1[k] = data[i1];
            y2[k] = data[i2];
        }

        a = _mm_load_ps (ym1);
        b = _mm_load_ps (y0);
        c = _mm_load_ps (y1);
        d = _mm_load_ps (y2);
    }

    const __m128 half = _mm_set1_ps (0.5f);

    // c1 = 0.5 (y1 - ym1); c2 = ym1 - 2.5 y0 + 2 y1 - 0.5 y2; c3 = 0.5 (y2 - ym1) + 1.5 (y0 - y1)
    const __m128 c1 = _mm_mul_ps (half, _mm_sub_ps (c, a));
    const __m128 c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (_mm_set1_ps (2.5f), b)),
                                              _mm_mul_ps (_mm_set1_ps (2.0f), c)),
                                  _mm_mul_ps (half, d));
    const __m128 c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (d, a)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (b, c)));

    // ((c3 t + c2) t + c1) t + y0
    return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, t), c2), t), c1), t), b);
}
#endif
