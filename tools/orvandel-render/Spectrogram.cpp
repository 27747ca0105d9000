#include "Spectrogram.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

Spectrogram::Spectrogram (const float* samples, int numSamples, double sampleRate,
                          int numColumns, int numRows, Range range, int fftOrder)
    : columns (numColumns), rows (numRows), decibels ((size_t) (numColumns * numRows), -200.0f)
{
    juce::dsp::FFT fft (fftOrder);
    const int size = fft.getSize();
    const int numBins = size / 2 + 1;

    std::vector<float> window ((size_t) size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) size);

    // A Hann window sums to size / 2, so a sine of amplitude A shows a
    // magnitude of A * size / 4 in its bin.
    const double fullScale = size / 4.0;
    const double binWidth = sampleRate / size;

    // Each row covers a band of log frequency: where the band holds bins its
    // strongest bin counts (narrow peaks stay visible high up); where it falls
    // between two bins (low down) the magnitude is interpolated between them.
    struct RowBand { int firstBin, lastBin; double centreBin; };
    std::vector<RowBand> bands ((size_t) rows);
    const double ratio = range.lowestFrequency / range.highestFrequency;

    for (int row = 0; row < rows; ++row)
    {
        const double top = range.highestFrequency * std::pow (ratio, (double) row / rows);
        const double bottom = range.highestFrequency * std::pow (ratio, (double) (row + 1) / rows);
        bands[(size_t) row] = { (int) std::ceil (bottom / binWidth), (int) std::floor (top / binWidth),
                                std::sqrt (top * bottom) / binWidth };
    }

    std::vector<float> frame ((size_t) size * 2);

    for (int column = 0; column < columns; ++column)
    {
        // Windows near the ends are moved inside the signal: one hanging over
        // the end would show the cut as a burst at every frequency.
        const auto centre = (juce::int64) (((double) column + 0.5) / columns * numSamples);
        const auto start = juce::jmax ((juce::int64) 0, juce::jmin (centre - size / 2, (juce::int64) numSamples - size));
        std::fill (frame.begin(), frame.end(), 0.0f);

        for (int i = 0; i < size; ++i)
            if (start + i >= 0 && start + i < numSamples)
                frame[(size_t) i] = samples[start + i] * window[(size_t) i];

        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        for (int row = 0; row < rows; ++row)
        {
            const auto& band = bands[(size_t) row];
            double magnitude = 0.0;

            if (band.lastBin >= band.firstBin)
            {
                for (int bin = band.firstBin; bin <= band.lastBin && bin < numBins; ++bin)
                    magnitude = std::max (magnitude, (double) frame[(size_t) bin]);
            }
            else
            {
                const int lower = juce::jlimit (0, numBins - 2, (int) std::floor (band.centreBin));
                const double fraction = juce::jlimit (0.0, 1.0, band.centreBin - lower);
                magnitude = frame[(size_t) lower] + fraction * (frame[(size_t) lower + 1] - frame[(size_t) lower]);
            }

            decibels[(size_t) (row * columns + column)] = (float) (20.0 * std::log10 (magnitude / fullScale + 1.0e-12));
        }
    }
}
