#include "FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// Every float is checked against the library in the exhaustive test; these
// cover what it does not: counts that leave a remainder, work in place, and
// the choice of path.
namespace
{
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t u;
        std::memcpy (&u, &x, sizeof u);
        return u;
    }

    std::vector<float> mixedValues (int count)
    {
        // Every case of the evaluation: tiny, below 1, above 1, saturated, denormal, infinite, NaN.
        const float special[] = { 0.0f, -0.0f, 1e-20f, -3e-9f, 0.3f, -0.7f, 1.0f, -2.5f, 9.0f, -21.9f, 22.0f, 1e30f,
                                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
        std::mt19937 random (7);
        std::uniform_real_distribution<float> spread (-12.0f, 12.0f);
        std::vector<float> values ((size_t) count);
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = i % 3 == 0 ? special[(size_t) i % std::size (special)] : spread (random);
        return values;
    }

    void expectSameAsSingle (const std::vector<float>& in, const std::vector<float>& out, const char* path)
    {
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float expected = FastTanh::single (in[i]);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (out[i])) << path << " at " << i;
            else
                EXPECT_EQ (bitsOf (out[i]), bitsOf (expected)) << path << " tanh(" << in[i] << ") at " << i << " of " << in.size();
        }
    }
}

TEST (FastTanh, EveryCountAndRemainderMatchesTheSingleValuePath)
{
    using Apply = void (*) (const float*, float*, int);
    struct Path { const char* name; Apply apply; };
    std::vector<Path> paths = { { "widest", FastTanh::apply }, { "SSE2", FastTanh::applySse2 } };
    if (FastTanh::hasAvx2())
        paths.push_back ({ "AVX2", FastTanh::applyAvx2 });

    for (const auto& path : paths)
        for (int count = 0; count <= 41; ++count)
        {
            const auto in = mixedValues (count);

            // Guard values after the end must stay untouched.
            std::vector<float> out ((size_t) count + 8, 123.0f);
            path.apply (in.data(), out.data(), count);
            for (int i = count; i < count + 8; ++i)
                EXPECT_EQ (out[(size_t) i], 123.0f) << path.name << " wrote past " << count;
            out.resize ((size_t) count);
            expectSameAsSingle (in, out, path.name);

            auto inPlace = in;
            path.apply (inPlace.data(), inPlace.data(), count);
            expectSameAsSingle (in, inPlace, path.name);
        }
}
