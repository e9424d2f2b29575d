#include "ui/turntable/VinylInAudioLevel.h"

#include "turntable/vinyl/VinylAdaptor.h"

#include <cmath>

float VinylInAudioLevel::gateY(float cutoffDb, float height) noexcept
{
    const auto c = std::isfinite(cutoffDb) ? cutoffDb : scaleBottomDb;
    return juce::jlimit(0.0f, 1.0f, 1.0f - (c - scaleBottomDb) / -scaleBottomDb) * height;
}

void VinylInAudioLevel::paint(juce::Graphics& g)
{
    AudioLevelIndicator::paint(g);

    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (w < 1.0f || h < 1.0f)
        return;
    const auto y = gateY(adaptor != nullptr ? adaptor->cutoff.getParamValue() : scaleBottomDb, h);
    const auto accent = findColour(StyleSheet::accentColorId, true);

    g.setGradientFill(
        { accent.withAlpha(0.3f), 0.0f, y, juce::Colour(gateShadeColour).withAlpha(0.55f), 0.0f, y + 25.0f, false });
    g.fillRect(0.0f, y, w, h - y);

    g.setColour(findColour(StyleSheet::panelColorId, true));
    g.drawRect(getLocalBounds(), 1);

    // The line goes over the outline and stays inside the meter, so a gate at either end of the scale
    // (the bottom row at -80 dB) is still seen.
    const auto lineTop = juce::jlimit(0.0f, juce::jmax(0.0f, h - 2.0f), y - 1.0f);
    g.setColour(accent);
    g.fillRect(0.0f, lineTop, w, 2.0f);
}
