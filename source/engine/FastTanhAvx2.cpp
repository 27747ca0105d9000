#include "FastTanhAvx2.h"

// Everything in this file is compiled for AVX2 (never FMA: the steps must
// round exactly as the scalar ones). Only FastTanh's load-time check leads
// here, so nothing in it may be shared with code that runs on other
// processors: the only header read after the pragma is the lane template,
// instantiated here for this file's lane type only.
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

#include "FastTanhConstants.h"

// The lane template below the pragma: its instances here are AVX2 code.
#pragma GCC target("avx2")
#include "FastTanhLanes.h"

namespace
{
    // Eight floats through two 16-byte loads: values just stored in 16-byte
    // halves (as the engine's SSE2 code does) reach them straight from the
    // stores, where one 32-byte load would wait for both to retire. The empty
    // asm keeps the compiler from merging the two loads.
    __m256 loadHalves (const float* p)
    {
        __m128 low = _mm_loadu_ps (p);
        __asm__ ("" : "+x" (low));
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), _mm_loadu_ps (p + 4), 1);
    }

    struct Avx2Lanes
    {
        using F = __m256;
        using I = __m256i;

        static F fset (float v) { return _mm256_set1_ps (v); }
        static I iset (int v) { return _mm256_set1_epi32 (v); }
        static F asFloat (I v) { return _mm256_castsi256_ps (v); }
        static I asInt (F v) { return _mm256_castps_si256 (v); }

        static F add (F a, F b) { return _mm256_add_ps (a, b); }
        static F sub (F a, F b) { return _mm256_sub_ps (a, b); }
        static F mul (F a, F b) { return _mm256_mul_ps (a, b); }
        static F div (F a, F b) { return _mm256_div_ps (a, b); }

        static I iadd (I a, I b) { return _mm256_add_epi32 (a, b); }
        static I isub (I a, I b) { return _mm256_sub_epi32 (a, b); }
        static I iand (I a, I b) { return _mm256_and_si256 (a, b); }
        static I ior (I a, I b) { return _mm256_or_si256 (a, b); }
        static I ixor (I a, I b) { return _mm256_xor_si256 (a, b); }
        static I iandnot (I a, I b) { return _mm256_andnot_si256 (a, b); }   // ~a & b
        static I icmpgt (I a, I b) { return _mm256_cmpgt_epi32 (a, b); }
        static I icmpeq (I a, I b) { return _mm256_cmpeq_epi32 (a, b); }
        static I fcmplt (F a, F b) { return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_LT_OQ)); }
        static I srai31 (I a) { return _mm256_srai_epi32 (a, 31); }
        static I slli23 (I a) { return _mm256_slli_epi32 (a, 23); }
        static I truncate (F a) { return _mm256_cvttps_epi32 (a); }
        static F toFloat (I a) { return _mm256_cvtepi32_ps (a); }

        static F select (I mask, F a, F b) { return _mm256_blendv_ps (b, a, _mm256_castsi256_ps (mask)); }
        static I iselect (I mask, I a, I b) { return _mm256_blendv_epi8 (b, a, mask); }
    };
}

void fastTanhAvx2 (const float* in, float* out, int count)
{
    using V = Avx2Lanes;
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        // Two registers per step: independent chains that the processor overlaps.
        const __m256 a = FastTanhLanes::tanh<V> (loadHalves (in + i));
        const __m256 b = FastTanhLanes::tanh<V> (loadHalves (in + i + 8));
        _mm256_storeu_ps (out + i, a);
        _mm256_storeu_ps (out + i + 8, b);
    }

    const int rest = count - i;
    if (rest <= 0)
        return;

    // One register exactly, or half of one, through plain loads and stores.
    if (rest == 8)
    {
        _mm256_storeu_ps (out + i, FastTanhLanes::tanh<V> (loadHalves (in + i)));
        return;
    }
    if (rest == 4)
    {
        const __m256 x = _mm256_insertf128_ps (_mm256_setzero_ps(), _mm_loadu_ps (in + i), 0);
        _mm_storeu_ps (out + i, _mm256_castps256_ps128 (FastTanhLanes::tanh<V> (x)));
        return;
    }

    // Any other rest through masked loads and stores (masked-off lanes read
    // as 0 and are not written): one register, or a pair when longer than one.
    const __m256i laneIndex = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    if (rest > 8)
    {
        const __m256i mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (rest - 8), laneIndex);
        const __m256 a = FastTanhLanes::tanh<V> (loadHalves (in + i));
        const __m256 b = FastTanhLanes::tanh<V> (_mm256_maskload_ps (in + i + 8, mask));
        _mm256_storeu_ps (out + i, a);
        _mm256_maskstore_ps (out + i + 8, mask, b);
    }
    else
    {
        const __m256i mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (rest), laneIndex);
        _mm256_maskstore_ps (out + i, mask, FastTanhLanes::tanh<V> (_mm256_maskload_ps (in + i, mask)));
    }
}
#endif
