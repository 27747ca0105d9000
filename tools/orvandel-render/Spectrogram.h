#pragma once

#include <cstddef>
#include <vector>

// A short-time spectrum of one channel, resampled onto a picture's grid:
// columns evenly spaced in time across the whole signal, rows evenly spaced in
// log frequency from the highest frequency (row 0) down to the lowest. Each
// cell holds a level in dB relative to a full-scale sine: a sine of amplitude
// 1 reads 0 dB at its frequency.
class Spectrogram
{
public:
    struct Range
    {
        double lowestFrequency = 40.0;
        double highestFrequency = 8000.0;
    };

    // fftOrder 12 (4096 points) resolves the low E string's harmonics at
    // 44.1 or 48 kHz while keeping notes' onsets within a few pixels.
    Spectrogram (const float* samples, int numSamples, double sampleRate,
                 int numColumns, int numRows, Range range, int fftOrder = 12);

    int getNumColumns() const noexcept { return columns; }
    int getNumRows() const noexcept { return rows; }
    float getDecibels (int column, int row) const noexcept { return decibels[(std::size_t) (row * columns + column)]; }

private:
    int columns, rows;
    std::vector<float> decibels;
};
