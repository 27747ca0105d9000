#include "OrvandelDSP.h"

#include "EngineConstants.h"
#include "FastTanh.h"
#include "IsotopeTable.h"
#include "OctaveShifterPair.h"
#include "ResonatorQuadRead.h"

#include <algorithm>
#include <cmath>

static_assert (ModeVoicingTable::numRows == IsotopeTable::numChains, "one decay chain per lever position");
static_assert (ChainWeighting::numMembers == OrvandelDSP::numHarmonics, "one chain member weights each harmonic");
static_assert (EmissionPool::numHarmonics == OrvandelDSP::numHarmonics, "emissions pick among the weighted harmonics");

namespace
{
    // The wet level follower.
    constexpr float wetAttackSeconds = 0.005f;
    constexpr float wetReleaseSeconds = 0.25f;
    // Added to the wet level before the wet signal is divided by it.
    constexpr float wetLevelFloor = 0.0001f;
    // The normalised wet signal is clipped to +-wetClip before saturation.
    constexpr float wetClip = 1.5f;
    constexpr float saturationDrive = 2.4f;
    constexpr float saturationTrim = 0.9f;

    // The dry input excites every loop at this gain.
    constexpr float excitationGain = 0.004f;
    // The loop feedback is kept just below the block's value.
    constexpr float feedbackMargin = 0.999f;

    // The tone filter's cut-off: the lever's tone frequency times this, at
    // most the given fraction of the sample rate.
    constexpr float toneCutoffRatio = 1.5f;
    constexpr float highestToneFraction = 0.45f;
    // The tone constant k gives a tone frequency of toneFrequencyScale / k Hz
    // and an emission level of exp(-k x emissionLevelSlope) x emissionLevelGain.
    constexpr float toneFrequencyScale = 1000.0f;
    constexpr float emissionLevelSlope = -3.0f;
    constexpr float emissionLevelGain = 1.2f;

    // The emissions' activity: intensityActivityBase^intensity x intensityActivityScale.
    constexpr double intensityActivityBase = 1000.0;
    constexpr double intensityActivityScale = 0.01;

    // Output levels of the tone signal, the compressed dry signal and the
    // emissions (times glow squared and the held level).
    constexpr float toneOutputGain = 1.1f;
    constexpr float dryOutputGain = 0.7f;
    constexpr float emissionOutputGain = 0.5f;

    // The lever: nearest integer with ties to even (the default rounding mode), clamped.
    int modeIndex (float value)
    {
        const double rounded = std::nearbyint ((double) value);
        return rounded > (double) (ModeVoicingTable::numRows - 1) ? ModeVoicingTable::numRows - 1
                                                                  : (rounded >= 0.0 ? (int) rounded : 0);
    }
}

//==============================================================================
void OrvandelDSP::prepare (double newSampleRate, int /*maximumBlockSize: blocks of any length are fine*/)
{
    sampleRate = newSampleRate;
    frameControl.prepare (sampleRate);

    for (auto& state : channels)
    {
        for (auto& ring : state.rings)
            ring.prepare (sampleRate);
        for (int k = 0; k < numHarmonics; ++k)
            state.damp[k] = state.dc[k] = 0.0f;
        state.wetEnvelope = state.tone = 0.0f;
        state.shifter.prepare (sampleRate);
    }

    const float s = (float) sampleRate;
    wetAttack = std::exp (-1.0f / (s * wetAttackSeconds));
    wetRelease = std::exp (-1.0f / (s * wetReleaseSeconds));

    harmonics.prepare (sampleRate);
    heldNote.clear();

    // The chain rates, the onset clock, the weights, the noise generator,
    // the emissions, the frame counter and the parameter slots carry over.
}

void OrvandelDSP::setParameter (int slot, float value)
{
    // A non-finite value would reach the chain weights through the smoothers
    // and poison them for good (prepare does not reset them): keep the slot.
    if ((unsigned int) slot < (unsigned int) numOrvandelSlots && std::isfinite (value))
        parameterSlots[slot] = value;
}

//==============================================================================
void OrvandelDSP::updateBlockControls()
{
    const int m = modeIndex (parameter (OrvandelSlot::mode));
    const ModeVoicing& row = ModeVoicingTable::rows[m];
    block.mode = m;

    block.frame.toneFrequency = toneFrequencyScale / row.toneConstant;
    const float emissionBase = std::exp (row.toneConstant * emissionLevelSlope);

    const float s = (float) sampleRate;
    const float cutoff = std::min (s * highestToneFraction, block.frame.toneFrequency * toneCutoffRatio);
    const float toneCoefficient = std::exp (cutoff * -engine::twoPi / s);

    const float h = parameter (OrvandelSlot::halflife);
    double baseHalfLife;

    if (engine::isEndlessHalfLife (h))
    {
        // The held level never decays; the chain runs at its slowest.
        baseHalfLife = engine::slowestHalfLifeSeconds;
        block.frame.sustainCoefficient = 1.0f;
    }
    else
    {
        const float T = engine::halfLifeSeconds (h);
        block.frame.sustainCoefficient = std::exp (-engine::heldLevelLn2 / (s * T));
        baseHalfLife = (double) T;
    }

    block.lossReferencePeriod = HarmonicCoefficients::lossReferencePeriod (sampleRate, engine::isEndlessHalfLife (h));
    chainWeighting.setChain (m, baseHalfLife);
    frameControl.setTargets (parameter (OrvandelSlot::mix), parameter (OrvandelSlot::intensity),
                             parameter (OrvandelSlot::glow), parameter (OrvandelSlot::isotope));

    block.activity = std::pow (intensityActivityBase, (double) parameter (OrvandelSlot::intensity)) * intensityActivityScale;
    block.invSampleRate = 1.0 / sampleRate;
    block.invSampleRateFloat = (float) block.invSampleRate;
    block.emissionLevel = emissionBase * emissionLevelGain;
    block.toneGain = 1.0f - toneCoefficient;

    // The loop feedback rises with the cube of the HALF-LIFE knob from the lever's floor to 1.
    const float cube = std::pow (h, 3.0f);
    block.frame.feedback = cube * (1.0f - row.feedbackFloor) + row.feedbackFloor;
}

//==============================================================================
inline float OrvandelDSP::readResonatorBank (ChannelState& state, float dry, float* loopInput)
{
    const float excitation = dry * excitationGain;
    const float* feedbackOverGain = harmonics.feedbackOverGain;
    const float* weights = chainWeighting.weights();

#if ORVANDEL_RESONATOR_QUAD_SSE2
    // The four loops side by side, one per lane, each with its own scalar
    // arithmetic; only the weighted sum is added up in harmonic order.
    const __m128 v = readCubicFour (state.rings, _mm_loadu_ps (harmonics.delay));

    __m128 damp = _mm_loadu_ps (state.damp);
    __m128 dc = _mm_loadu_ps (state.dc);
    damp = _mm_add_ps (damp, _mm_mul_ps (_mm_sub_ps (v, damp), _mm_set1_ps (harmonics.dampStep)));
    dc = _mm_add_ps (dc, _mm_mul_ps (_mm_sub_ps (damp, dc), _mm_loadu_ps (harmonics.highPassStep)));
    _mm_storeu_ps (state.damp, damp);
    _mm_storeu_ps (state.dc, dc);

    const __m128 hp = _mm_sub_ps (damp, dc);
    _mm_storeu_ps (loopInput, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (feedbackOverGain), hp), _mm_set1_ps (excitation)));

    alignas (16) float weighted[numHarmonics];
    _mm_store_ps (weighted, _mm_mul_ps (v, _mm_loadu_ps (weights)));

    float sum = 0.0f;
    for (const float term : weighted)
        sum += term;
    return sum;
#else
    float sum = 0.0f;

    for (int k = 0; k < numHarmonics; ++k)
    {
        const float v = state.rings[k].readCubic (harmonics.delay[k]);

        state.damp[k] += (v - state.damp[k]) * harmonics.dampStep;
        state.dc[k] += (state.damp[k] - state.dc[k]) * harmonics.highPassStep[k];
        const float hp = state.damp[k] - state.dc[k];

        loopInput[k] = feedbackOverGain[k] * hp + excitation;
        sum += v * weights[k];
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
    if (channels[0].rings[0].size == 0)
        return;

    updateBlockControls();

    float* audio[maxChannels] = { buffer.getWritePointer (0), nullptr };
    if (numChannels == 2)
    {
        audio[1] = buffer.getWritePointer (1);
        processFrames<2> (audio, numSamples);
    }
    else
    {
        processFrames<1> (audio, numSamples);
    }

    // For the editor: the note the resonators are tuned to, and how far along
    // its decay the chain's clock is.
    const double clock = chainWeighting.onsetClock();
    heldNote.publish (frameControl.isLocked() ? (float) (frameControl.targetPeriodOfResonators() / sampleRate) : 0.0f,
                      clock, clock / chainWeighting.chainRates().baseHalfLife);
}

template <int numChannels>
void OrvandelDSP::processFrames (float* const* audio, int numSamples)
{
    FrameValues frame;

    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const int count = std::min ((int) chunkFrames, numSamples - start);
        runResonators<numChannels> (audio, start, count, frame);
        renderOutput<numChannels> (audio, start, count);
    }

    frameValues = frame;
}

template <int numChannels>
void OrvandelDSP::runResonators (const float* const* audio, int start, int count, FrameValues& frame)
{
    const float s = (float) sampleRate;
    const ModeVoicing& row = ModeVoicingTable::rows[block.mode];

    for (int j = 0; j < count; ++j)
    {
        // A non-finite sample would stick in the envelopes and the resonator
        // loops for good: it enters as 0, and its output is computed from 0.
        float dry[maxChannels] = {};
        for (int c = 0; c < numChannels; ++c)
        {
            const float sample = audio[c][start + j];
            dry[c] = std::isfinite (sample) ? sample : 0.0f;
            pending.dry[c][j] = dry[c];
        }

        static_cast<FrameControl::Values&> (frame) = frameControl.step (dry, numChannels, block.frame);
        chainWeighting.step (frame.onset, block.invSampleRate, frame.evaluateChain, frame.isotope);

        EmissionPool::Conditions births;
        births.sampleRate = s;
        births.invSampleRate = block.invSampleRateFloat;
        births.activity = block.activity;
        births.activityRatio = chainWeighting.activityRatio();
        births.harmonicWeights = chainWeighting.weights();
        births.period = frameControl.period();
        births.level = block.emissionLevel;
        emissionPool.render (births, frame.sparkLeft, frame.sparkRight);

        harmonics.update (frameControl.period(), frame.dampPole, frame.loopFeedback * feedbackMargin,
                          frame.retuning ? 0.0f : block.lossReferencePeriod);

        if (waitingLoops.frames > 0 && ! readsSpareWaitingSlots())
            finishWaitingLoops<numChannels>();

        // Both channels' loop inputs side by side, after those waiting.
        const int f = waitingLoops.frames;
        float* loopInput = waitingLoops.values + f * numChannels * numHarmonics;
        for (int c = 0; c < numChannels; ++c)
        {
            ChannelState& state = channels[c];
            const float sum = readResonatorBank (state, dry[c], loopInput + c * numHarmonics);

            const float r = std::abs (sum);
            const float b = r > state.wetEnvelope ? wetAttack : wetRelease;
            state.wetEnvelope = (1.0f - b) * r + b * state.wetEnvelope;

            const float normalised = sum / (state.wetEnvelope + wetLevelFloor) * frameControl.heldLevel() * row.wetTrim;
            pending.wet[c][j] = std::min (std::max (normalised, -wetClip), wetClip);
        }

        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < numHarmonics; ++k)
                waitingLoops.slots[f][c][k] = channels[c].rings[k].advance();
        waitingLoops.frames = f + 1;
        if (waitingLoops.frames == loopFramesPerCall)
            finishWaitingLoops<numChannels>();

        pending.spark[0][j] = frame.sparkLeft;
        pending.spark[1][j] = frame.sparkRight;
        pending.intensity[j] = frame.intensity;
        pending.glow[j] = frame.glow;
        pending.compressorGain[j] = frame.compressorGain;
        pending.mix[j] = frame.mix;
        pending.sparkScale[j] = emissionOutputGain * frame.glow * frame.glow * frameControl.heldLevel();
    }

    finishWaitingLoops<numChannels>();
}

bool OrvandelDSP::readsSpareWaitingSlots() const
{
    // Every ring has the same size and reads at the bank's delays.
    const ResonatorRing& ring = channels[0].rings[0];
    for (const float delay : harmonics.delay)
        if (! ring.readsSpareSlotsBehind (delay, waitingLoops.frames))
            return false;
    return true;
}

template <int numChannels>
void OrvandelDSP::finishWaitingLoops()
{
    constexpr int perFrame = numChannels * numHarmonics;
    WaitingLoops& w = waitingLoops;
    if (w.frames == 0)
        return;

    FastTanh::apply (w.values, w.values, w.frames * perFrame);
    for (int f = 0; f < w.frames; ++f)
        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < numHarmonics; ++k)
                channels[c].rings[k].store (w.slots[f][c][k], w.values[f * perFrame + c * numHarmonics + k]);
    w.frames = 0;
}

template <int numChannels>
void OrvandelDSP::renderOutput (float* const* audio, int start, int count)
{
    const ModeVoicing& row = ModeVoicingTable::rows[block.mode];
    const float shapedGain = row.saturationBlend * saturationTrim;
    const float linearGain = 1.0f - row.saturationBlend;
    PendingFrames& p = pending;

    for (int c = 0; c < numChannels; ++c)
    {
        for (int j = 0; j < count; ++j)
            p.shaped[c][j] = p.wet[c][j] * saturationDrive;
        FastTanh::apply (p.shaped[c], p.shaped[c], count);
        for (int j = 0; j < count; ++j)
            p.shaped[c][j] = p.shaped[c][j] * shapedGain + linearGain * p.wet[c][j];
    }

    for (int j = 0; j < count; ++j)
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c].tone += (p.shaped[c][j] - channels[c].tone) * block.toneGain;

        float shifted[maxChannels];
        if (numChannels == 2)
            processShifterPair (channels[0].shifter, channels[1].shifter, channels[0].tone, channels[1].tone, shifted[0], shifted[1]);
        else
            shifted[0] = channels[0].shifter.process (channels[0].tone);

        for (int c = 0; c < numChannels; ++c)
        {
            const float glow = shifted[c] * block.emissionLevel * p.glow[j] * p.glow[j];
            p.pre[c][j] = channels[c].tone * p.intensity[j] * toneOutputGain + p.compressorGain[j] * p.dry[c][j] * dryOutputGain
                        + glow * p.intensity[j] + p.sparkScale[j] * p.spark[c][j];
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        FastTanh::apply (p.pre[c], p.pre[c], count);
        for (int j = 0; j < count; ++j)
            audio[c][start + j] = p.pre[c][j] * p.mix[j] + (1.0f - p.mix[j]) * p.dry[c][j];
    }
}
