#pragma once

// Single-precision tanh that gives, for every float input, the same bits as
// the C library's tanhf on Debian 12 (glibc 2.36): the same steps, in the
// same order, in every lane at once. NaN gives NaN.
//
// The array functions take any count and may work in place (in == out). They
// evaluate two registers side by side, so a short array costs about one
// register's latency: a remainder is padded to one register, or to two when
// longer than one. They keep no state and are safe
// on the audio thread: no allocation, no lock, no system call.
struct FastTanh
{
    static float single (float x);                                    // one value, plain C++

    static void apply (const float* in, float* out, int count);       // the widest the processor has
    static void applySse2 (const float* in, float* out, int count);   // 4 lanes, the x86-64 baseline
    static void applyAvx2 (const float* in, float* out, int count);   // 8 lanes; only if hasAvx2()

    static bool hasAvx2();   // decided once, when the library loads
};
