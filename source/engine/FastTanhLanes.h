#pragma once

#include "FastTanhConstants.h"

// Always inlined into the loops that call it, so that a pair of registers'
// chains interleave and the constants stay in registers.
#if defined(__GNUC__)
 #define ORVANDEL_FAST_TANH_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define ORVANDEL_FAST_TANH_INLINE __forceinline
#else
 #define ORVANDEL_FAST_TANH_INLINE inline
#endif

// The float tanh, lane by lane, for one register of any width. `V` supplies
// the register types and operations (F: floats, I: 32-bit integers, masks are
// all-ones integer lanes); FastTanh.cpp (SSE2) and FastTanhAvx2.cpp each
// instantiate it with their own operations, compiled for their own
// instruction set.
//
// Every case is computed in every lane and the right one selected per lane,
// each with exactly the roundings of the scalar steps in FastTanh::single, so
// lanes never differ from it. Lanes of cases that do not apply may compute
// garbage (infinities, NaN, wrapped integers); it is never selected.
namespace FastTanhLanes
{
    // expm1(x) for the arguments tanh passes: -2 <= x < 44 (and what other
    // lanes carry along). x = k ln2 + r + c, with r = hi - lo rounded and c
    // its rounding error; expm1(r) = r + r^2/2 - r e, e from the rational
    // correction with one division; then 2^k (1 + expm1(r + c)) - 1 by cases of k.
    template <class V>
    ORVANDEL_FAST_TANH_INLINE typename V::F expm1 (typename V::F x)
    {
        namespace C = FastTanhConstants;
        using F = typename V::F;
        using I = typename V::I;

        const I bits = V::asInt (x);
        const I absBits = V::iand (bits, V::iset (0x7fffffff));

        // k = trunc (x / ln2 +- 1/2); exactly 0 up to ln2 / 2 and +-1 below 1.5 ln2.
        const F halfWithSign = V::asFloat (V::ior (V::asInt (V::fset (0.5f)), V::iand (bits, V::iset (INT32_MIN))));
        const I kRounded = V::truncate (V::add (V::mul (V::fset (C::invLn2), x), halfWithSign));
        const I plusMinusOne = V::ior (V::srai31 (bits), V::iset (1));
        const I kNonZero = V::iselect (V::icmpgt (V::iset ((int) C::threeHalfLn2Bits), absBits), plusMinusOne, kRounded);
        const I k = V::iandnot (V::icmpgt (V::iset ((int) C::halfLn2Bits + 1), absBits), kNonZero);

        // With k = 0 this leaves r = x and c = 0, the unreduced case.
        const F kf = V::toFloat (k);
        const F hi = V::sub (x, V::mul (kf, V::fset (C::ln2Hi)));
        const F lo = V::mul (kf, V::fset (C::ln2Lo));
        const F r = V::sub (hi, lo);
        const F c = V::sub (V::sub (hi, r), lo);

        const F halfR = V::mul (V::fset (0.5f), r);
        const F z = V::mul (r, halfR);
        F poly = V::fset (C::q5);
        poly = V::add (V::fset (C::q4), V::mul (z, poly));
        poly = V::add (V::fset (C::q3), V::mul (z, poly));
        poly = V::add (V::fset (C::q2), V::mul (z, poly));
        poly = V::add (V::fset (C::q1), V::mul (z, poly));
        const F r1 = V::add (V::fset (1.0f), V::mul (z, poly));
        const F t = V::sub (V::fset (3.0f), V::mul (r1, halfR));
        const F e0 = V::mul (z, V::div (V::sub (r1, t), V::sub (V::fset (6.0f), V::mul (r, t))));

        // k = 0: no rounding error to carry.
        const F caseZero = V::sub (r, V::sub (V::mul (r, e0), z));

        // Otherwise fold the reduction's rounding error into e.
        const F e = V::sub (V::sub (V::mul (r, V::sub (e0, c)), c), z);
        const F rMinusE = V::sub (r, e);
        const F eMinusR = V::sub (e, r);

        const F caseMinusOne = V::sub (V::mul (V::fset (0.5f), rMinusE), V::fset (0.5f));
        const F caseOne = V::select (V::fcmplt (r, V::fset (-0.25f)),
                                     V::mul (V::fset (-2.0f), V::sub (e, V::add (r, V::fset (0.5f)))),
                                     V::add (V::fset (1.0f), V::mul (V::fset (2.0f), rMinusE)));

        // Scaling by 2^k adds k to the exponent field; 2^-k the same way.
        const I exponentOfK = V::slli23 (k);
        const F pow2MinusK = V::asFloat (V::slli23 (V::isub (V::iset (127), k)));
        const auto scaled = [&] (F y) { return V::asFloat (V::iadd (V::asInt (y), exponentOfK)); };

        const F caseFar = V::sub (scaled (V::sub (V::fset (1.0f), eMinusR)), V::fset (1.0f));
        const F caseMid = scaled (V::sub (V::sub (V::fset (1.0f), pow2MinusK), eMinusR));
        const F caseHigh = scaled (V::add (V::sub (r, V::add (e, pow2MinusK)), V::fset (1.0f)));

        const I kAtLeastTwo = V::icmpgt (k, V::iset (1));
        const I kMid = V::iand (kAtLeastTwo, V::icmpgt (V::iset (C::lastExactOneMinusPow2 + 1), k));
        const I kHigh = V::iand (V::icmpgt (k, V::iset (C::lastExactOneMinusPow2)),
                                 V::icmpgt (V::iset (C::lastSubtractingOne + 1), k));

        F result = caseFar;   // k <= -2 or k > 56
        result = V::select (kMid, caseMid, result);
        result = V::select (kHigh, caseHigh, result);
        result = V::select (V::icmpeq (k, V::iset (1)), caseOne, result);
        result = V::select (V::icmpeq (k, V::iset (-1)), caseMinusOne, result);
        result = V::select (V::icmpeq (k, V::iset (0)), caseZero, result);
        return V::select (V::icmpgt (V::iset ((int) C::expm1TinyBits), absBits), x, result);
    }

    template <class V>
    ORVANDEL_FAST_TANH_INLINE typename V::F tanh (typename V::F x)
    {
        namespace C = FastTanhConstants;
        using F = typename V::F;
        using I = typename V::I;

        const I bits = V::asInt (x);
        const I absBits = V::iand (bits, V::iset (0x7fffffff));
        const I signBit = V::iand (bits, V::iset (INT32_MIN));
        const F a = V::asFloat (absBits);

        // |x| >= 1: 1 - 2 / (expm1 (2|x|) + 2); below: -t / (t + 2), t = expm1 (-2|x|).
        // Both share the one division: q = (2 or -t) / (t + 2).
        const I atLeastOne = V::icmpgt (absBits, V::iset ((int) C::tanhOneBits - 1));
        const F argument = V::select (atLeastOne, V::mul (V::fset (2.0f), a), V::mul (V::fset (-2.0f), a));
        const F t = expm1<V> (argument);
        const F minusT = V::asFloat (V::ixor (V::asInt (t), V::iset (INT32_MIN)));
        const F q = V::div (V::select (atLeastOne, V::fset (2.0f), minusT), V::add (t, V::fset (2.0f)));
        F magnitude = V::select (atLeastOne, V::sub (V::fset (1.0f), q), q);
        magnitude = V::select (V::icmpgt (absBits, V::iset ((int) C::tanhSaturatedBits - 1)), V::fset (1.0f), magnitude);

        F result = V::asFloat (V::ixor (V::asInt (magnitude), signBit));
        result = V::select (V::icmpgt (V::iset ((int) C::tanhTinyBits), absBits), V::mul (x, V::add (V::fset (1.0f), x)), result);
        return V::select (V::icmpgt (absBits, V::iset ((int) C::infinityBits)), V::add (x, x), result);
    }
}
