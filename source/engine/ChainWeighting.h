#pragma once

#include "DecayChainRates.h"
#include "IsotopeTable.h"

// The weights of the four harmonics: the shares of the members of the
// selected decay chain in its total activity, on a clock that restarts with
// every new note, and the chain's activity relative to the activity at the
// note's start. The shares are evaluated every 32nd frame and followed
// smoothly by the weights the resonator bank and the emissions use.
class ChainWeighting
{
public:
    static constexpr int numMembers = IsotopeTable::numMembers;

    // Selects the chain of a lever position and its base half-life (seconds).
    void setChain (int mode, double baseHalfLifeSeconds) { rates.update (mode, baseHalfLifeSeconds); }

    // One frame: a note onset restarts the clock, then the clock advances by
    // dt seconds; every 32nd frame the shares are evaluated for the smoothed
    // isotope knob value; the weights then move toward the shares.
    void step (bool onset, double dt, bool evaluateNow, float isotopeValue)
    {
        if (onset)
            clock = 0.0;
        clock += dt;

        if (evaluateNow)
            updatePopulations (isotopeValue);

        for (int j = 0; j < numMembers; ++j)
            weight[j] += (share[j] - weight[j]) * weightGlide;
    }

    // The shares and the activity ratio at the present clock.
    void updatePopulations (float isotopeValue);

    const float* shares() const { return share; }
    const float* weights() const { return weight; }
    double activityRatio() const { return ratio; }
    const double& onsetClock() const { return clock; }
    const DecayChainRates& chainRates() const { return rates; }

    // Puts the clock at t seconds after the onset, or sets shares and
    // weights alike (for inspection of a state the audio would take long to reach).
    void setClock (double t) { clock = t; }
    void setSharesAndWeights (float value)
    {
        for (int j = 0; j < numMembers; ++j)
            share[j] = weight[j] = value;
    }

    // Per-frame step of the weights toward the shares.
    static constexpr float weightGlide = 0.0015f;
    // Evaluations of the shares happen on every populationInterval-th frame.
    static constexpr unsigned int populationInterval = 32;

private:
    DecayChainRates rates;
    double clock = 0.0;
    double ratio = 1.0;
    float share[numMembers] = { 1.0f, 0.0f, 0.0f, 0.0f };
    float weight[numMembers] = { 1.0f, 0.0f, 0.0f, 0.0f };

    // A cache of the chain's total activity at the onset, which depends only
    // on the rates and the start position and is evaluated again only when
    // one of them changes.
    double initialActivity = 0.0;
    double initialPosition = 0.0;
    double initialRates[numMembers] = {};
    bool initialValid = false;

    double activityAtOnset (const double* rate, double position);
};
