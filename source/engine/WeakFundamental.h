#pragma once

// A low note whose second partial is far louder than its first (a nylon or
// steel string plucked near its middle, a bass through a small speaker) looks
// to the first search like its own octave: the waveform nearly repeats every
// half period, so the first lag below the threshold is half the note's.
//
// What tells the two apart is what differs between the halves: the note's odd
// partials, the first among them. Compared over one window, the waveform of
// such a note repeats far better at twice the lag than at the lag, and the
// difference at the lag holds the odd partials' energy. A note really at the
// octave repeats as well at the lag as at twice it, and what differs is noise.
//
// So the note is the octave below when, on a window of the newest frame that
// reaches twice the lag:
// - the difference at the lag, over four times the window's energy (the odd
//   partials' share of the energy), is at least minimumOddShare (the first
//   partial within about 40 dB of the strongest);
// - the smallest difference within doubleLagReach of twice the lag is at most
//   repeatRatio times the difference at the lag;
// - over the newest whole number (at least 2) of the longer periods (that
//   smallest difference's lag, refined by a parabola), the power at the
//   longer period's frequency is at least minimumFirstShare times the power
//   at twice it: the first partial is there. A bright note at the lag whose
//   period falls between two lags repeats better at twice the lag too, yet
//   holds nothing at half its frequency.
// Its lag is then the refined one.
//
// Every rule as the code runs it: docs/engine-rules.md, section 2.6.
namespace WeakFundamental
{
    constexpr double minimumOddShare = 1.0e-4;       // 40 dB
    constexpr double repeatRatio = 0.125;            // 9 dB better at twice the lag
    constexpr double minimumFirstShare = 1.0e-4;     // partial 1 within 40 dB of partial 2
    constexpr int doubleLagReach = 2;                // lags either side of twice the lag
    constexpr int shortestWindow = 128;              // entries

    struct Octave
    {
        bool below = false;      // the note is the octave below the lag's
        float lag = 0.0f;        // its refined lag, entries
        bool falling = false;    // the later window holds less than fallingEnergyRatio of the earlier's energy
    };

    // frame: frameSize entries, oldest first; lag: the first search's
    // integer lag. The window is the frame's first min(window, frameSize -
    // 2 lag - doubleLagReach - 1) entries (sums in double), the partials'
    // powers over the frame's newest whole number of the longer periods.
    Octave check (const float* frame, int frameSize, int window, int lag, float fallingEnergyRatio);
}
