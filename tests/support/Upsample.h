#pragma once

#include <cmath>
#include <vector>

// Doubles the sample rate of a signal: zeros between the samples, then a
// Blackman-windowed sinc low-pass at the old Nyquist frequency (for renders at
// rates the synthesiser does not offer).
inline std::vector<float> upsampleByTwo (const std::vector<float>& x)
{
    constexpr int halfTaps = 48;   // per side, at the new rate
    constexpr double pi = 3.141592653589793;

    double kernel[2 * halfTaps + 1];
    for (int i = -halfTaps; i <= halfTaps; ++i)
    {
        const double t = 0.5 * i;   // in old samples
        const double sinc = i == 0 ? 1.0 : std::sin (pi * t) / (pi * t);
        const double phase = pi * (i + halfTaps) / halfTaps;   // 0 .. 2 pi over the kernel
        const double window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
        kernel[i + halfTaps] = sinc * window;
    }

    const int n = (int) x.size();
    std::vector<float> y ((size_t) (2 * n), 0.0f);
    for (int m = 0; m < 2 * n; ++m)
    {
        double sum = 0.0;
        // Only the even positions of the zero-stuffed signal hold samples.
        for (int i = -halfTaps; i <= halfTaps; ++i)
        {
            const int k = m - i;
            if (k >= 0 && k < 2 * n && k % 2 == 0)
                sum += kernel[i + halfTaps] * x[(size_t) (k / 2)];
        }
        y[(size_t) m] = (float) sum;
    }
    return y;
}
