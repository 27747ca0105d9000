#include "SpectrogramPicture.h"

#include "Spectrogram.h"

#include <cmath>

namespace
{
    // Geometry of the picture, in pixels.
    constexpr int width = 1400;
    constexpr int leftMargin = 96;
    constexpr int rightMargin = 128;
    constexpr int headingHeight = 84;
    constexpr int stripTopMargin = 10;    // above the first title when there is no heading
    constexpr int titleHeight = 30;
    constexpr int panelHeight = 186;
    constexpr int panelGap = 14;
    constexpr int bottomMargin = 62;

    constexpr Spectrogram::Range frequencyRange { 40.0, 8000.0 };
    constexpr float quietest = -100.0f;   // dBFS at the bottom of the colour scale
    constexpr float loudest = -10.0f;     // and at its top
    constexpr float legendStep = 10.0f;

    const juce::Colour background { 0xff14161b };
    const juce::Colour frame { 0xff4a505c };
    const juce::Colour text { 0xffeceef2 };
    const juce::Colour quietText { 0xffa3a8b3 };
    const juce::Colour grid = juce::Colours::white.withAlpha (0.14f);

    juce::Font font (float height, bool bold = false)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
    }

    // Dark and cool for quiet, through red and orange, to pale yellow for
    // loud: brightness rises steadily, so the scale reads in grey too.
    juce::Colour colourForLevel (float decibels)
    {
        static const std::pair<float, juce::uint32> stops[] = {
            { 0.00f, 0xff000004 }, { 0.13f, 0xff160b39 }, { 0.25f, 0xff420a68 }, { 0.38f, 0xff6a176e },
            { 0.50f, 0xff932667 }, { 0.62f, 0xffbc3754 }, { 0.74f, 0xffdd513a }, { 0.84f, 0xfff37819 },
            { 0.92f, 0xfffca50a }, { 1.00f, 0xfffcffa4 },
        };

        const float position = juce::jlimit (0.0f, 1.0f, (decibels - quietest) / (loudest - quietest));

        for (size_t i = 1; i < std::size (stops); ++i)
        {
            if (position <= stops[i].first)
            {
                const float fraction = (position - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
                return juce::Colour (stops[i - 1].second).interpolatedWith (juce::Colour (stops[i].second), fraction);
            }
        }

        return juce::Colour (stops[std::size (stops) - 1].second);
    }

    // Height within a panel (0 = top) of a frequency on the log axis.
    float yForFrequency (double frequency, int height)
    {
        const double top = std::log (frequencyRange.highestFrequency);
        const double bottom = std::log (frequencyRange.lowestFrequency);
        return (float) ((top - std::log (frequency)) / (top - bottom) * height);
    }

    juce::String frequencyLabel (double frequency)
    {
        return frequency >= 1000.0 ? juce::String (frequency / 1000.0) + "k" : juce::String ((int) frequency);
    }

    juce::AudioBuffer<float> mixToMono (const juce::AudioBuffer<float>& signal)
    {
        juce::AudioBuffer<float> mono (1, signal.getNumSamples());
        mono.clear();

        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            mono.addFrom (0, 0, signal, channel, 0, signal.getNumSamples(), 1.0f / (float) signal.getNumChannels());

        return mono;
    }

    juce::Image drawSpectrogram (const juce::AudioBuffer<float>& signal, double sampleRate, int plotWidth)
    {
        const auto mono = mixToMono (signal);
        const Spectrogram spectrogram (mono.getReadPointer (0), mono.getNumSamples(), sampleRate,
                                       plotWidth, panelHeight, frequencyRange);

        juce::Image image (juce::Image::RGB, plotWidth, panelHeight, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int row = 0; row < panelHeight; ++row)
            for (int column = 0; column < plotWidth; ++column)
                pixels.setPixelColour (column, row, colourForLevel (spectrogram.getDecibels (column, row)));

        return image;
    }
}

juce::Image SpectrogramPicture::draw() const
{
    const int numPanels = (int) panels.size();
    const int firstTitleTop = heading.isEmpty() && subheading.isEmpty() ? stripTopMargin : headingHeight;
    const int height = firstTitleTop + numPanels * (titleHeight + panelHeight) + (numPanels - 1) * panelGap + bottomMargin;
    const int plotLeft = leftMargin;
    const int plotWidth = width - leftMargin - rightMargin;
    const int numSamples = panels.empty() ? 0 : panels.front().signal.getNumSamples();
    const double seconds = numSamples / sampleRate;

    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (background);

    g.setColour (text);
    g.setFont (font (24.0f, true));
    g.drawText (heading, plotLeft, 14, plotWidth, 30, juce::Justification::centredLeft);
    g.setColour (quietText);
    g.setFont (font (15.0f));
    g.drawText (subheading, plotLeft, 46, plotWidth + rightMargin - 20, 22, juce::Justification::centredLeft);

    const auto panelTop = [&] (int index) { return firstTitleTop + index * (titleHeight + panelHeight + panelGap) + titleHeight; };
    const double frequencyTicks[] = { 50, 100, 200, 500, 1000, 2000, 5000 };

    for (int index = 0; index < numPanels; ++index)
    {
        const auto& panel = panels[(size_t) index];
        const int top = panelTop (index);

        g.setFont (font (18.0f, true));
        g.setColour (text);
        const auto titleWidth = g.getCurrentFont().getStringWidth (panel.title) + 12;
        g.drawText (panel.title, plotLeft, top - titleHeight, titleWidth, titleHeight - 4, juce::Justification::bottomLeft);
        g.setFont (font (14.0f));
        g.setColour (quietText);
        g.drawText (panel.caption, plotLeft + titleWidth, top - titleHeight, plotWidth - titleWidth, titleHeight - 5,
                    juce::Justification::bottomLeft);

        g.drawImageAt (drawSpectrogram (panel.signal, sampleRate, plotWidth), plotLeft, top);

        // Frequency grid and its labels.
        g.setFont (font (13.0f));
        for (const auto frequency : frequencyTicks)
        {
            const float y = (float) top + yForFrequency (frequency, panelHeight);
            g.setColour (grid);
            g.drawHorizontalLine (juce::roundToInt (y), (float) plotLeft, (float) (plotLeft + plotWidth));
            g.setColour (quietText);
            g.drawLine ((float) plotLeft - 5.0f, y, (float) plotLeft, y, 1.0f);
            g.drawText (frequencyLabel (frequency), plotLeft - 48, juce::roundToInt (y) - 8, 40, 16, juce::Justification::centredRight);
        }

        // Time grid, labelled under the last panel only: the axis is shared.
        for (int second = 1; second < seconds; ++second)
        {
            const int x = plotLeft + juce::roundToInt (second / seconds * plotWidth);
            g.setColour (grid);
            g.drawVerticalLine (x, (float) top, (float) (top + panelHeight));
        }

        g.setColour (frame);
        g.drawRect (plotLeft - 1, top - 1, plotWidth + 2, panelHeight + 2);
    }

    // Note names along the top of the first panel.
    if (numPanels > 0)
    {
        g.setFont (font (14.0f, true));
        for (const auto& marker : markers)
        {
            const int x = plotLeft + juce::roundToInt (marker.seconds / seconds * plotWidth);
            const int top = panelTop (0);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillRoundedRectangle ((float) x + 3.0f, (float) top + 4.0f, 30.0f, 19.0f, 4.0f);
            g.setColour (text);
            g.drawText (marker.label, x + 3, top + 4, 30, 19, juce::Justification::centred);
        }
    }

    // The shared time axis.
    const int axisTop = panelTop (numPanels - 1) + panelHeight;
    g.setFont (font (13.0f));
    g.setColour (quietText);
    for (int second = 0; second <= (int) seconds; ++second)
    {
        const int x = plotLeft + juce::roundToInt (second / seconds * plotWidth);
        g.drawVerticalLine (x, (float) axisTop + 1.0f, (float) axisTop + 7.0f);
        g.drawText (juce::String (second), x - 20, axisTop + 8, 40, 16, juce::Justification::centred);
    }

    g.setFont (font (15.0f));
    g.setColour (text);
    g.drawText ("Time (seconds)", plotLeft, axisTop + 30, plotWidth, 20, juce::Justification::centred);

    // The shared frequency axis title, turned to read upwards.
    const int plotsTop = panelTop (0);
    const int plotsHeight = axisTop - plotsTop;
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 22.0f, (float) (plotsTop + plotsHeight / 2)));
        g.drawText ("Frequency (Hz)", 22 - plotsHeight / 2, plotsTop + plotsHeight / 2 - 10, plotsHeight, 20, juce::Justification::centred);
    }

    // The colour legend.
    const int legendLeft = plotLeft + plotWidth + 36;
    const int legendWidth = 18;
    const int legendTop = plotsTop + 10;
    const int legendHeight = plotsHeight - 20;

    for (int y = 0; y < legendHeight; ++y)
    {
        const float level = loudest - (loudest - quietest) * (float) y / (float) (legendHeight - 1);
        g.setColour (colourForLevel (level));
        g.fillRect (legendLeft, legendTop + y, legendWidth, 1);
    }

    g.setColour (frame);
    g.drawRect (legendLeft - 1, legendTop - 1, legendWidth + 2, legendHeight + 2);
    g.setColour (quietText);
    g.setFont (font (13.0f));

    for (float level = loudest; level >= quietest - 0.01f; level -= legendStep)
    {
        const int y = legendTop + juce::roundToInt ((loudest - level) / (loudest - quietest) * (float) (legendHeight - 1));
        g.drawHorizontalLine (y, (float) (legendLeft + legendWidth), (float) (legendLeft + legendWidth + 5));
        g.drawText (juce::String ((int) level), legendLeft + legendWidth + 8, y - 8, 40, 16, juce::Justification::centredLeft);
    }

    g.setColour (text);
    g.setFont (font (14.0f, true));
    g.drawText ("dBFS", legendLeft - 16, plotsTop - 22, 60, 18, juce::Justification::centred);

    return picture;
}
