#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// The open-loop frequency response of one resonator loop, worked out
// numerically in double precision from what the loop does per sample: read
// the delay line `delay` samples back with the four-point cubic
// (Catmull-Rom) read, damping low-pass (pole p), high-pass (the input minus
// its one-pole low-pass of step a2), times the multiplier K. A loop rings by
// itself where this response is real, positive and above 1.
struct LoopResponse
{
    double K, p, a2, delay;

    std::complex<double> at (double w) const
    {
        using C = std::complex<double>;
        const C ahead = std::polar (1.0, w);
        const C z1 = std::conj (ahead);
        const C lowPass = (1.0 - p) / (1.0 - p * z1);
        const C highPass = 1.0 - a2 / (1.0 - (1.0 - a2) * z1);

        // The read position writeIndex - delay splits into whole samples and
        // a fraction t; y0 lies delay + t samples back, its neighbours one
        // sample either side.
        const double t = std::ceil (delay) - delay;
        const double back = delay + t;
        const double h[4] = { -0.5 * t + t * t - 0.5 * t * t * t,
                              1.0 - 2.5 * t * t + 1.5 * t * t * t,
                              0.5 * t + 2.0 * t * t - 1.5 * t * t * t,
                              -0.5 * t * t + 0.5 * t * t * t };
        C read = 0.0, tap = std::polar (1.0, -w * (back + 1.0));
        for (int j = 0; j < 4; ++j, tap *= ahead)
            read += h[j] * tap;

        return K * lowPass * highPass * read;
    }

    double gainAt (double w) const { return std::abs (at (w)); }

    // The largest gain below Nyquist.
    double peakGain() const
    {
        double peak = 0.0;
        for (double w = lowest; w < pi; w += std::min (coarseStep, w * 0.02))
            peak = std::max (peak, gainAt (w));
        return peak;
    }

    // The largest gain at a frequency where the loop's phase is a whole
    // number of turns (0 if nowhere above `floorGain`): the gain of the
    // strongest tone the loop could hold by itself. The phase is followed
    // finely only where the gain comes near the floor. A frequency within
    // `skipWidth` of `skipAround` does not count.
    double selfRingingGain (double floorGain = 0.999, double skipAround = -1.0, double skipWidth = 0.0) const
    {
        const double fineStep = 2.0 * pi / (16.0 * (delay + 30.0));
        double worst = 0.0;

        double w = lowest;
        std::complex<double> previous = at (w);
        while (w < pi)
        {
            const bool near = std::abs (previous) > floorGain;
            const double next = std::min (pi, w + (near ? std::min (fineStep, w * 0.02) : std::min (coarseStep, w * 0.02)));
            const std::complex<double> current = at (next);

            // Near the floor every step is short enough to see each turn.
            if (near || std::abs (current) > floorGain)
            {
                if (! near)
                {
                    // Entering the band: step back over it finely.
                    for (double v = w; v < next; v += std::min (fineStep, v * 0.02))
                        worst = std::max (worst, crossingGain (v, std::min (next, v + std::min (fineStep, v * 0.02)), skipAround, skipWidth));
                }
                else
                {
                    worst = std::max (worst, crossingGain (w, next, skipAround, skipWidth));
                }
            }

            w = next;
            previous = current;
        }
        return worst;
    }

private:
    static constexpr double pi = 3.141592653589793;
    static constexpr double coarseStep = 0.003;
    static constexpr double lowest = 1e-5;   // below a fiftieth of the lowest harmonic's frequency

    // If the phase passes through a whole turn between a and b (with the real
    // part positive), the gain there.
    double crossingGain (double a, double b, double skipAround, double skipWidth) const
    {
        std::complex<double> fa = at (a), fb = at (b);
        if ((fa.imag() > 0.0) == (fb.imag() > 0.0) || fa.real() + fb.real() <= 0.0)
            return 0.0;
        for (int i = 0; i < 40; ++i)
        {
            const double m = 0.5 * (a + b);
            const std::complex<double> fm = at (m);
            if ((fm.imag() > 0.0) == (fa.imag() > 0.0))
                a = m, fa = fm;
            else
                b = m, fb = fm;
        }
        const double w = 0.5 * (a + b);
        return std::abs (w - skipAround) < skipWidth ? 0.0 : std::abs (at (w));
    }
};
