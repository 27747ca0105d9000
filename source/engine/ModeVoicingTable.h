#pragma once

// The voicing of the three lever positions (0 "Alpha", 1 "Beta", 2 "Gamma").
// toneConstant sets the tone frequency (1000 / toneConstant Hz), the emission
// level and, with glow, the resonator damping; saturationBlend and wetTrim
// shape the output stage; feedbackFloor is the resonator feedback at halflife 0.
struct ModeVoicing
{
    float toneConstant;
    float saturationBlend;
    float wetTrim;
    float feedbackFloor;
};

struct ModeVoicingTable
{
    static constexpr int numRows = 3;

    static constexpr ModeVoicing rows[numRows] = {
        { 0.556f, 0.08f, 1.0f,  0.998f  },
        { 0.263f, 0.3f,  0.95f, 0.9985f },
        { 0.133f, 0.65f, 0.9f,  0.999f  },
    };
};
