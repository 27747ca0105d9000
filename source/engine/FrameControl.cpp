#include "FrameControl.h"

#include "ChainWeighting.h"
#include "EngineConstants.h"
#include "HarmonicCoefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Input envelope: peak follower with these attack and release times.
    constexpr float inputAttackSeconds = 0.003f;
    constexpr float inputReleaseSeconds = 0.15f;

    // Ramp times of the knob smoothers.
    constexpr double mixRampSeconds = 0.03;
    constexpr double intensityRampSeconds = 0.03;
    constexpr double glowRampSeconds = 0.05;
    constexpr double isotopeRampSeconds = 0.08;

    // The damping pole sits at (glow + dampingGlowOffset) times the tone frequency.
    constexpr float dampingGlowOffset = 0.6f;

    // The compressor on the dry signal: gain (level / reference)^-(intensity x depth),
    // between minimum and maximum, on a level of at least floor.
    constexpr float compressorFloor = 0.0001f;
    constexpr float compressorReference = 0.12f;
    constexpr float compressorDepth = 0.6f;
    constexpr float compressorMinimumGain = 0.3f;
    constexpr float compressorMaximumGain = 8.0f;

    // A new smoother target within an absolute tolerance of the smallest
    // normal float, or a relative one of the float epsilon, of the present
    // target changes nothing (the framework's own rule in its newer versions;
    // the one installed here only ignores exactly equal targets).
    void retarget (juce::SmoothedValue<float>& smoother, float value)
    {
        const float target = smoother.getTargetValue();
        const float diff = std::abs (value - target);

        if (diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (value), std::abs (target)))
            return;

        smoother.setTargetValue (value);
    }
}

void FrameControl::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    tracker.lower.singleReadings = weakRuns;
    tracker.prepare (sampleRate);
    onsetDecision.reset();
    steadyPeriods.restart();
    readingRun.restart();
    steadyBelowRange = false;

    locked = false;
    onsetCountdown = 0;
    sustainEnvelope = 0.0f;
    inputEnvelope = 0.0f;

    const float s = (float) sampleRate;
    targetPeriod = smoothedPeriod = s * startPeriodSeconds;

    inputAttack = std::exp (-1.0f / (s * inputAttackSeconds));
    inputRelease = std::exp (-1.0f / (s * inputReleaseSeconds));

    // floor (T * rate) steps each; any ramp in progress ends at its target.
    mix.reset (sampleRate, mixRampSeconds);
    intensity.reset (sampleRate, intensityRampSeconds);
    glow.reset (sampleRate, glowRampSeconds);
    isotope.reset (sampleRate, isotopeRampSeconds);

    firstBlock = true;
    poleValid = false;
    // The frame counter carries over.
}

void FrameControl::setTargets (float mixValue, float intensityValue, float glowValue, float isotopeValue)
{
    if (firstBlock)
    {
        mix.setCurrentAndTargetValue (mixValue);
        intensity.setCurrentAndTargetValue (intensityValue);
        glow.setCurrentAndTargetValue (glowValue);
        isotope.setCurrentAndTargetValue (isotopeValue);
        firstBlock = false;
        return;
    }

    retarget (mix, mixValue);
    retarget (intensity, intensityValue);
    retarget (glow, glowValue);
    retarget (isotope, isotopeValue);
}

bool FrameControl::acceptDetection (float period, float confidence, float level)
{
    return acceptDetection (period, confidence, level, DetectionKind {});
}

bool FrameControl::acceptDetection (float period, float confidence, float level, DetectionKind kind)
{
    const float s = (float) sampleRate;
    onsetDecision.observeLevel (level);

    // A period longer than the resonator rings hold would not fit them.
    const bool fits = level > minimumLevel && period > shortestPeriod && period <= s * longestPeriodSeconds;
    bool inRun = false;
    if (weakRuns && ! kind.repeated)
        inRun = readingRun.add (period, ReadingRun::counts (period, confidence, s, fits));
    const bool confident = confidence > minimumConfidence && ! kind.single;
    if (! (fits && (confident || inRun)))
        return false;

    if (kind.falling && ! (onsetDecision.fallingConfirms && ! kind.repeated && onsetDecision.awaitsConfirmation (period)))
    {
        if (steadyPeriods.size() >= steadyDetectionsForFall)
            targetPeriod = steadyPeriods.median (steadyDetectionsAfterFall);
        return false;
    }

    const auto decision = onsetDecision.decide (locked, targetPeriod, period, kind.repeated, confidence);
    if (decision == OnsetDecision::Step::keep)
        return false;

    bool onset = false;

    if (decision == OnsetDecision::Step::onset || decision == OnsetDecision::Step::retune)
    {
        // Retune at once and clear the loops with a low feedback for a
        // moment. A new note also locks and restarts the held level (the
        // caller restarts the chain clock); the same attack's note read again
        // leaves the note, its held level and the chain clock going on.
        smoothedPeriod = period;
        onsetCountdown = (int) (s * retuneSeconds);
        steadyPeriods.restart();
        if (decision == OnsetDecision::Step::onset)
        {
            locked = true;
            onset = true;
            sustainEnvelope = inputEnvelope;
        }
    }
    else if (std::abs (period / targetPeriod - 1.0f) > OnsetDecision::newNoteDistance)
    {
        // The note has moved by an octave (OnsetDecision): a new list.
        steadyPeriods.restart();
    }

    if (! kind.repeated)
    {
        steadyPeriods.add (period);
        steadyBelowRange = kind.belowRange;
    }

    targetPeriod = kind.belowRange && steadyPeriods.size() > 0 ? steadyPeriods.median (steadyDetectionsBelowRange) : period;
    return onset;
}

FrameControl::Values FrameControl::step (const float* dry, int numChannels, const BlockSettings& block)
{
    Values v;
    v.mix = mix.getNextValue();
    v.intensity = intensity.getNextValue();
    v.glow = glow.getNextValue();
    v.isotope = isotope.getNextValue();

    const float mono = numChannels == 2 ? (dry[1] + dry[0]) * 0.5f : dry[0];
    if (tracker.push (mono))
    {
        v.onset = acceptDetection (tracker.period, tracker.confidence, tracker.level,
                                   { tracker.falling, tracker.repeated, tracker.belowRange, tracker.single });
        // What the lower search must not turn into a multiple from now on.
        tracker.lower.setHeldNote (locked && ! steadyBelowRange ? targetPeriod : 0.0f);
        // What an analysis that finds nothing may cancel to look for a new note.
        tracker.holdNote (locked ? targetPeriod : 0.0f);
    }

    smoothedPeriod += (targetPeriod - smoothedPeriod) * periodGlide;

    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, std::abs (dry[c]));

    const float a = peak > inputEnvelope ? inputAttack : inputRelease;
    inputEnvelope = (1.0f - a) * peak + a * inputEnvelope;
    // Nothing is held before the first note.
    sustainEnvelope = locked ? std::max (inputEnvelope, block.sustainCoefficient * sustainEnvelope) : 0.0f;

    // The retune window lasts countdown - 1 frames, starting with the onset (or retune) frame.
    v.loopFeedback = block.feedback;
    if (onsetCountdown > 0)
    {
        --onsetCountdown;
        if (onsetCountdown > 0)
        {
            v.loopFeedback = retuneFeedback;
            v.retuning = true;
        }
    }

    v.evaluateChain = frameCounter++ % ChainWeighting::populationInterval == 0;
    v.dampPole = updateDampPole (v.glow, block.toneFrequency);

    const float level = std::max (compressorFloor, inputEnvelope) / compressorReference;
    v.compressorGain = std::min (std::max (std::pow (level, -(v.intensity * compressorDepth)),
                                           compressorMinimumGain), compressorMaximumGain);
    return v;
}

float FrameControl::updateDampPole (float glowValue, float toneFrequency)
{
    const float exponent = (glowValue + dampingGlowOffset) * toneFrequency * -engine::twoPi / (float) sampleRate;
    if (! (poleValid && HarmonicCoefficients::bitsOf (exponent) == poleExponentBits))
    {
        dampPole = std::exp (exponent);
        poleExponentBits = HarmonicCoefficients::bitsOf (exponent);
        poleValid = true;
    }
    return dampPole;
}
