#pragma once

#include <cstdint>

// The numbers of the float tanh that FastTanh evaluates (see FastTanhLanes.h
// for the steps). Thresholds are bit patterns of |x|, compared as integers,
// as the C library compares them: that keeps the case choice identical in
// every floating-point mode, denormals-are-zero included.
namespace FastTanhConstants
{
    // tanh
    constexpr std::uint32_t tanhTinyBits = 0x24000000;       // 2^-55: below, tanh(x) = x * (1 + x)
    constexpr std::uint32_t tanhOneBits = 0x3f800000;        // 1: from here on, tanh = 1 - 2 / (expm1 (2|x|) + 2)
    constexpr std::uint32_t tanhSaturatedBits = 0x41b00000;  // 22: from here on, tanh = +-1
    constexpr std::uint32_t infinityBits = 0x7f800000;       // above: NaN

    // expm1 argument reduction x = k ln2 + r, |r| <= ln2 / 2
    constexpr std::uint32_t expm1TinyBits = 0x33000000;      // 2^-25: below, expm1(x) = x
    constexpr std::uint32_t halfLn2Bits = 0x3eb17218;        // float (ln2) / 2: up to here k = 0
    constexpr std::uint32_t threeHalfLn2Bits = 0x3f851592;   // float (1.5 ln2): below, k = +-1
    constexpr float invLn2 = 0x1.715476p+0f;                 // 1 / ln2, rounded
    // ln2 = ln2Hi + ln2Lo. The high part has its seven lowest significand bits
    // clear, so k * ln2Hi is exact for every |k| < 128; the low part is the
    // remainder rounded towards zero. Among the splits with clear low bits
    // this is the one whose reductions agree with the library's on all inputs.
    constexpr float ln2Hi = 0x1.62e3p-1f;                    // 0x3f317180
    constexpr float ln2Lo = 0x1.2fefa2p-17f;                 // 0x3717f7d1

    // R(r) = (6 / r) (coth (r / 2) - 2 / r) = 1 + z (q1 + z (q2 + ...)), z = r^2 / 2:
    // the series' own coefficients 12 B_2n 2^(n-1) / (2n)! (B: Bernoulli
    // numbers), each rounded to float: -1/30, 1/630, -1/12600, 1/249480,
    // -691/3405402000. Five terms reach float precision for |r| <= ln2 / 2.
    constexpr float q1 = -0x1.111112p-5f;
    constexpr float q2 = 0x1.a01a02p-10f;
    constexpr float q3 = -0x1.4ce19ap-14f;
    constexpr float q4 = 0x1.0cfeb6p-18f;
    constexpr float q5 = -0x1.b3c08cp-23f;

    // Reconstruction 2^k (1 + expm1 (r)) - 1 by cases of k: up to here,
    // 1 - 2^-k is exact in float; beyond 56, 2^k swamps the -1.
    constexpr int lastExactOneMinusPow2 = 22;
    constexpr int lastSubtractingOne = 56;
}
