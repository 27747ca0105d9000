#include "EmissionPool.h"

#include "EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Births per second: the activity as a number of decays of a
    // one-curie source (3.7e10 per second), scaled down into the audible range.
    constexpr double decaysPerSecondOfOneCurie = 3.7e10;
    constexpr float audibleBirthsPerDecay = 4.054054e-10f;
    // The chain's activity ratio counts up to this factor.
    constexpr double maximumActivityBoost = 50.0;

    // Ping pitch: at most this fraction of the sample rate.
    constexpr float highestPingFraction = 0.45f;
    // Amplitude: level x (0.5 .. 1.5).
    constexpr float amplitudeOffset = 0.5f;
    // Time constant of the decay: 10 to 35 ms.
    constexpr float shortestDecaySeconds = 0.01f;
    constexpr float decaySecondsRange = 0.025f;
    // The pan angle spans a quarter turn, a hair short of pi / 2 so the
    // channel gains stay within 0..1.
    constexpr float panQuarterTurn = 1.5707962513f;
    // A ping is freed once its amplitude falls below this.
    constexpr float silentAmplitude = 0.0001f;
}

void EmissionPool::render (const Conditions& conditions, float& left, float& right)
{
    const float u = drawUniform();
    const float birthRate = (float) (conditions.activity * decaysPerSecondOfOneCurie
                                     * std::min (maximumActivityBoost, conditions.activityRatio))
                          * audibleBirthsPerDecay;

    if (conditions.invSampleRate * birthRate > u)
    {
        // With all slots sounding the birth is dropped (one draw spent).
        for (auto& e : slots)
        {
            if (! e.inUse)
            {
                giveBirth (e, conditions);
                break;
            }
        }
    }

    left = 0.0f;
    right = 0.0f;

    for (auto& e : slots)
    {
        if (! e.inUse)
            continue;

        const float v = std::sin (e.phase) * e.amplitude;
        e.phase += e.phaseIncrement;
        if (e.phase > engine::twoPi)
            e.phase -= engine::twoPi;

        e.amplitude *= e.decay;
        if (e.amplitude < silentAmplitude)
            e.inUse = false;

        left += e.gainLeft * v;
        right += e.gainRight * v;
    }
}

void EmissionPool::giveBirth (Emission& e, const Conditions& conditions)
{
    const float s = conditions.sampleRate;

    // One of the even harmonics 2, 4, 6, 8, chosen with the chain weights.
    const float pick = drawUniform();
    int j = numHarmonics - 1;
    float running = 0.0f;
    for (int m = 0; m < numHarmonics; ++m)
    {
        running += conditions.harmonicWeights[m];
        if (pick <= running)
        {
            j = m;
            break;
        }
    }

    e.inUse = true;
    e.phase = 0.0f;
    const float frequency = std::min ((float) (2 * (j + 1)) * s / conditions.period, highestPingFraction * s);
    e.phaseIncrement = frequency * engine::twoPi / s;
    e.amplitude = (drawUniform() + amplitudeOffset) * conditions.level;
    e.decay = std::exp (-1.0f / ((drawUniform() * decaySecondsRange + shortestDecaySeconds) * s));
    const float angle = drawUniform() * panQuarterTurn;
    e.gainLeft = std::cos (angle);
    e.gainRight = std::sin (angle);
}
