#pragma once

#include "Emission.h"

#include <cstdint>

// The random decaying sine pings ("emissions"): a pool of sixteen slots, a
// xorshift generator, and on every frame a chance of a new ping whose rate
// follows the INTENSITY knob and the chain's activity. A ping sounds one of
// the even harmonics 2, 4, 6, 8 of the tracked period, picked with the chain
// weights, and is panned at random between the two channels.
class EmissionPool
{
public:
    static constexpr int size = 16;
    static constexpr int numHarmonics = 4;

    // What a frame's births depend on.
    struct Conditions
    {
        float sampleRate = 44100.0f;
        float invSampleRate = 1.0f / 44100.0f;
        double activity = 1.0;             // from the INTENSITY knob
        double activityRatio = 1.0;        // the chain's activity against its onset
        const float* harmonicWeights = nullptr;   // four weights summing to about 1
        float period = 200.0f;             // samples
        float level = 0.0f;                // the middle of the amplitude range
    };

    // One frame: maybe a birth, then every sounding ping is rendered and
    // decays. Writes the sum of the pings per channel.
    void render (const Conditions& conditions, float& left, float& right);

    // One uniform draw in 0 .. 1 - 2^-24.
    float drawUniform()
    {
        std::uint32_t r = generator;
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        generator = r;
        return (float) (r >> 8) * uniformScale;
    }

    std::uint32_t generatorState() const { return generator; }
    Emission& slot (int index) { return slots[index]; }
    const Emission& slot (int index) const { return slots[index]; }
    Emission* begin() { return slots; }
    Emission* end() { return slots + size; }
    const Emission* begin() const { return slots; }
    const Emission* end() const { return slots + size; }

    static constexpr std::uint32_t initialGenerator = 2463534242u;
    static constexpr float uniformScale = 5.9604645e-8f;   // 2^-24

private:
    std::uint32_t generator = initialGenerator;
    Emission slots[size];

    void giveBirth (Emission& e, const Conditions& conditions);
};
