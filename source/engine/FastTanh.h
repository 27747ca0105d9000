#pragma once

// Single-precision tanh that gives, for every float input, the same bits as
// the C library's tanhf on Debian 12 (glibc 2.36): the same steps, in the
// same order, in every lane at once. NaN gives NaN.
//
// The array functions take any count (a remainder shorter than a register is
// padded) and may work in place (in == out). They keep no state and are safe
// on the audio thread: no allocation, no lock, no system call.
struct FastTanh
{
    static float single (float x);                                    // one value, plain C++

    static void apply (const float* in, float* out, int count);       // the widest the processor has
    static void applySse2 (const float* in, float* out, int count);   // 4 lanes, the x86-64 baseline
    static void applyAvx2 (const float* in, float* out, int count);   // 8 lanes; only if hasAvx2()

    // Exactly 8 values, as the engine's frame has them: one AVX2 register or two SSE2 ones.
    static void apply8 (const float* in, float* out);

    static bool hasAvx2();   // decided once, when the library loads
};
