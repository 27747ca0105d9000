#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Power spectrum of a stretch of signal: Hann window (or, for peaks far below
// the strongest, the four-term Blackman-Harris window, whose side lobes lie
// 92 dB down where the Hann window's lie 31 dB down), zero-padded to a power
// of two of at least four times its length, so a peak's frequency reads to a
// fraction of the window's resolution.
struct Spectrum
{
    enum class Window { hann, blackmanHarris };

    std::vector<double> power;   // per bin, up to half the transform size
    double binHertz = 0.0;

    Spectrum (const float* samples, int length, double sampleRate, Window window = Window::hann)
    {
        int size = 1;
        while (size < 4 * length)
            size *= 2;

        std::vector<std::complex<double>> x ((size_t) size);
        const double pi = 3.141592653589793;
        for (int n = 0; n < length; ++n)
        {
            const double phase = 2.0 * pi * n / length;
            const double w = window == Window::hann ? 0.5 - 0.5 * std::cos (phase)
                                                    : 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase)
                                                          - 0.01168 * std::cos (3.0 * phase);
            x[(size_t) n] = samples[n] * w;
        }

        transform (x);
        power.resize ((size_t) size / 2);
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] = std::norm (x[(size_t) k]);
        binHertz = sampleRate / size;
    }

    // Sum of the power between two frequencies.
    double energy (double fromHertz, double toHertz) const
    {
        double sum = 0.0;
        for (int k = std::max (1, (int) std::ceil (fromHertz / binHertz)); k <= (int) (toHertz / binHertz) && k < (int) power.size(); ++k)
            sum += power[(size_t) k];
        return sum;
    }

    // The frequency of the strongest bin above fromHertz, refined by a parabola
    // through the log power of it and its neighbours.
    double strongestPeak (double fromHertz, double toHertz) const
    {
        int best = -1;
        for (int k = std::max (1, (int) std::ceil (fromHertz / binHertz)); k <= (int) (toHertz / binHertz) && k + 1 < (int) power.size(); ++k)
            if (best < 0 || power[(size_t) k] > power[(size_t) best])
                best = k;
        if (best < 0)
            return 0.0;

        const double a = std::log (power[(size_t) best - 1] + 1e-300), b = std::log (power[(size_t) best] + 1e-300),
                     c = std::log (power[(size_t) best + 1] + 1e-300);
        const double denominator = a - 2.0 * b + c;
        const double offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        return (best + offset) * binHertz;
    }

    // In-place radix-2 transform; the size is a power of two.
    static void transform (std::vector<std::complex<double>>& x)
    {
        const size_t n = x.size();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }

        for (size_t length = 2; length <= n; length <<= 1)
        {
            const std::complex<double> step = std::polar (1.0, -2.0 * 3.141592653589793 / (double) length);
            for (size_t start = 0; start < n; start += length)
            {
                std::complex<double> twiddle = 1.0;
                for (size_t k = 0; k < length / 2; ++k, twiddle *= step)
                {
                    const auto even = x[start + k], odd = x[start + k + length / 2] * twiddle;
                    x[start + k] = even + odd;
                    x[start + k + length / 2] = even - odd;
                }
            }
        }
    }
};
