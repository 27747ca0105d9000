#pragma once

#include <algorithm>

// The periods of a note's last few independent detections made while it
// sounded steadily (not falling), and the median of the newest of them: the
// pitch the note had. Restarted at prepare, at every onset and when the note
// moves by an octave without one.
//
// Every rule as the code runs it: docs/engine-rules.md, section 5.4.
class SteadyPeriods
{
public:
    static constexpr int kept = 9;

    void restart() { count = next = 0; }

    void add (float period)
    {
        periods[next] = period;
        next = (next + 1) % kept;
        count = std::min (count + 1, kept);
    }

    int size() const { return count; }

    // Of the newest `newest` periods (at most size()), the middle one, or the
    // lower of the two middle ones; only when size() > 0.
    float median (int newest) const
    {
        const int n = std::min (newest, count);
        float sorted[kept];
        for (int i = 0; i < n; ++i)
            sorted[i] = periods[(next + kept - 1 - i) % kept];
        std::sort (sorted, sorted + n);
        return sorted[(n - 1) / 2];
    }

private:
    float periods[kept] = {};
    int count = 0, next = 0;
};
