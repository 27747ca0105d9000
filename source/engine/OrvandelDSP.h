#pragma once

#include "PedalDSP.h"

#include "ChainWeighting.h"
#include "EmissionPool.h"
#include "FrameControl.h"
#include "HarmonicCoefficients.h"
#include "ModeVoicingTable.h"
#include "OctaveShifter.h"
#include "OrvandelParameterSlot.h"
#include "ResonatorRing.h"

// The harmonic sustainer. It follows the period of the input, keeps four
// resonators per channel ringing at the first four harmonics of that period,
// weights them by the activities of a four-member decay chain that restarts
// at every new note, adds an octave-up shimmer (glow) and random decaying sine
// pings (emissions), saturates, and mixes the result with the dry signal.
//
// Only the audio thread touches the state between prepares; nothing here
// locks or allocates in process().
//
// The output is the plain per-loop, per-channel arithmetic to the last bit,
// but the work is arranged for speed: the resonator bank's filter quantities
// (which depend only on the period, the damping pole and the harmonic) are
// computed once per frame for both channels and kept while their inputs
// repeat; the four loops of a channel run side by side; the loops' tanh
// values (both channels) go through one vector call per four frames, and
// those of the saturation and the output through one call per chunk of
// frames (all FastTanh: the C library's tanhf bit for bit); the two octave
// shifters share tap positions and windows while in lockstep.
class OrvandelDSP : public PedalDSP
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numHarmonics = HarmonicCoefficients::numHarmonics;

    OrvandelDSP() = default;

    void prepare (double sampleRate, int maximumBlockSize) override;
    void setParameter (int slot, float value) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    int getLatencySamples() override { return 0; }
    const HeldNoteMonitor* getHeldNoteMonitor() const override { return &heldNote; }

    void setParameter (OrvandelSlot slot, float value) { setParameter (slotIndex (slot), value); }
    float parameter (OrvandelSlot slot) const { return parameterSlots[slotIndex (slot)]; }

    // Constants of the current block, set by the block control update.
    struct BlockConstants
    {
        int mode = 0;
        float toneGain = 0.0f;
        float emissionLevel = 0.0f;
        double activity = 1.0;            // of the emissions, from INTENSITY
        double invSampleRate = 0.0;
        float lossReferencePeriod = 0.0f;   // of the loops' loss cap, samples
        float invSampleRateFloat = 0.0f;
        FrameControl::BlockSettings frame;
    };

    // Values of the last frame processed.
    struct FrameValues : FrameControl::Values
    {
        float sparkLeft = 0.0f, sparkRight = 0.0f;
    };

    // The audio state of one channel: its four resonator loops with their
    // damping and DC-tracking filters, the wet level follower, the tone
    // filter and the octave shifter.
    struct ChannelState
    {
        ResonatorRing rings[numHarmonics];
        float damp[numHarmonics] = {};
        float dc[numHarmonics] = {};
        float wetEnvelope = 0.0f;
        float tone = 0.0f;
        OctaveShifter shifter;
    };

    double getSampleRate() const { return sampleRate; }
    const BlockConstants& blockConstants() const { return block; }
    const FrameValues& lastFrame() const { return frameValues; }
    const ChannelState& channel (int c) const { return channels[c]; }
    const FrameControl& control() const { return frameControl; }
    FrameControl& control() { return frameControl; }
    const ChainWeighting& chain() const { return chainWeighting; }
    ChainWeighting& chain() { return chainWeighting; }
    const EmissionPool& emissions() const { return emissionPool; }
    EmissionPool& emissions() { return emissionPool; }

    // The wet level follower's attack and release, as per-frame coefficients.
    float wetEnvelopeAttack() const { return wetAttack; }
    float wetEnvelopeRelease() const { return wetRelease; }

private:
    double sampleRate = 44100.0;
    // What the slots hold until the host sends its own values.
    float parameterSlots[numOrvandelSlots] = { 0.33f, 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 1.0f };
    ChannelState channels[maxChannels];
    float wetAttack = 0.0f, wetRelease = 0.0f;
    FrameControl frameControl;
    ChainWeighting chainWeighting;
    EmissionPool emissionPool;
    BlockConstants block;
    FrameValues frameValues;
    HeldNoteMonitor heldNote;

    // The shared filter quantities of the resonator bank, kept while the
    // period, the damping pole and the feedback repeat bit for bit.
    HarmonicCoefficients harmonics;

    // The frames of a block go through in chunks of at most chunkFrames: first
    // the resonator pass over the chunk, frame by frame (everything that feeds
    // back into the loops), then the output pass (saturation, tone filter,
    // octave shimmer and mix), which feeds nothing back and so can take each
    // tanh stage for the whole chunk in one vector call.
    static constexpr int chunkFrames = 64;

    // What the resonator pass leaves for the output pass, frame by frame.
    struct PendingFrames
    {
        float dry[maxChannels][chunkFrames];
        float wet[maxChannels][chunkFrames];        // the clipped, normalised wet signal
        float spark[maxChannels][chunkFrames];      // the emissions
        float intensity[chunkFrames], glow[chunkFrames], compressorGain[chunkFrames];
        float mix[chunkFrames], sparkScale[chunkFrames];
        // Work space of the output pass: tanh arguments and values.
        float shaped[maxChannels][chunkFrames];
        float pre[maxChannels][chunkFrames];
    };
    PendingFrames pending;

    // The loops' tanh waits for the frames after, so that several frames'
    // values go through FastTanh together: while the delays keep a frame's
    // ring reads off the slots of the frames still waiting (see
    // ResonatorRing::readsSpareSlotsBehind; the delays are normally far
    // longer), those slots may be filled after the reads. Each ring gets
    // exactly the samples, and each read the values, of writing every frame
    // at once.
    static constexpr int loopFramesPerCall = 4;
    struct WaitingLoops
    {
        alignas (32) float values[loopFramesPerCall * maxChannels * numHarmonics];   // tanh arguments, frame by frame
        int slots[loopFramesPerCall][maxChannels][numHarmonics];                      // where each value goes
        int frames = 0;
    };
    WaitingLoops waitingLoops;

    // Whether this frame's ring reads spare the slots waiting for their samples.
    bool readsSpareWaitingSlots() const;

    // Runs the waiting loops' tanh and stores the samples in their rings.
    template <int numChannels>
    void finishWaitingLoops();

    void updateBlockControls();

    template <int numChannels>
    void processFrames (float* const* audio, int numSamples);

    // Reads and filters the four loops of one channel; returns their weighted
    // sum and leaves each loop's next input (before its tanh) in loopInput.
    float readResonatorBank (ChannelState& state, float dry, float* loopInput);

    // Frames start to start + count - 1: the control step, the emissions, the
    // loops' next samples and the wet level, into `pending`.
    template <int numChannels>
    void runResonators (const float* const* audio, int start, int count, FrameValues& frame);

    // The same frames from `pending`: saturation, tone filter, octave shimmer,
    // dry compressor, emissions and the output saturation and mix, written
    // to the audio.
    template <int numChannels>
    void renderOutput (float* const* audio, int start, int count);
};
