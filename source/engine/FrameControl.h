#pragma once

#include "OnsetDecision.h"
#include "PeriodTracker.h"
#include "ReadingRun.h"
#include "SteadyPeriods.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The control step that runs once per frame before the audio: the knob
// smoothers, the period tracker and the decision whether its detection is a
// new note, the glide of the resonators' period, the input and held-level
// envelopes, the resonators' feedback (low for a moment after an onset or a
// retune), the damping pole and the compressor gain.
//
// Every rule as the code runs it: docs/engine-rules.md, section 5.
class FrameControl
{
public:
    // The control values of one frame.
    struct Values
    {
        float mix = 0.0f, intensity = 0.0f, glow = 0.0f, isotope = 0.0f;
        float loopFeedback = 0.0f, dampPole = 0.0f, compressorGain = 0.0f;
        bool retuning = false;          // inside the retune window after an onset or a retune
        bool onset = false;             // a new note was detected on this frame
        bool evaluateChain = false;     // the chain's shares are due on this frame
    };

    // What the block control update decides for every frame of a block.
    struct BlockSettings
    {
        float sustainCoefficient = 0.0f;   // per-frame decay of the held level
        float feedback = 0.0f;             // the resonators' loop feedback
        float toneFrequency = 0.0f;        // the lever's tone frequency, Hz
    };

    void prepare (double sampleRate);

    // New knob targets for the smoothers (the first block after a prepare
    // starts them at their values).
    void setTargets (float mix, float intensity, float glow, float isotope);

    // One frame of dry input (numChannels samples, finite).
    Values step (const float* dry, int numChannels, const BlockSettings& block);

    // What the tracker says of a detection besides its period, confidence and level.
    struct DetectionKind
    {
        bool falling = false;      // made on a falling signal
        bool repeated = false;     // repeats an earlier analysis's report
        bool belowRange = false;   // from the search below the first lag range
        bool single = false;       // the lower search's single reading: stands only within a run
    };

    // Acceptance of one analysis result of the tracker: a confident, loud
    // enough detection of a period that fits the resonator rings retargets the
    // resonators, and is an onset when it is the first one or more than 4 %
    // away from the current target, unless OnsetDecision keeps the held note
    // (an octave flip of it, what is left after it has faded, or a single
    // jump without an attack awaiting its confirmation). An octave move that
    // OnsetDecision confirms without an onset (a run of octave detections)
    // retargets and restarts the steady detections. A later reading of the
    // same attack's note (OnsetDecision's retune) retunes at once and clears
    // the loops as an onset does, but is no onset: the held level and the
    // chain clock go on. Returns whether it was an onset.
    //
    // A detection of a falling signal measures the note's fall, not the note:
    // it is no onset and does not retune; once the note has at least
    // steadyDetectionsForFall steady detections, the target returns to the
    // median of the newest steadyDetectionsAfterFall (SteadyPeriods). Only a
    // falling detection that would confirm the new note awaiting confirmation
    // (OnsetDecision::fallingConfirms) goes on as a steady one. A
    // detection from the lower search retunes to the median of the newest
    // steadyDetectionsBelowRange (its short window scatters single detections).
    // Repeated reports are not added to the steady detections.
    //
    // A detection below minimumConfidence, or a single reading of the lower
    // search, is accepted only within a run of agreeing readings (ReadingRun).
    bool acceptDetection (float period, float confidence, float level, DetectionKind kind);
    bool acceptDetection (float period, float confidence, float level);   // a steady, new detection

    const float& period() const { return smoothedPeriod; }
    float targetPeriodOfResonators() const { return targetPeriod; }
    bool isLocked() const { return locked; }
    int retuneFramesLeft() const { return onsetCountdown; }
    float inputLevel() const { return inputEnvelope; }
    float heldLevel() const { return sustainEnvelope; }
    std::uint32_t framesProcessed() const { return frameCounter; }
    bool awaitsFirstBlock() const { return firstBlock; }
    const PeriodTracker& periodTracker() const { return tracker; }
    PeriodTracker& periodTracker() { return tracker; }
    const juce::SmoothedValue<float>& mixSmoother() const { return mix; }
    const juce::SmoothedValue<float>& intensitySmoother() const { return intensity; }
    const juce::SmoothedValue<float>& glowSmoother() const { return glow; }
    const juce::SmoothedValue<float>& isotopeSmoother() const { return isotope; }

    // Sets the input level (for inspection of the compressor and the held level).
    void setInputLevel (float level) { inputEnvelope = level; }

    // Detection acceptance.
    static constexpr float minimumConfidence = 0.75f;

    // Off: only a confident detection is accepted, never a run of weaker
    // ones, and the lower search passes on no single readings (for comparisons).
    bool weakRuns = true;
    static constexpr float minimumLevel = 0.003f;
    static constexpr float shortestPeriod = 40.0f;             // samples
    static constexpr float longestPeriodSeconds = 0.04f;       // what the resonator rings hold
    // After an onset or a retune the loops run at retuneFeedback for retuneSeconds.
    static constexpr float retuneFeedback = 0.85f;
    static constexpr float retuneSeconds = 0.05f;
    // Per-frame glide of the resonators' period toward the detected one.
    static constexpr float periodGlide = 0.002f;
    // Until the first note the resonators sit at this period (250 Hz), and
    // the held level stays 0: the pedal holds nothing before it has a note.
    static constexpr float startPeriodSeconds = 0.004f;
    static constexpr int steadyDetectionsForFall = 3;
    static constexpr int steadyDetectionsAfterFall = 9;    // the median of the newest this many
    static constexpr int steadyDetectionsBelowRange = 9;

private:
    double sampleRate = 44100.0;
    PeriodTracker tracker;
    OnsetDecision onsetDecision;
    SteadyPeriods steadyPeriods;
    ReadingRun readingRun;
    bool steadyBelowRange = false;     // the last steady detection came from the lower search (its note is no first-search note)
    float targetPeriod = 200.0f;
    float smoothedPeriod = 200.0f;
    bool locked = false;
    int onsetCountdown = 0;
    float inputEnvelope = 0.0f;
    float sustainEnvelope = 0.0f;
    float inputAttack = 0.0f;
    float inputRelease = 0.0f;
    juce::SmoothedValue<float> mix, intensity, glow, isotope;
    bool firstBlock = true;
    std::uint32_t frameCounter = 0;

    // The damping pole with the exponent it was computed from: while glow
    // holds, the exponent and so the pole repeat bit for bit.
    float dampPole = 0.0f;
    std::uint32_t poleExponentBits = 0;
    bool poleValid = false;

    float updateDampPole (float glowValue, float toneFrequency);
};
