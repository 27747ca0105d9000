#pragma once

// One slot of the engine's pool of decaying, panned sine pings.
struct Emission
{
    float phase = 0.0f;            // radians
    float phaseIncrement = 0.0f;   // radians per sample
    float amplitude = 0.0f;
    float decay = 1.0f;            // per-sample multiplier of amplitude
    float gainLeft = 1.0f;         // channel 0
    float gainRight = 1.0f;        // channel 1
    bool inUse = false;
};
