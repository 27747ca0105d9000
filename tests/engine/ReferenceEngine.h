#pragma once

#include "OrvandelParameterSlot.h"

#include "DecayChainEvaluation.h"
#include "DecayChainRates.h"
#include "LoopStability.h"
#include "OctaveShifter.h"
#include "PeriodTracker.h"
#include "ResonatorRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The engine's arithmetic written out the plain way, for the tests only: every
// resonator loop computes its own filter gains, phases and delay on every frame,
// each channel runs its whole path before the next, nothing is cached or
// shared. The optimised OrvandelDSP must produce exactly the same bits.
//
// centredLoops off gives the bank as it was before loops that would ring by
// themselves were given the centred high-pass: every loop with the plain
// formulas. Either way ringingLoopFrames counts the loop frames whose plain
// formulas would have rung by themselves, and formChanges the times a loop
// took the other form.
struct ReferenceEngine
{
    struct Ping
    {
        float phase = 0.0f, increment = 0.0f, amplitude = 0.0f, decay = 1.0f, left = 1.0f, right = 1.0f;
        bool inUse = false;
    };

    double rate = 44100.0;
    PeriodTracker tracker;
    ResonatorRing rings[2][4];
    float damp[2][4] = {}, dc[2][4] = {};
    OctaveShifter shifters[2];
    float targetPeriod = 200.0f, smoothedPeriod = 200.0f;
    bool locked = false;
    int countdown = 0;
    float resonatorEnv[2] = {}, tone[2] = {};
    float sustain = 0.0f, inputEnv = 0.0f;
    float resAttack = 0.0f, resRelease = 0.0f, inAttack = 0.0f, inRelease = 0.0f;
    juce::SmoothedValue<float> mixS, intensityS, glowS, isotopeS;
    DecayChainRates rates;
    double activity = 1.0, onsetTime = 0.0, ratio = 1.0;
    float share[4] = { 1, 0, 0, 0 }, smoothShare[4] = { 1, 0, 0, 0 };
    std::uint32_t noise = 2463534242u;
    Ping pings[16];
    std::uint32_t counter = 0;
    float slots[numOrvandelSlots] = { 0.33f, 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 1.0f };
    bool first = true;
    bool centredLoops = true;
    long long ringingLoopFrames = 0;
    long long formChanges = 0;
    long long formChangesOf[4] = {};
    std::vector<std::uint32_t> formChangeFrames;   // the frame counter at each change

    // The loops' forms: centred (or gliding there), frames the plain form has
    // been clear by the margin, the glide position.
    bool centred[4] = {};
    int clearFrames[4] = {}, blend[4] = {};
    int holdFrames = 0, glideFrames = 1;
    bool firstFrame = true;

    // Off: the engine as it was before notes below the tracker's first lag
    // range were searched, before octave flips of a held note and what is
    // left after a faded note were ignored, and before a detection of a
    // falling signal was no onset.
    bool mended = true;
    float recentLevels[10] = {};
    int levelSlot = 0, sinceAttack = 26, refractory = 0, octaveRun = 0;
    float octaveRunPeriod = 0.0f;
    float notePeak = 0.0f, unconfirmed = 0.0f;
    float runPeriod = 0.0f;
    int runCount = 0, runGap = 0;
    float steady[9] = {};
    int steadyCount = 0, steadyNext = 0;
    bool lastSteadyBelow = false;

    // Each off: the engine as it was before the lower search reached down to
    // 29 Hz (from 40 Hz, below B0); before the held level stayed 0 until the
    // first note; before a loop's loss per second was capped at that of a loop
    // at 55 Hz, or 10 Hz in the endless range (outside the retune window:
    // fb^((P / n) / R) for a harmonic period P / n shorter than R = rate /
    // that frequency).
    bool reachB0 = true, quietUntilNote = true, lossCap = true;

    // Each off: the engine as it was before a detection made as the signal
    // stops dead within the compared windows counted as falling; before a
    // lower search's minimum below 0.3 (not only below 0.15) was a candidate
    // for the next analysis to agree with; before an attack stayed fresh up
    // to 26 analyses while no onset had come since it; before a clear dip
    // whose waveform repeats far better at twice its lag was taken for the
    // octave of a note with a weak first partial.
    bool stopIsFall = true, weakCandidates = true, lateAttacks = true, weakFundamentals = true;
    // Off: before a detection far from the note, while the attack that gave
    // its onset is still fresh, retuned without a new onset.
    bool attackRetunes = true;
    // Off: before a falling detection that agrees with the new note awaiting
    // confirmation confirmed it; off: the lower search before a report could
    // rest on both of the last two searches (down to 0.75) or on the one
    // before the last, before a minimum in range stood beside a held low
    // note where this search's candidate repeats at it, and before a period
    // whose first four partials hold under 1 % of the energy was no period.
    bool fallingConfirms = true, candidateRuns = true, seenBelow = true, chordRoots = true;
    // Off: before a run of four agreeing readings below 90 Hz and above 0.5 confidence (each
    // within 4 % of the last, at most two other analyses between two of
    // them) stood, and before the lower search passed on its weaker minima
    // as single readings for such runs.
    bool weakRuns = true;
    // Off: before an analysis that found nothing the engine would take, soon
    // after an attack while a note was held, was run again with the held
    // note cancelled.
    bool cancelHeld = true;
    bool onsetSinceAttack = true;

    // Off: the loops as they were before a centred loop could go back to
    // plain. Clear by the margin was: not ringing even with the multiplier
    // 1.25 times larger, at any whole turn, the harmonic's own included,
    // where that multiplier always gives a gain above 1 (and no loop's other
    // turns stay below 1 at 1.25 times either); a loop once centred stayed so
    // until the next prepare.
    bool formsReturn = true;

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        tracker.searchBelowRange = mended;
        tracker.lowestNote = reachB0 ? 29.0 : 40.0;
        tracker.stopIsFall = stopIsFall;
        tracker.weakFundamentals = weakFundamentals;
        tracker.lower.weakCandidates = weakCandidates;
        tracker.lower.candidateRuns = candidateRuns;
        tracker.lower.seenBelow = seenBelow;
        tracker.lower.chordRoots = chordRoots;
        tracker.lower.singleReadings = weakRuns && mended;
        tracker.cancelsHeldNote = cancelHeld && mended;
        tracker.prepare (rate);
        for (auto& l : recentLevels)
            l = 0.0f;
        levelSlot = 0;
        sinceAttack = 26;
        onsetSinceAttack = true;
        refractory = 0;
        octaveRun = 0;
        octaveRunPeriod = 0.0f;
        notePeak = unconfirmed = 0.0f;
        runPeriod = 0.0f;
        runCount = runGap = 0;
        steadyCount = steadyNext = 0;
        lastSteadyBelow = false;
        for (int k = 0; k < 4; ++k)
        {
            centred[k] = false;
            clearFrames[k] = blend[k] = 0;
        }
        holdFrames = (int) (1.0 * rate);
        glideFrames = std::max (1, (int) (0.03 * rate));
        firstFrame = true;
        for (auto& ch : rings)
            for (auto& r : ch)
                r.prepare (rate);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                damp[c][k] = dc[c][k] = 0.0f;
        for (auto& s : shifters)
            s.prepare (rate);
        locked = false;
        countdown = 0;
        resonatorEnv[0] = resonatorEnv[1] = tone[0] = tone[1] = 0.0f;
        sustain = inputEnv = 0.0f;
        const float s = (float) rate;
        targetPeriod = smoothedPeriod = s * 0.004f;
        inAttack = expf (-1.0f / (s * 0.003f));
        resAttack = expf (-1.0f / (s * 0.005f));
        resRelease = expf (-1.0f / (s * 0.25f));
        inRelease = expf (-1.0f / (s * 0.15f));
        mixS.reset ((int) std::floor (0.03 * rate));
        intensityS.reset ((int) std::floor (0.03 * rate));
        glowS.reset ((int) std::floor (0.05 * rate));
        isotopeS.reset ((int) std::floor (0.08 * rate));
        first = true;
    }

    void setParameter (int slot, float value)
    {
        if (slot >= 0 && slot <= 6 && std::isfinite (value))
            slots[slot] = value;
    }

    float draw()
    {
        std::uint32_t r = noise;
        r = r ^ (r << 13);
        r = r ^ (r >> 17);
        r = r ^ (r << 5);
        noise = r;
        return (float) (r >> 8) * 5.9604645e-8f;
    }

    static void retarget (juce::SmoothedValue<float>& sv, float v)
    {
        const float t = sv.getTargetValue();
        const float diff = std::fabs (v - t);
        const bool close = diff <= std::numeric_limits<float>::min()
                        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::fabs (v), std::fabs (t));
        if (! close)
            sv.setTargetValue (v);
    }

    // The median of the newest `newest` steady detections (the lower middle of an even count).
    float steadyMedian (int newest) const
    {
        const int n = std::min (newest, steadyCount);
        float sorted[9];
        for (int i = 0; i < n; ++i)
            sorted[i] = steady[(steadyNext + 8 - i) % 9];
        std::sort (sorted, sorted + n);
        return sorted[(n - 1) / 2];
    }

    void addSteady (float period)
    {
        steady[steadyNext] = period;
        steadyNext = (steadyNext + 1) % 9;
        steadyCount = std::min (steadyCount + 1, 9);
    }

    struct LoopSetting
    {
        float delay, gain, a2;
        float fb = 0.0f;
    };

    // The loop's feedback: capped in its loss per second outside the retune window.
    float cappedLoopFeedback (int k, float fb, float P, bool retuning, bool endless) const
    {
        const float harmonicPeriod = P / (float) (k + 1);
        const float referencePeriod = (float) rate / (endless ? 10.0f : 55.0f);
        if (! lossCap || retuning || ! (harmonicPeriod < referencePeriod))
            return fb;
        return expf (logf (fb) * (harmonicPeriod / referencePeriod));
    }

    // One loop's delay, gain and high-pass step for this frame, every quantity
    // from scratch, with its form: centred at once when the plain form would
    // ring by itself; plain again after the plain form has been clear by the
    // margin for a second (not ringing, and not ringing at any whole turn but
    // the harmonic's own even with its feedback fb raised to 1, its
    // multiplier 1 / fb times larger); gliding between the two over 30 ms.
    LoopSetting loopSetting (int k, float fb, float p, float P)
    {
        const float n = (float) (k + 1);
        const float w = n * 6.2831855f / P;
        const float sw = sinf (w), cw = cosf (w);
        const float m1 = sqrtf (std::max (1.0f - 2.0f * p * cw + p * p, 1e-6f));
        const float g1 = (1.0f - p) / m1;
        const float q = expf (n * -0.31415927f / P);
        const float a2Plain = 1.0f - q;
        const float q2 = 1.0f - a2Plain;
        const float m2 = sqrtf (std::max (1.0f - cw * 2.0f * q2 + q2 * q2, 1e-6f));
        const float g2 = sinf (w * 0.5f) * 2.0f * q2 / m2;
        const float f1 = atan2f (p * sw, 1.0f - p * cw);
        const float f2 = atan2f (q2 * sw, 1.0f - q2 * cw);
        const LoopSetting plain { std::max (4.0f, (1.5707964f - w * 0.5f - f2) / w + (P / n - f1 / w)), std::max (g2 * g1, 0.05f), a2Plain };

        const double halfSine = sinf (w * 0.5f);
        const double harmonicU = 2.0 * (halfSine * halfSine);
        const bool ringing = LoopStability::ringsByItself (fb / plain.gain, p, a2Plain, plain.delay, harmonicU);
        ringingLoopFrames += ringing ? 1 : 0;
        if (! centredLoops)
            return plain;

        const bool wasCentred = centred[k];
        if (! centred[k])
        {
            centred[k] = ringing;
            clearFrames[k] = 0;
        }
        else if (formsReturn ? ringing || LoopStability::ringsAwayFromHarmonic (fb / plain.gain, p, a2Plain, plain.delay, harmonicU, 1.0 / (double) fb)
                             : LoopStability::ringsByItself (fb / plain.gain, p, a2Plain, plain.delay, harmonicU, 1.25))
        {
            clearFrames[k] = 0;
        }
        else if (++clearFrames[k] >= holdFrames)
        {
            centred[k] = false;
            clearFrames[k] = 0;
        }
        formChanges += centred[k] != wasCentred ? 1 : 0;
        formChangesOf[k] += centred[k] != wasCentred ? 1 : 0;
        if (centred[k] != wasCentred)
            formChangeFrames.push_back (counter);

        const int target = centred[k] ? glideFrames : 0;
        blend[k] = firstFrame ? target : (blend[k] < target ? blend[k] + 1 : (blend[k] > target ? blend[k] - 1 : blend[k]));
        if (blend[k] == 0)
            return plain;

        // The high-pass pole moved so that the band-pass peaks at the harmonic,
        // magnitudes and the high-pass phase without cancellation.
        const float hs = sinf (w * 0.5f);
        const float u = 2.0f * (hs * hs);
        const float s = (1.0f - p) / (sqrtf ((1.0f - p) * (1.0f - p) + p * (u * u)) + u * sqrtf (p));
        const float a2c = 1.0f - s * s;
        const float q2c = 1.0f - a2c;
        const float m1c = sqrtf (std::max ((1.0f - p) * (1.0f - p) + 4.0f * p * (hs * hs), 1e-6f));
        const float m2c = sqrtf (std::max ((1.0f - q2c) * (1.0f - q2c) + 4.0f * q2c * (hs * hs), 1e-30f));
        const float g1c = (1.0f - p) / m1c;
        const float g2c = hs * 2.0f * q2c / m2c;
        const float f2c = atan2f (q2c * sw, (1.0f - q2c) + q2c * u);
        const LoopSetting centredForm { std::max (4.0f, (1.5707964f - w * 0.5f - f2c) / w + (P / n - f1 / w)), std::max (g2c * g1c, 0.05f), a2c };
        if (blend[k] == glideFrames)
            return centredForm;

        const float x = (float) blend[k] / (float) glideFrames;
        return { plain.delay + x * (centredForm.delay - plain.delay), plain.gain + x * (centredForm.gain - plain.gain),
                 plain.a2 + x * (centredForm.a2 - plain.a2) };
    }

    // One loop of the resonator bank.
    float loop (int c, int k, float dry, float p, const LoopSetting& setting, float weight)
    {
        const float fb = setting.fb;
        const float v = rings[c][k].readCubic (setting.delay);
        damp[c][k] += (v - damp[c][k]) * (1.0f - p);
        dc[c][k] += (damp[c][k] - dc[c][k]) * setting.a2;
        const float hp = damp[c][k] - dc[c][k];
        rings[c][k].write (tanhf (fb / setting.gain * hp + dry * 0.004f));
        return v * weight;
    }

    void process (float* const* io, int numChannels, int numSamples)
    {
        const int C = std::min (numChannels, 2);
        if (C == 0 || numSamples == 0)
            return;

        // Block control update.
        double lever = std::nearbyint ((double) slots[slotIndex (OrvandelSlot::mode)]);
        lever = lever < 0.0 ? 0.0 : (lever > 2.0 ? 2.0 : lever);
        const int m = (int) lever;
        const float toneConstants[] = { 0.556f, 0.263f, 0.133f };
        const float blends[] = { 0.08f, 0.3f, 0.65f };
        const float trims[] = { 1.0f, 0.95f, 0.9f };
        const float floors[] = { 0.998f, 0.9985f, 0.999f };

        const float toneFrequency = 1000.0f / toneConstants[m];
        float emissionLevel = expf (toneConstants[m] * -3.0f);
        const float s = (float) rate;
        const float cutoff = std::min (s * 0.45f, toneFrequency * 1.5f);
        const float toneCoefficient = expf (cutoff * -6.2831855f / s);
        const float h = slots[slotIndex (OrvandelSlot::halflife)];
        const float p150 = powf (150.0f, h);
        float sustainCoefficient;
        double base;
        if (h > 0.97f)
        {
            base = 15.0;
            sustainCoefficient = 1.0f;
        }
        else
        {
            const float T = p150 * 0.1f;
            sustainCoefficient = expf (-0.693147f / (s * T));
            base = (double) T;
        }
        rates.update (m, base);
        const float cube = powf (h, 3.0f);
        if (first)
        {
            mixS.setCurrentAndTargetValue (slots[slotIndex (OrvandelSlot::mix)]);
            intensityS.setCurrentAndTargetValue (slots[slotIndex (OrvandelSlot::intensity)]);
            glowS.setCurrentAndTargetValue (slots[slotIndex (OrvandelSlot::glow)]);
            isotopeS.setCurrentAndTargetValue (slots[slotIndex (OrvandelSlot::isotope)]);
            first = false;
        }
        else
        {
            retarget (mixS, slots[slotIndex (OrvandelSlot::mix)]);
            retarget (intensityS, slots[slotIndex (OrvandelSlot::intensity)]);
            retarget (glowS, slots[slotIndex (OrvandelSlot::glow)]);
            retarget (isotopeS, slots[slotIndex (OrvandelSlot::isotope)]);
        }
        activity = pow (1000.0, (double) slots[slotIndex (OrvandelSlot::intensity)]) * 0.01;
        const double inv = 1.0 / rate;
        const float invF = (float) inv;
        emissionLevel = emissionLevel * 1.2f;
        const float toneGain = 1.0f - toneCoefficient;
        const float blockFeedback = cube * (1.0f - floors[m]) + floors[m];

        for (int i = 0; i < numSamples; ++i)
        {
            float dry[2] = {};
            for (int c = 0; c < C; ++c)
                dry[c] = std::isfinite (io[c][i]) ? io[c][i] : 0.0f;

            const float mix = mixS.getNextValue();
            const float intensity = intensityS.getNextValue();
            const float glow = glowS.getNextValue();
            const float isotope = isotopeS.getNextValue();

            const float mono = C == 2 ? (dry[1] + dry[0]) * 0.5f : dry[0];
            // The lower search never reports a multiple of a held note the first search found.
            tracker.lower.setHeldNote (locked && ! lastSteadyBelow ? targetPeriod : 0.0f);
            tracker.holdNote (locked ? targetPeriod : 0.0f);
            if (tracker.push (mono))
            {
                const float period = tracker.period;

                // A new attack: the level above 1.4 times the highest of the 8
                // analyses before the latest 2; it stays fresh for 16 analyses,
                // or 26 while no onset has come since it (a rise within 2
                // analyses of the last one is that attack again).
                const float level = std::isfinite (tracker.level) ? tracker.level : 0.0f;
                float highest = 0.0f;
                for (int back = 0; back < 8; ++back)
                    highest = std::max (highest, recentLevels[(levelSlot + back) % 10]);
                if (refractory > 0)
                    refractory -= 1;
                else if (level > highest * 1.4f)
                {
                    if (sinceAttack > 2)
                        onsetSinceAttack = false;
                    sinceAttack = 0;
                }
                else if (sinceAttack < 26)
                    sinceAttack += 1;
                recentLevels[levelSlot] = level;
                levelSlot = (levelSlot + 1) % 10;

                notePeak = std::max (notePeak, level);

                // A detection of a falling signal: no onset and no retune; the
                // note returns to the median of its last nine steady
                // detections once it has three.
                //
                // Otherwise an octave from the target (or three or four times
                // its period) without an attack is
                // ignored, until 8 independent such detections in a row, with
                // a confidence of at least 0.85, agree:
                // then followed. With an attack it is a new note, once: that
                // uses the attack up, and no attack starts in the next 2
                // analyses. More than 4 % away without an attack, 12 dB below
                // the highest level since the onset: ignored. A detection from
                // the lower search retunes to the median of the steady ones.
                // Without an attack, a new note needs the next independent
                // detection to agree with it.
                // A weaker reading (above 0.5, below 90 Hz), or the lower
                // search's single reading, is accepted only as the fourth or later of a run
                // in which each lies within 4 % of the last, with at most
                // two analyses between them that did not count.
                const bool fits = tracker.level > 0.003f && period > 40.0f && period <= s * 0.04f;
                bool inRun = false;
                if (weakRuns && mended && ! tracker.repeated)
                {
                    if (! (fits && tracker.confidence > 0.5f && period * 90.0f >= s))
                    {
                        if (++runGap > 2)
                            runCount = 0;
                    }
                    else
                    {
                        const bool continues = runCount > 0 && runGap <= 2 && fabsf (period / runPeriod - 1.0f) <= 0.04f;
                        runCount = continues ? runCount + 1 : 1;
                        runPeriod = period;
                        runGap = 0;
                        inRun = runCount >= 4;
                    }
                }
                const bool accepted = fits && ((tracker.confidence > 0.75f && ! tracker.single) || inRun);
                const bool fresh = sinceAttack < 16 || (lateAttacks && mended && ! onsetSinceAttack && sinceAttack < 26);
                if (accepted && mended && tracker.falling
                    && ! (fallingConfirms && ! tracker.repeated && unconfirmed > 0.0f && fabsf (period / unconfirmed - 1.0f) <= 0.04f))
                {
                    if (steadyCount >= 3)
                        targetPeriod = steadyMedian (9);
                }
                else if (accepted)
                {
                    const float toTarget = period / targetPeriod;
                    const bool octave = mended && locked && (fabsf (toTarget * 0.5f - 1.0f) <= 0.04f || fabsf (toTarget * 2.0f - 1.0f) <= 0.04f
                                                             || fabsf (toTarget / 3.0f - 1.0f) <= 0.04f || fabsf (toTarget * 0.25f - 1.0f) <= 0.04f);
                    const bool far = ! locked || fabsf (toTarget - 1.0f) > 0.04f;
                    bool keep = false;

                    const bool sameAttack = attackRetunes && mended && locked && fresh && onsetSinceAttack;
                    if (octave && ! fresh)
                    {
                        if (mended && (tracker.repeated || ! (tracker.confidence >= 0.85f)))
                        {
                            keep = true;
                        }
                        else
                        {
                            octaveRun = octaveRun > 0 && fabsf (period / octaveRunPeriod - 1.0f) <= 0.04f ? octaveRun + 1 : 1;
                            octaveRunPeriod = period;
                            keep = octaveRun < 8;
                            if (! keep)
                                octaveRun = 0;
                        }
                    }
                    else if (mended && far && locked && ! fresh && level < notePeak * 0.25f)
                    {
                        keep = true;
                    }
                    else if (mended && far && locked && ! fresh
                             && ! (! tracker.repeated && unconfirmed > 0.0f && fabsf (period / unconfirmed - 1.0f) <= 0.04f))
                    {
                        if (! tracker.repeated)
                            unconfirmed = period;
                        keep = true;
                    }
                    else
                    {
                        unconfirmed = 0.0f;
                        if (octave)
                        {
                            sinceAttack = 26;
                            refractory = 2;
                        }
                        octaveRun = 0;
                    }

                    if (! keep)
                    {
                        if (far && ! (octave && ! fresh) && sameAttack)
                        {
                            smoothedPeriod = period;
                            countdown = (int) (s * 0.05f);
                            steadyCount = steadyNext = 0;
                        }
                        else if (far && ! (octave && ! fresh))
                        {
                            locked = true;
                            onsetTime = 0.0;
                            smoothedPeriod = period;
                            countdown = (int) (s * 0.05f);
                            sustain = inputEnv;
                            notePeak = level;
                            onsetSinceAttack = true;
                            steadyCount = steadyNext = 0;
                        }
                        else if (fabsf (period / targetPeriod - 1.0f) > 0.04f)
                        {
                            steadyCount = steadyNext = 0;
                        }

                        if (mended && ! tracker.repeated)
                        {
                            addSteady (period);
                            lastSteadyBelow = tracker.belowRange;
                        }
                        targetPeriod = mended && tracker.belowRange && steadyCount > 0 ? steadyMedian (9) : period;
                    }
                }
            }

            smoothedPeriod += (targetPeriod - smoothedPeriod) * 0.002f;

            float peak = 0.0f;
            for (int c = 0; c < C; ++c)
                peak = std::max (peak, fabsf (dry[c]));
            const float a = peak > inputEnv ? inAttack : inRelease;
            inputEnv = (1.0f - a) * peak + a * inputEnv;
            sustain = locked || ! quietUntilNote ? std::max (inputEnv, sustainCoefficient * sustain) : 0.0f;

            float loopFeedback = blockFeedback;
            bool retuning = false;
            if (countdown > 0)
            {
                countdown -= 1;
                retuning = countdown > 0;
                loopFeedback = countdown > 0 ? 0.85f : blockFeedback;
            }

            const std::uint32_t k = counter;
            counter += 1;
            onsetTime += inv;

            if (k % 32 == 0)
            {
                const double d = (double) (isotope - 0.35f) * 4.6;
                const double position = d < 0.0 ? 0.0 : std::min (3.0, d);
                double N[4], N0[4];
                evaluateDecayChain (rates.memberRate, position, onsetTime, N);
                evaluateDecayChain (rates.memberRate, position, 0.0, N0);
                const double* r = rates.memberRate;
                double act[4];
                for (int j = 0; j < 4; ++j)
                    act[j] = (r[j] > 0.0 ? r[j] : (r[0] > 0.0 ? r[0] : 1.0)) * N[j];
                const double S = act[0] + act[1] + act[2] + act[3];
                for (int j = 0; j < 4; ++j)
                    share[j] = (float) (S > 1e-30 ? act[j] / S : act[j]);
                double initial = 0.0, now = 0.0;
                for (int j = 0; j < 4; ++j)
                {
                    initial += r[j] * N0[j];
                    now += r[j] * N[j];
                }
                ratio = initial > 0.0 ? now / initial : 1.0;
            }

            for (int j = 0; j < 4; ++j)
                smoothShare[j] += (share[j] - smoothShare[j]) * 0.0015f;

            // Emissions.
            const float u = draw();
            const float birthRate = (float) (activity * 3.7e10 * std::min (50.0, ratio)) * 4.054054e-10f;
            if (invF * birthRate > u)
            {
                for (auto& e : pings)
                {
                    if (e.inUse)
                        continue;
                    const float pick = draw();
                    int j = 3;
                    float running = 0.0f;
                    for (int t = 0; t < 4; ++t)
                    {
                        running += smoothShare[t];
                        if (pick <= running)
                        {
                            j = t;
                            break;
                        }
                    }
                    e.inUse = true;
                    e.phase = 0.0f;
                    const float frequency = std::min (2.0f * (float) (j + 1) * s / smoothedPeriod, 0.45f * s);
                    e.increment = frequency * 6.2831855f / s;
                    e.amplitude = (draw() + 0.5f) * emissionLevel;
                    e.decay = expf (-1.0f / ((draw() * 0.025f + 0.01f) * s));
                    const float angle = draw() * 1.5707962513f;
                    e.left = cosf (angle);
                    e.right = sinf (angle);
                    break;
                }
            }
            float sparkLeft = 0.0f, sparkRight = 0.0f;
            for (auto& e : pings)
            {
                if (! e.inUse)
                    continue;
                const float v = sinf (e.phase) * e.amplitude;
                e.phase += e.increment;
                if (e.phase > 6.2831855f)
                    e.phase -= 6.2831855f;
                e.amplitude *= e.decay;
                if (e.amplitude < 0.0001f)
                    e.inUse = false;
                sparkLeft += e.left * v;
                sparkRight += e.right * v;
            }

            const float pole = expf ((glow + 0.6f) * toneFrequency * -6.2831855f / s);
            LoopSetting settings[4];
            for (int kk = 0; kk < 4; ++kk)
            {
                const float fb = cappedLoopFeedback (kk, loopFeedback * 0.999f, smoothedPeriod, retuning, h > 0.97f);
                settings[kk] = loopSetting (kk, fb, pole, smoothedPeriod);
                settings[kk].fb = fb;
            }
            firstFrame = false;

            for (int c = 0; c < C; ++c)
            {
                const float x = dry[c];
                float sum = 0.0f;
                for (int kk = 0; kk < 4; ++kk)
                    sum += loop (c, kk, x, pole, settings[kk], smoothShare[kk]);

                const float r = fabsf (sum);
                const float b = r > resonatorEnv[c] ? resAttack : resRelease;
                resonatorEnv[c] = (1.0f - b) * r + b * resonatorEnv[c];
                float y = sum / (resonatorEnv[c] + 0.0001f) * sustain * trims[m];
                y = std::min (1.5f, std::max (-1.5f, y));
                const float shaped = tanhf (y * 2.4f) * (blends[m] * 0.9f) + (1.0f - blends[m]) * y;
                tone[c] += (shaped - tone[c]) * toneGain;
                const float glowVoice = shifters[c].process (tone[c]) * emissionLevel * glow * glow;
                float g = powf (std::max (0.0001f, inputEnv) / 0.12f, -(intensity * 0.6f));
                g = std::min (8.0f, std::max (0.3f, g));
                const float spark = c == 0 ? sparkLeft : sparkRight;
                const float pre = tone[c] * intensity * 1.1f + g * x * 0.7f + glowVoice * intensity + (0.5f * glow * glow * sustain) * spark;
                io[c][i] = tanhf (pre) * mix + (1.0f - mix) * x;
            }
        }
    }
};
