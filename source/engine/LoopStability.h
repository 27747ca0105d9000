#pragma once

// Whether a resonator loop rings by itself, at a frequency nobody played.
//
// A loop reads its delay line `delay` samples back, passes the read through
// the damping low-pass (pole p) and the high-pass (the read minus its one-pole
// low-pass of step a2, so its pole is 1 - a2), and writes the result back
// times the feedback multiplier K. Compensated for the two filters, its gain at
// its own harmonic is the requested feedback, below 1; at other frequencies it
// follows the band-pass the two filters form. Where the band-pass has a peak
// well away from the harmonic, K lifts that peak above 1, and if the loop's
// total phase is a whole number of turns there, the loop builds up by itself
// until its tanh holds it: a drone.
//
// The answer is exact for the filters and delay as given (the cubic read,
// whose magnitude never exceeds 1, is taken as a pure delay). It is computed in
// double precision from a closed form: the band where the gain exceeds 1 is
// an interval of cos w (the roots of a quadratic), and since the loop's phase
// falls steadily with frequency, a whole turn lies inside that band exactly
// when the phases at its two edges enclose one.
//
// Every rule as the code runs it: docs/engine-rules.md, section 6.5.
namespace LoopStability
{
    // harmonicU is 1 - cos w of the loop's own harmonic, where its delay makes
    // the phase exactly one turn behind (unless the delay sits at its floor
    // of 4 samples); it spares most loops the second phase. multiplierScale
    // asks the same of the loop with its multiplier scaled (in double): a loop
    // that would not ring even with a larger multiplier is clear by that margin.
    bool ringsByItself (float feedbackOverGain, float dampPole, float highPassStep, float delay, double harmonicU,
                        double multiplierScale = 1.0);

    // The same, except that the loop's own harmonic does not count: whether it
    // would ring at a whole turn other than the one its delay puts at its
    // harmonic, one turn behind, where its gain is by construction the
    // feedback times multiplierScale. A loop whose delay sits at its floor is
    // not compensated there, and every turn counts.
    bool ringsAwayFromHarmonic (float feedbackOverGain, float dampPole, float highPassStep, float delay, double harmonicU,
                                double multiplierScale);

    // The argument of re + j im for im >= 0 (in [0, pi]) within
    // roughArgumentError radians, without a library call: most phases are
    // settled with it, clear of the answer's edge.
    double roughArgument (double re, double im);
    constexpr double roughArgumentError = 0.0016;
}
