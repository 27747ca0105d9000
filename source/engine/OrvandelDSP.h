#pragma once

#include "PedalDSP.h"

#include "DecayChainRates.h"
#include "Emission.h"
#include "HarmonicCoefficients.h"
#include "ModeVoicingTable.h"
#include "OctaveShifter.h"
#include "OnsetDecision.h"
#include "PeriodTracker.h"
#include "ResonatorRing.h"

#include <cstdint>

// The harmonic sustainer. It follows the period of the input, keeps four
// resonators per channel ringing at the first four harmonics of that period,
// weights them by the activities of a four-member decay chain that restarts
// at every new note, adds an octave-up shimmer (glow) and random decaying sine
// pings (emissions), saturates, and mixes the result with the dry signal.
//
// The state is public on purpose: the tests read it. Only the audio thread
// touches it between prepares; nothing here locks or allocates in process().
//
// The output is the plain per-loop, per-channel arithmetic to the last bit,
// but the work is arranged for speed: the resonator bank's filter quantities
// (which depend only on the period, the damping pole and the harmonic) are
// computed once per frame for both channels and kept while their inputs
// repeat; the four loops of a channel run side by side; the two channels go
// through each stage together, so their independent tanh calls overlap; the
// two octave shifters share tap positions and windows while in lockstep.
class OrvandelDSP : public PedalDSP
{
public:
    static constexpr int maxChannels = 2, numHarmonics = 4, numMembers = 4;
    static constexpr int numEmissions = 16, numSlots = 7;

    OrvandelDSP() = default;

    void prepare (double sampleRate, int maximumBlockSize) override;
    void setParameter (int slot, float value) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    int getLatencySamples() override { return 0; }

    // Acceptance of one analysis result of the tracker: a confident, loud
    // enough detection of a period that fits the resonator rings retargets the
    // resonators, and is an onset when it is the first one or more than 4 %
    // away from the current target, unless it is an octave flip of the held
    // note (OnsetDecision). Runs inside process after every analysis.
    void acceptDetection (float period, float confidence, float level);

    // The population update: chain shares and activity ratio at the running
    // onset clock, for the given smoothed isotope value. Runs every 32nd frame.
    void updatePopulations (float isotopeValue);

    // One uniform draw in 0 .. 1 - 2^-24 from the xorshift generator.
    float drawUniform();

    //==========================================================================
    double sampleRate = 44100.0;
    PeriodTracker tracker;
    OnsetDecision onsetDecision;
    ResonatorRing resonators[maxChannels][numHarmonics];
    float dampState[maxChannels][numHarmonics] = {};
    float dcState[maxChannels][numHarmonics] = {};
    OctaveShifter shifters[maxChannels];
    float targetPeriod = 200.0f;
    float smoothedPeriod = 200.0f;
    bool locked = false;
    int onsetCountdown = 0;
    float resonatorEnvelope[maxChannels] = {};
    float toneState[maxChannels] = {};
    float sustainEnvelope = 0.0f;
    float inputEnvelope = 0.0f;
    float resonatorEnvAttack = 0.0f;
    float resonatorEnvRelease = 0.0f;
    float inputEnvAttack = 0.0f;
    float inputEnvRelease = 0.0f;
    juce::SmoothedValue<float> mixSmoother;
    juce::SmoothedValue<float> intensitySmoother;
    juce::SmoothedValue<float> glowSmoother;
    juce::SmoothedValue<float> isotopeSmoother;
    DecayChainRates chainRates;
    double activity = 1.0;
    double onsetTime = 0.0;
    double activityRatio = 1.0;
    float memberShare[numMembers] = { 1.0f, 0.0f, 0.0f, 0.0f };
    float smoothedShare[numMembers] = { 1.0f, 0.0f, 0.0f, 0.0f };
    std::uint32_t noiseState = 2463534242u;
    Emission emissions[numEmissions];
    std::uint32_t sampleCounter = 0;
    float parameterSlots[numSlots] = { 0.33f, 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 1.0f };
    bool firstBlock = true;

    // Constants of the current block, set by the block control update.
    struct BlockConstants
    {
        int lever = 0;
        float toneFrequency = 0.0f;
        float toneGain = 0.0f;
        float emissionLevel = 0.0f;
        float sustainCoefficient = 0.0f;
        float blockFeedback = 0.0f;
        double invSampleRate = 0.0;
        float invSampleRateFloat = 0.0f;
    };
    BlockConstants block;

    // Values of the last frame processed (for inspection; the loop keeps its
    // own copies in registers).
    struct FrameValues
    {
        float mix = 0.0f, intensity = 0.0f, glow = 0.0f, isotope = 0.0f;
        float loopFeedback = 0.0f, dampPole = 0.0f, compressorGain = 0.0f;
        float sparkLeft = 0.0f, sparkRight = 0.0f;
    };
    FrameValues lastFrame;

private:
    // Caches, not state: each holds a value together with the inputs it was
    // computed from, and is used only while those inputs are bit for bit the
    // same. The shared filter quantities of the resonator bank; the damping
    // pole and its exponent; the chain's total activity at the onset for the
    // rates and start position it was evaluated with.
    HarmonicCoefficients harmonics;
    float dampPole = 0.0f;
    std::uint32_t poleExponentBits = 0;
    bool poleValid = false;
    double initialActivity = 0.0;
    double initialActivityPosition = 0.0;
    double initialActivityRates[numMembers] = {};
    bool initialActivityValid = false;

    void updateBlockControls();

    template <int numChannels>
    void processFrames (float* const* channels, int numSamples);

    void renderEmissions (float& sparkLeft, float& sparkRight);

    // Reads and filters the four loops of one channel; returns their weighted
    // sum and leaves each loop's next input (before its tanh) in loopInput.
    float readResonatorBank (int channel, float dry, const float* feedbackOverGain, float* loopInput);
};
