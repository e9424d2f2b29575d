// The overview path of the waveform view, built from the player's RMS cache and kept while its key holds.
#include "ui/sampler/WaveformViewer.h"

namespace
{
// The height of an RMS value as a fraction of the half height: -48 dB and below is the centre line.
float levelOf(float rms)
{
    // An RMS of 1 (0 dB) gives 48/51, about 0.94, and 0.1 (-20 dB) gives 28/51, about 0.55; the
    // full height is reached at +3 dB. Zero takes its own branch because it has no logarithm.
    const float level = rms > 0.0f ? (std::max(20.0f * std::log10(rms), -100.0f) + 48.0f) / 51.0f : -52.0f / 51.0f;
    return juce::jlimit(0.0f, 1.0f, level);
}
} // namespace

// Draws one closed outline: from the right end leftwards along the top, then back along the
// bottom. The key is stored at the very end, so a build that stops early does not count as done.
void WaveformViewer::RebuildPath()
{
    auto* player = getSampler();
    const int w = getWidth(), h = getHeight();
    if (player == nullptr || w < 20 || h < 10)
        return;

    const auto file = player->getClip().getFile();
    const juce::String filePath = file.existsAsFile() ? file.getFullPathName() : juce::String();
    const bool recordingOrStacking = player->isRecording() || player->isStacking();
    const int length = (int) clipLength();
    const auto fw = (float) w, fh = (float) h;

    // While recording or stacking, the content can change under an unchanged key, so the path is
    // built every time. cachedRecording forces one more build after it has ended.
    if (! path.isEmpty() && fw == cachedWidth && fh == cachedHeight && visibleStart == cachedStart
        && visibleWidth == cachedVisibleWidth && length == cachedLength && filePath == cachedFile
        && ! recordingOrStacking && ! cachedRecording)
        return;

    // Counted before the path is cleared, so that describeFrame also notices a path that stays
    // empty because the view is off screen.
    ++pathBuilds;
    path.clear();
    if (! isOnScreen())
        return;
    path.startNewSubPath(fw, fh / 2.0f);

    // The fill is made first: the centre line shows in it even when too few samples give no waveform.
    const auto base = findColour(StyleSheet::panelColorId);
    baseColour = base;
    fill = juce::ColourGradient(base, fw, fh / 2.0f, base, 0.0f, fh / 2.0f, false);

    const float visibleSamples = (float) length * visibleWidth;
    if (visibleSamples >= 100.0f)
    {
        const int samplesPerPixel = (int) (visibleSamples / fw);
        auto positionAt = [&](int x) {
            const float f = (float) x / fw;
            return (int) ((visibleStart + f * visibleWidth) * (float) length);
        };

        // The top edge takes a point every 3 pixels, or more in wide views: 3000 pixels give a
        // step of 6. The bottom edge goes pixel by pixel.
        const int step = std::max(w / 500, 3);
        int point = 0;
        for (int x = w - 1; x > 1; x -= step, ++point)
        {
            const float f = (float) x / fw;
            const float rms = player->getCachedRMS(positionAt(x), samplesPerPixel, 0);
            if (point % 4 == 0)
            {
                // Louder points are brighter and more saturated, and the colour fades towards both
                // sides: at x = 100 of 400 the alpha factor is 0.5.
                auto c = base.withSaturation(rms * 0.2f + 0.3f)
                             .withMultipliedBrightness(rms * 0.8f + 0.05f)
                             .withRotatedHue((1.0f - rms) * 0.1f)
                             .withMultipliedAlpha(1.0f - 2.0f * (float) (int) std::abs((float) x - fw / 2.0f) / fw);
                if (recordingOrStacking)
                    c = c.interpolatedWith(juce::Colours::red, 0.5f);
                // The gradient starts at the right edge, hence 1 - f.
                fill.addColour(1.0 - (double) f, c);
            }
            path.lineTo((float) x, fh / 2.0f - levelOf(rms) * fh / 2.0f);
        }

        for (int x = 1; x < w - 1;)
        {
            x += 1;
            const float rms = player->getCachedRMS(positionAt(x), samplesPerPixel, 1);
            path.lineTo((float) x, fh / 2.0f + levelOf(rms) * fh / 2.0f);
        }
        path.closeSubPath();

        const bool navigatorShown = navigator != nullptr && navigator->isVisible();
        const float navigatorHeight = navigator != nullptr ? (float) navigator->getHeight() : 0.0f;
        // Leaves a margin of 4 pixels. A visible navigator takes half its height off the waveform
        // and moves it up by a quarter of its height.
        const auto transform =
            navigatorShown ? juce::AffineTransform::scale((fw - 8.0f) / fw, ((fh - 8.0f) - navigatorHeight / 2.0f) / fh)
                                 .translated(4.0f, 4.0f - navigatorHeight / 4.0f)
                           : juce::AffineTransform::scale((fw - 8.0f) / fw, (fh - 8.0f) / fh).translated(4.0f, 4.0f);
        path.applyTransform(transform);
    }

    cachedWidth = fw;
    cachedHeight = fh;
    cachedStart = visibleStart;
    cachedVisibleWidth = visibleWidth;
    cachedLength = length;
    cachedFile = filePath;
    cachedRecording = recordingOrStacking;
}
