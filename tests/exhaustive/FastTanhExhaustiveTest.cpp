// Every one of the 2^32 float bit patterns through every FastTanh path,
// against the C library's tanhf on this machine: identical bits (any NaN for
// NaN), in the default floating-point mode and with flush-to-zero plus
// denormals-are-zero. The range is split over two threads; each sets its own
// mode, since the mode is per thread.
#include "FastTanh.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr unsigned flushToZeroAndDenormalsAreZero = 0x8040;   // MXCSR bits FTZ (15) and DAZ (6)
    constexpr int chunk = 1 << 14;
    constexpr int pathCount = 3;
    const char* const pathNames[pathCount] = { "single", "SSE2", "AVX2" };

    struct Tally
    {
        std::uint64_t checked = 0;
        std::uint64_t mismatches[pathCount] = {};
        std::string firstMismatches;
    };

    std::uint32_t bitsOf (float x)
    {
        std::uint32_t u;
        std::memcpy (&u, &x, sizeof u);
        return u;
    }

    bool same (float expected, float actual)
    {
        return std::isnan (expected) ? std::isnan (actual) : bitsOf (expected) == bitsOf (actual);
    }

    void note (Tally& tally, int path, float x, float expected, float actual)
    {
        if (tally.mismatches[path]++ < 4)
        {
            std::ostringstream line;
            line << pathNames[path] << ": tanh(" << std::hexfloat << x << ") = " << expected << ", got " << actual << "\n";
            tally.firstMismatches += line.str();
        }
    }

    // Bit patterns first .. last (inclusive) in the given MXCSR mode bits.
    void checkRange (std::uint32_t first, std::uint32_t last, unsigned modeBits, Tally& tally)
    {
        const unsigned savedMode = _mm_getcsr();
        _mm_setcsr ((savedMode & ~flushToZeroAndDenormalsAreZero) | modeBits);

        std::vector<float> in (chunk), expected (chunk), out[pathCount];
        for (auto& o : out)
            o.resize (chunk);

        for (std::uint64_t start = first; start <= last; start += chunk)
        {
            const int n = (int) std::min<std::uint64_t> (chunk, (std::uint64_t) last + 1 - start);
            for (int i = 0; i < n; ++i)
            {
                const auto pattern = (std::uint32_t) (start + (std::uint64_t) i);
                std::memcpy (&in[(size_t) i], &pattern, sizeof pattern);
                expected[(size_t) i] = tanhf (in[(size_t) i]);
                out[0][(size_t) i] = FastTanh::single (in[(size_t) i]);
            }
            FastTanh::applySse2 (in.data(), out[1].data(), n);
            if (FastTanh::hasAvx2())
                FastTanh::applyAvx2 (in.data(), out[2].data(), n);
            else
                out[2] = expected;

            tally.checked += (std::uint64_t) n;
            for (int p = 0; p < pathCount; ++p)
                if (std::memcmp (out[p].data(), expected.data(), sizeof (float) * (size_t) n) != 0)
                    for (int i = 0; i < n; ++i)
                        if (! same (expected[(size_t) i], out[p][(size_t) i]))
                            note (tally, p, in[(size_t) i], expected[(size_t) i], out[p][(size_t) i]);
        }

        _mm_setcsr (savedMode);
    }

    void checkAllPatterns (unsigned modeBits)
    {
        Tally halves[2];
        std::thread upper ([&] { checkRange (0x80000000u, 0xffffffffu, modeBits, halves[1]); });
        checkRange (0u, 0x7fffffffu, modeBits, halves[0]);
        upper.join();

        EXPECT_EQ (halves[0].checked + halves[1].checked, std::uint64_t { 1 } << 32);
        for (int p = 0; p < pathCount; ++p)
            EXPECT_EQ (halves[0].mismatches[p] + halves[1].mismatches[p], 0u)
                << pathNames[p] << " path\n" << halves[0].firstMismatches << halves[1].firstMismatches;

        if (! FastTanh::hasAvx2())
            GTEST_LOG_ (WARNING) << "no AVX2 on this processor: its path was not checked";
    }
}

TEST (FastTanhExhaustive, EveryFloatMatchesTheLibraryInTheDefaultMode)
{
    checkAllPatterns (0);
}

TEST (FastTanhExhaustive, EveryFloatMatchesTheLibraryWithFlushToZeroAndDenormalsAreZero)
{
    checkAllPatterns (flushToZeroAndDenormalsAreZero);
}
