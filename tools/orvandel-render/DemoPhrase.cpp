#include "DemoPhrase.h"

#include <cmath>

namespace
{
    constexpr juce::int64 noiseSeed = 0x6f7276616e64656cLL;
    constexpr double loopGain = 0.996;         // per round trip: low notes ring for seconds
    constexpr double pickPosition = 0.18;      // fraction of the string from the bridge
    constexpr double dampingSeconds = 0.04;    // a palm on the string ends each note
    constexpr float phrasePeak = 0.5f;         // -6 dBFS

    class PluckedString
    {
    public:
        PluckedString (double sampleRate, double frequency, juce::Random& random)
        {
            // The averaging filter delays by half a sample and the all-pass by
            // delta; the line holds the rest of one period.
            const double period = sampleRate / frequency;
            const int lineLength = (int) std::floor (period - 0.5 - 0.1);
            const double delta = period - 0.5 - lineLength;
            allPassCoefficient = (1.0 - delta) / (1.0 + delta);

            // The pluck: noise, softened like a pick's attack, with the comb
            // notch of the pick position.
            std::vector<double> burst ((size_t) lineLength);
            double smoothed = 0.0;
            for (auto& sample : burst)
            {
                smoothed += 0.55 * ((random.nextDouble() * 2.0 - 1.0) - smoothed);
                sample = smoothed;
            }

            const int notch = juce::jmax (1, (int) std::lround (pickPosition * lineLength));
            line.resize ((size_t) lineLength);
            double mean = 0.0;
            for (int i = 0; i < lineLength; ++i)
            {
                line[(size_t) i] = burst[(size_t) i] - (i >= notch ? burst[(size_t) (i - notch)] : 0.0);
                mean += line[(size_t) i];
            }

            mean /= lineLength;
            for (auto& sample : line)
                sample -= mean;
        }

        double next()
        {
            const double delayed = line[position];
            const double averaged = 0.5 * (delayed + previous);
            previous = delayed;

            const double tuned = allPassCoefficient * averaged + allPassInput - allPassCoefficient * allPassOutput;
            allPassInput = averaged;
            allPassOutput = tuned;

            line[position] = loopGain * tuned;
            position = (position + 1) % line.size();
            return delayed;
        }

    private:
        std::vector<double> line;
        size_t position = 0;
        double previous = 0.0, allPassCoefficient = 0.0, allPassInput = 0.0, allPassOutput = 0.0;
    };
}

std::vector<DemoPhrase::Note> DemoPhrase::notes()
{
    return {
        { "D2", 73.42, 0.00, 1.40 },    // the low string tuned down (drop D)
        { "A2", 110.00, 1.60, 0.80 },
        { "G3", 196.00, 2.60, 0.80 },
        { "E4", 329.63, 3.60, 0.80 },
        { "A4", 440.00, 4.60, 1.00 },
    };
}

double DemoPhrase::lengthSeconds()
{
    // Room after the last note for the pedal's sustain to fade: at the
    // default half-life it loses about 5 dB a second.
    return 10.0;
}

juce::AudioBuffer<float> DemoPhrase::render (double sampleRate)
{
    const int length = (int) (lengthSeconds() * sampleRate);
    std::vector<double> mix ((size_t) length, 0.0);
    juce::Random random (noiseSeed);

    for (const auto& note : notes())
    {
        PluckedString string (sampleRate, note.frequency, random);
        const int first = (int) (note.start * sampleRate);
        const int ringing = (int) (note.duration * sampleRate);
        const int damping = (int) (dampingSeconds * sampleRate);

        for (int n = 0; n < ringing + damping && first + n < length; ++n)
        {
            const double gain = n < ringing ? 1.0 : 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (n - ringing) / damping));
            mix[(size_t) (first + n)] += gain * string.next();
        }
    }

    double peak = 0.0;
    for (const auto sample : mix)
        peak = juce::jmax (peak, std::abs (sample));

    juce::AudioBuffer<float> phrase (1, length);
    for (int n = 0; n < length; ++n)
        phrase.setSample (0, n, (float) (mix[(size_t) n] * phrasePeak / peak));

    return phrase;
}
