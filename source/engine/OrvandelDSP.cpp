#include "OrvandelDSP.h"

#include "DecayChainEvaluation.h"
#include "OctaveShifterPair.h"
#include "ResonatorQuadRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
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

//==============================================================================
void OrvandelDSP::prepare (double newSampleRate, int /*maximumBlockSize: blocks of any length are fine*/)
{
    sampleRate = newSampleRate;
    tracker.prepare (sampleRate);
    onsetDecision.reset();

    for (auto& channel : resonators)
        for (auto& ring : channel)
            ring.prepare (sampleRate);

    for (int c = 0; c < maxChannels; ++c)
        for (int k = 0; k < numHarmonics; ++k)
            dampState[c][k] = dcState[c][k] = 0.0f;

    for (auto& shifter : shifters)
        shifter.prepare (sampleRate);

    locked = false;
    onsetCountdown = 0;
    for (int c = 0; c < maxChannels; ++c)
        resonatorEnvelope[c] = toneState[c] = 0.0f;
    sustainEnvelope = 0.0f;
    inputEnvelope = 0.0f;

    // Until the first note is found the resonators sit at a 4 ms period (250 Hz).
    const float s = (float) sampleRate;
    targetPeriod = smoothedPeriod = s * 0.004f;

    inputEnvAttack = std::exp (-1.0f / (s * 0.003f));
    resonatorEnvAttack = std::exp (-1.0f / (s * 0.005f));
    resonatorEnvRelease = std::exp (-1.0f / (s * 0.25f));
    inputEnvRelease = std::exp (-1.0f / (s * 0.15f));

    // floor (T * rate) steps each; any ramp in progress ends at its target.
    mixSmoother.reset (sampleRate, 0.03);
    intensitySmoother.reset (sampleRate, 0.03);
    glowSmoother.reset (sampleRate, 0.05);
    isotopeSmoother.reset (sampleRate, 0.08);

    firstBlock = true;
    harmonics.invalidate();
    poleValid = false;

    // The chain rates, the onset clock, the populations, the noise generator,
    // the emissions, the frame counter and the parameter slots carry over.
}

void OrvandelDSP::setParameter (int slot, float value)
{
    // A non-finite value would reach the chain shares through the smoothers
    // and poison them for good (prepare does not reset them): keep the slot.
    if ((unsigned int) slot < (unsigned int) numSlots && std::isfinite (value))
        parameterSlots[slot] = value;
}

//==============================================================================
void OrvandelDSP::updateBlockControls()
{
    // Lever: nearest integer with ties to even (the default rounding mode), clamped.
    const double rounded = std::nearbyint ((double) parameterSlots[5]);
    const int m = rounded > 2.0 ? 2 : (rounded >= 0.0 ? (int) rounded : 0);
    const ModeVoicing& row = ModeVoicingTable::rows[m];
    block.lever = m;

    block.toneFrequency = 1000.0f / row.toneConstant;
    const float emissionBase = std::exp (row.toneConstant * -3.0f);

    const float s = (float) sampleRate;
    const float cutoff = std::min (s * 0.45f, block.toneFrequency * 1.5f);
    const float toneCoefficient = std::exp (cutoff * -6.2831855f / s);

    const float h = parameterSlots[1];
    const float p = std::pow (150.0f, h);
    double baseHalfLife;

    if (h > 0.97f)
    {
        // The held level never decays; the chain runs at its slowest.
        baseHalfLife = 15.0;
        block.sustainCoefficient = 1.0f;
    }
    else
    {
        const float T = p * 0.1f;
        block.sustainCoefficient = std::exp (-0.693147f / (s * T));
        baseHalfLife = (double) T;
    }

    chainRates.update (m, baseHalfLife);

    const float cube = std::pow (h, 3.0f);

    if (firstBlock)
    {
        mixSmoother.setCurrentAndTargetValue (parameterSlots[4]);
        intensitySmoother.setCurrentAndTargetValue (parameterSlots[3]);
        glowSmoother.setCurrentAndTargetValue (parameterSlots[2]);
        isotopeSmoother.setCurrentAndTargetValue (parameterSlots[0]);
        firstBlock = false;
    }
    else
    {
        retarget (mixSmoother, parameterSlots[4]);
        retarget (intensitySmoother, parameterSlots[3]);
        retarget (glowSmoother, parameterSlots[2]);
        retarget (isotopeSmoother, parameterSlots[0]);
    }

    activity = std::pow (1000.0, (double) parameterSlots[3]) * 0.01;

    block.invSampleRate = 1.0 / sampleRate;
    block.invSampleRateFloat = (float) block.invSampleRate;
    block.emissionLevel = emissionBase * 1.2f;
    block.toneGain = 1.0f - toneCoefficient;
    block.blockFeedback = cube * (1.0f - row.feedbackFloor) + row.feedbackFloor;
}

//==============================================================================
void OrvandelDSP::acceptDetection (float period, float confidence, float level)
{
    const float s = (float) sampleRate;
    onsetDecision.observeLevel (level);

    // A period longer than 40 ms would not fit the resonator rings.
    if (! (confidence > 0.75f && level > 0.003f && period > 40.0f && period <= s * 0.04f))
        return;

    const auto step = onsetDecision.decide (locked, targetPeriod, period);
    if (step == OnsetDecision::Step::keep)
        return;

    if (step == OnsetDecision::Step::onset)
    {
        // A new note: retune at once, clear the loops with a low feedback for
        // 50 ms, restart the chain clock and the held level.
        locked = true;
        onsetTime = 0.0;
        smoothedPeriod = period;
        onsetCountdown = (int) (s * 0.05f);
        sustainEnvelope = inputEnvelope;
    }

    targetPeriod = period;
}

float OrvandelDSP::drawUniform()
{
    std::uint32_t r = noiseState;
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    noiseState = r;
    return (float) (r >> 8) * 5.9604645e-8f;
}

void OrvandelDSP::updatePopulations (float isotopeValue)
{
    const double d = (double) (isotopeValue - 0.35f) * 4.6;
    const double position = d < 0.0 ? 0.0 : std::min (3.0, d);

    const double* rate = chainRates.memberRate;
    double amount[numMembers];
    evaluateDecayChain (rate, position, onsetTime, amount);

    // The total activity at the onset depends only on the rates and the start
    // position, which rarely change: evaluated again only when they do.
    if (! (initialActivityValid && std::memcmp (&position, &initialActivityPosition, sizeof position) == 0
           && std::memcmp (rate, initialActivityRates, sizeof initialActivityRates) == 0))
    {
        double initialAmount[numMembers];
        evaluateDecayChain (rate, position, 0.0, initialAmount);
        initialActivity = rate[0] * initialAmount[0] + rate[1] * initialAmount[1]
                        + rate[2] * initialAmount[2] + rate[3] * initialAmount[3];
        initialActivityPosition = position;
        std::memcpy (initialActivityRates, rate, sizeof initialActivityRates);
        initialActivityValid = true;
    }

    // A stable end member (rate 0) is weighted with the first member's rate.
    double share[numMembers];
    for (int j = 0; j < numMembers; ++j)
    {
        const double weightingRate = rate[j] > 0.0 ? rate[j] : (rate[0] > 0.0 ? rate[0] : 1.0);
        share[j] = weightingRate * amount[j];
    }

    const double total = share[0] + share[1] + share[2] + share[3];
    if (total > 1e-30)
        for (double& a : share)
            a /= total;

    for (int j = 0; j < numMembers; ++j)
        memberShare[j] = (float) share[j];

    const double initial = initialActivity;
    const double current = rate[0] * amount[0] + rate[1] * amount[1]
                         + rate[2] * amount[2] + rate[3] * amount[3];
    activityRatio = initial > 0.0 ? current / initial : 1.0;
}

void OrvandelDSP::renderEmissions (float& sparkLeft, float& sparkRight)
{
    const float u = drawUniform();
    const float birthRate = (float) (activity * 3.7e10 * std::min (50.0, activityRatio)) * 4.054054e-10f;

    if (block.invSampleRateFloat * birthRate > u)
    {
        Emission* slot = nullptr;
        for (auto& e : emissions)
        {
            if (! e.inUse)
            {
                slot = &e;
                break;
            }
        }

        // With all slots sounding the birth is dropped (one draw spent).
        if (slot != nullptr)
        {
            const float s = (float) sampleRate;

            // One of the even harmonics 2, 4, 6, 8, chosen with the chain weights.
            const float pick = drawUniform();
            int j = 3;
            float running = 0.0f;
            for (int m = 0; m < numMembers; ++m)
            {
                running += smoothedShare[m];
                if (pick <= running)
                {
                    j = m;
                    break;
                }
            }

            slot->inUse = true;
            slot->phase = 0.0f;
            const float frequency = std::min ((float) (2 * (j + 1)) * s / smoothedPeriod, 0.45f * s);
            slot->phaseIncrement = frequency * 6.2831855f / s;
            slot->amplitude = (drawUniform() + 0.5f) * block.emissionLevel;
            slot->decay = std::exp (-1.0f / ((drawUniform() * 0.025f + 0.01f) * s));
            const float angle = drawUniform() * 1.5707962513f;
            slot->gainLeft = std::cos (angle);
            slot->gainRight = std::sin (angle);
        }
    }

    sparkLeft = 0.0f;
    sparkRight = 0.0f;

    for (auto& e : emissions)
    {
        if (! e.inUse)
            continue;

        const float v = std::sin (e.phase) * e.amplitude;
        e.phase += e.phaseIncrement;
        if (e.phase > 6.2831855f)
            e.phase -= 6.2831855f;

        e.amplitude *= e.decay;
        if (e.amplitude < 0.0001f)
            e.inUse = false;

        sparkLeft += e.gainLeft * v;
        sparkRight += e.gainRight * v;
    }
}

inline float OrvandelDSP::readResonatorBank (int c, float dry, const float* feedbackOverGain, float* loopInput)
{
    const float excitation = dry * 0.004f;

#if ORVANDEL_RESONATOR_QUAD_SSE2
    // The four loops side by side, one per lane, each with its own scalar
    // arithmetic; only the weighted sum is added up in harmonic order.
    const __m128 v = readCubicFour (resonators[c], _mm_loadu_ps (harmonics.delay));

    __m128 damp = _mm_loadu_ps (dampState[c]);
    __m128 dc = _mm_loadu_ps (dcState[c]);
    damp = _mm_add_ps (damp, _mm_mul_ps (_mm_sub_ps (v, damp), _mm_set1_ps (harmonics.dampStep)));
    dc = _mm_add_ps (dc, _mm_mul_ps (_mm_sub_ps (damp, dc), _mm_loadu_ps (harmonics.highPassStep)));
    _mm_storeu_ps (dampState[c], damp);
    _mm_storeu_ps (dcState[c], dc);

    const __m128 hp = _mm_sub_ps (damp, dc);
    _mm_storeu_ps (loopInput, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (feedbackOverGain), hp), _mm_set1_ps (excitation)));

    alignas (16) float weighted[numHarmonics];
    _mm_store_ps (weighted, _mm_mul_ps (v, _mm_loadu_ps (smoothedShare)));

    float sum = 0.0f;
    for (const float term : weighted)
        sum += term;
    return sum;
#else
    float sum = 0.0f;

    for (int k = 0; k < numHarmonics; ++k)
    {
        const float v = resonators[c][k].readCubic (harmonics.delay[k]);

        float& damp = dampState[c][k];
        float& dc = dcState[c][k];
        damp += (v - damp) * harmonics.dampStep;
        dc += (damp - dc) * harmonics.highPassStep[k];
        const float hp = damp - dc;

        loopInput[k] = feedbackOverGain[k] * hp + excitation;
        sum += v * smoothedShare[k];
    }

    return sum;
#endif
}

//==============================================================================
void OrvandelDSP::process (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = std::min (buffer.getNumChannels(), (int) maxChannels);
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Before the first prepare the rings are empty: nothing to run yet (the
    // processor always prepares first; this only keeps a stray call harmless).
    if (resonators[0][0].size == 0)
        return;

    updateBlockControls();

    float* channels[maxChannels] = { buffer.getWritePointer (0), nullptr };
    if (numChannels == 2)
    {
        channels[1] = buffer.getWritePointer (1);
        processFrames<2> (channels, numSamples);
    }
    else
    {
        processFrames<1> (channels, numSamples);
    }
}

template <int numChannels>
void OrvandelDSP::processFrames (float* const* channels, int numSamples)
{
    const float s = (float) sampleRate;
    const ModeVoicing& row = ModeVoicingTable::rows[block.lever];
    const float wetTrim = row.wetTrim;
    const float shapedGain = row.saturationBlend * 0.9f;
    const float linearGain = 1.0f - row.saturationBlend;

    FrameValues frame;

    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite sample would stick in the envelopes and the resonator
        // loops for good: it enters as 0, and its output is computed from 0.
        float dry[maxChannels] = {};
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            dry[c] = std::isfinite (x) ? x : 0.0f;
        }

        frame.mix = mixSmoother.getNextValue();
        frame.intensity = intensitySmoother.getNextValue();
        frame.glow = glowSmoother.getNextValue();
        frame.isotope = isotopeSmoother.getNextValue();
        const float mixS = frame.mix, intensityS = frame.intensity, glowS = frame.glow;

        const float mono = numChannels == 2 ? (dry[1] + dry[0]) * 0.5f : dry[0];
        if (tracker.push (mono))
            acceptDetection (tracker.period, tracker.confidence, tracker.level);

        smoothedPeriod += (targetPeriod - smoothedPeriod) * 0.002f;

        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            peak = std::max (peak, std::abs (dry[c]));

        const float a = peak > inputEnvelope ? inputEnvAttack : inputEnvRelease;
        inputEnvelope = (1.0f - a) * peak + a * inputEnvelope;
        sustainEnvelope = std::max (inputEnvelope, block.sustainCoefficient * sustainEnvelope);

        // The retune window lasts countdown - 1 frames, starting with the onset frame.
        float loopFeedback = block.blockFeedback;
        if (onsetCountdown > 0)
        {
            --onsetCountdown;
            if (onsetCountdown > 0)
                loopFeedback = 0.85f;
        }
        frame.loopFeedback = loopFeedback;

        const std::uint32_t frameIndex = sampleCounter++;
        onsetTime += block.invSampleRate;

        if (frameIndex % 32 == 0)
            updatePopulations (frame.isotope);

        for (int j = 0; j < numMembers; ++j)
            smoothedShare[j] += (memberShare[j] - smoothedShare[j]) * 0.0015f;

        renderEmissions (frame.sparkLeft, frame.sparkRight);

        // The damping pole sits at (glow + 0.6) times the lever's tone
        // frequency; while glow holds, its exponent and so the pole repeat.
        const float poleExponent = (glowS + 0.6f) * block.toneFrequency * -6.2831855f / s;
        if (! (poleValid && HarmonicCoefficients::bitsOf (poleExponent) == poleExponentBits))
        {
            dampPole = std::exp (poleExponent);
            poleExponentBits = HarmonicCoefficients::bitsOf (poleExponent);
            poleValid = true;
        }
        frame.dampPole = dampPole;

        const float fb = loopFeedback * 0.999f;
        harmonics.update (smoothedPeriod, dampPole, fb);
        const float* feedbackOverGain = harmonics.feedbackOverGain;

        // The compressor gain and the emission scale are the same for both channels.
        const float g = std::min (std::max (std::pow (std::max (0.0001f, inputEnvelope) / 0.12f, -(intensityS * 0.6f)), 0.3f), 8.0f);
        frame.compressorGain = g;
        const float sparkScale = 0.5f * glowS * glowS * sustainEnvelope;

        // The channels' work is done stage by stage across both channels: the
        // tanh calls of a stage are independent of each other, and issuing them
        // together lets the processor overlap them. Each channel's arithmetic
        // is unchanged.
        float sum[maxChannels], y[maxChannels];
        float loopInput[maxChannels][numHarmonics];

        for (int c = 0; c < numChannels; ++c)
        {
            sum[c] = readResonatorBank (c, dry[c], feedbackOverGain, loopInput[c]);

            const float r = std::abs (sum[c]);
            const float b = r > resonatorEnvelope[c] ? resonatorEnvAttack : resonatorEnvRelease;
            resonatorEnvelope[c] = (1.0f - b) * r + b * resonatorEnvelope[c];

            const float normalised = sum[c] / (resonatorEnvelope[c] + 0.0001f) * sustainEnvelope * wetTrim;
            y[c] = std::min (std::max (normalised, -1.5f), 1.5f);
        }

        float loopOutput[maxChannels][numHarmonics], saturated[maxChannels];
        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < numHarmonics; ++k)
                loopOutput[c][k] = std::tanh (loopInput[c][k]);
        for (int c = 0; c < numChannels; ++c)
            saturated[c] = std::tanh (y[c] * 2.4f);

        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < numHarmonics; ++k)
                resonators[c][k].write (loopOutput[c][k]);

        for (int c = 0; c < numChannels; ++c)
        {
            const float shaped = saturated[c] * shapedGain + linearGain * y[c];
            toneState[c] += (shaped - toneState[c]) * block.toneGain;
        }

        float shifted[maxChannels];
        if (numChannels == 2)
            processShifterPair (shifters[0], shifters[1], toneState[0], toneState[1], shifted[0], shifted[1]);
        else
            shifted[0] = shifters[0].process (toneState[0]);

        float pre[maxChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            const float glow = shifted[c] * block.emissionLevel * glowS * glowS;
            const float spark = c == 0 ? frame.sparkLeft : frame.sparkRight;

            pre[c] = toneState[c] * intensityS * 1.1f + g * dry[c] * 0.7f + glow * intensityS + sparkScale * spark;
        }

        float wet[maxChannels];
        for (int c = 0; c < numChannels; ++c)
            wet[c] = std::tanh (pre[c]);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = wet[c] * mixS + (1.0f - mixS) * dry[c];
    }

    lastFrame = frame;
}
