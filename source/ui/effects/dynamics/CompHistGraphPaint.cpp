// The history graph's frame: the shaded level area, the history image, the info layer and the sheen.
#include "ui/effects/dynamics/CompHistGraph.h"

#include "effects/dynamics/Compressor.h"
#include "ui/toolkit/PaintShine.h"

#include <cmath>

namespace
{
using P = CompressorProcessor;

// The upward modes work on levels at or below the threshold, the others on levels at or above it.
// shadeLevelArea uses this to choose both the side it fades and the end of the range where it
// measures the full gain.
bool isUpwardMode(int mode) { return mode == P::CompressUp || mode == P::ExpandUp; }

// Labels closer than this to the one above are skipped.
constexpr float labelSpacing = 10.0f;
} // namespace

juce::Colour CompHistGraph::colour(int id) const { return StyleSheet::paletteColour(*this, id, juce::Colours::grey); }

// Gathers the state the picture is drawn from: scroll position, layout, mouse, and the compressor
// settings behind the shading. Anything new that paint starts to depend on belongs here too.
void CompHistGraph::describeFrame(FrameSignature& frame)
{
    frame.add(needsFullRedraw).add(writePos).add(isLive()).add(separatorProportion).add(infoButton.getToggleState());
    frame.add(mouseHeld).add(mousePosition.x).add(mousePosition.y).add(minDB);
    frame.add(getScreenPosition().x).add(getScreenPosition().y);
    // The values below come from the processor, so without one the signature ends with the view's
    // own state.
    if (compressor == nullptr)
        return;
    const LockFreeQueue::Ptr in = compressor->historyInputQueue;
    // Adds whether more than three values are waiting, not how many: 4 and 400 add the same value,
    // 3 and 4 differ.
    frame.add(in != nullptr && in->getNumReady() > 3);
    // The shading and the threshold line follow the compressor's settings.
    const float threshold = thresholdDb();
    // The gain curve is sampled at the threshold and at inputs 0.001 and 1.0, the points from
    // which shadeLevelArea takes its scaling.
    frame.add((int) compressor->compressorMode.load(std::memory_order_relaxed)).add(threshold).add(gainFor(threshold));
    frame.add(compressor->getGainTargetFor(0.001f)).add(compressor->getGainTargetFor(1.0f));
}

// refreshGraph runs first so that the image drawn below already holds the newest columns. The
// shading goes under that image, the info layer and the shine over it.
void CompHistGraph::paint(juce::Graphics& g)
{
    refreshGraph();
    refreshColors();
    g.fillAll(colour(StyleSheet::deepBackgroundColorId));
    shadeLevelArea(g);
    // Images are drawn with the context's current opacity, so it is set to full after the shading
    // has changed the fill.
    g.setOpacity(1.0f);
    g.drawImageAt(historyImage, 0, 0);
    paintInfo(g);
    paintShine(g, this);
}

// Builds one vertical gradient with a stop every 5 pixels, each coloured by the gain the
// compressor applies at that row's level. Both ends are clear, so the shading fades out at the
// separator and at the bottom edge.
void CompHistGraph::shadeLevelArea(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float top = separatorProportion * (float) h;
    // An area under 5 pixels high is skipped, which also keeps the division by its height below
    // away from zero.
    if (w < 1 || (float) h - top < 5.0f)
        return;

    const int mode = (int) compressor->compressorMode.load(std::memory_order_relaxed);
    const float threshold = thresholdDb();
    // The lower limit of 1 on this gain and on the full one keeps both usable as divisors when the
    // compressor applies no gain.
    const float thresholdGain = juce::jlimit(1.0f, 6.0f, std::abs(gainFor(threshold)));
    const float full = juce::jlimit(1.0f, 60.0f,
                                    std::abs(compressor->getGainTargetFor(isUpwardMode(mode) ? 0.001f : 1.0f)));
    // A threshold of exactly 0 dB would divide by zero, so a tiny value stands in and a saturates
    // at 1 for nearly any gain.
    const float divisor = threshold == 0.0f ? 0.001f : threshold;
    const auto accent = colour(StyleSheet::accentColorId);
    const auto clear = colour(StyleSheet::deepBackgroundColorId).withAlpha(0.0f);

    juce::ColourGradient shade(clear, 0.0f, top, clear, 0.0f, (float) h, false);
    for (float y = top; y < (float) h; y += 5.0f)
    {
        const float level = get_dB_for_Y((int) y);
        const float gain = gainFor(level);
        const float a = juce::jmin(std::abs(gain / divisor), 1.0f);
        const float b = juce::jmin(std::abs(gain / full), 1.0f);
        const float c = 1.0f - juce::jmin(std::abs(gain - thresholdGain) / thresholdGain, 1.0f);
        const bool acting = isUpwardMode(mode) ? level <= threshold : level >= threshold;
        // On the acting side the colour fades as gain grows. With threshold -20, gain -5 and full
        // 15, a is 0.25 and b is 0.33, so alpha is scaled by 0.67 * 0.5 = 0.33; at gain -10, a
        // reaches 0.5 and the row is clear.
        const auto row = acting
                             ? accent.withRotatedHue(-0.5f * a).withMultipliedAlpha(
                                 (1.0f - b) * (1.0f - juce::jmin(2.0f * a, 1.0f)))
                             : accent.withRotatedHue(-0.2f * b).withMultipliedAlpha(c).withMultipliedBrightness(0.8f);
        // The limits keep the rows off positions 0 and 1, where the clear end stops sit.
        shade.addColour(juce::jlimit(0.01, 0.99, (double) ((y - top) / ((float) h - top))), row);
    }
    g.setGradientFill(shade);
    g.fillRect(0.0f, top, (float) w, (float) h - top);
}

// Draws the three values under the mouse, each as a dot on its curve with a label beside it.
// Nothing is drawn while live, since the columns would move under the mouse, or while the mouse is
// outside or in column 0.
void CompHistGraph::paintReadouts(juce::Graphics& g)
{
    const int w = getWidth();
    const auto at = mousePosition;
    if (at.x < 1 || ! getLocalBounds().contains(at) || isLive())
        return;
    // Maps a pixel column to a ring buffer slot: the rightmost column reads slot writePos - 1.
    // With writePos 10, width 1200, x 5 and length 500 the first remainder is -185, and the second
    // step turns it into 315, so a view wider than the history still gets a valid index.
    const int k = ((writePos - w + at.x + historyLength) % historyLength + historyLength) % historyLength;
    struct Readout
    {
        const char* name;
        float value, y;
        int dotColour;
    };
    g.setFont(12.0f);
    for (const auto& r :
         { Readout { "IN ", inputHistory[k], get_Y_for_dB(inputHistory[k]), StyleSheet::textColorId },
           Readout { "OUT ", outputHistory[k], get_Y_for_dB(outputHistory[k]), StyleSheet::textColorId },
           Readout { "GR ", grHistory[k], get_Y_for_GR(grHistory[k]), StyleSheet::accentColorId } })
    {
        const juce::Rectangle<float> box((float) at.x + 3.0f, r.y, 80.0f, 20.0f);
        g.setColour(colour(StyleSheet::backgroundColorId).withAlpha(0.6f));
        g.fillRoundedRectangle(box, 6.0f);
        const auto dot = colour(r.dotColour);
        g.setColour(dot.withBrightness(juce::jmin(1.0f, dot.getBrightness() * 1.2f)));
        g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre({ (float) at.x, r.y }));
        g.drawText(r.name + juce::String(r.value, 1) + " dB", box, juce::Justification::centred, false);
    }
}

void CompHistGraph::paintGrids(juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto raised = colour(StyleSheet::raisedColorId);
    const auto text = colour(StyleSheet::textColorId);
    const auto line = [&](float y, float alpha) {
        g.setColour(raised.withAlpha(alpha));
        g.drawHorizontalLine((int) y, 4.0f, w - 4.0f);
    };

    // Levels: each line twice as far down as the last strong one is strong.
    for (float dB : { 0.0f, -1.0f, -3.0f })
        line(get_Y_for_dB(dB), 0.2f);
    // Starting from 3, the doubling picks 6, 12 and 24 as strong lines and leaves 9 and 18 faint.
    float strong = 3.0f;
    for (float dB : { 0.0f, 1.0f, 3.0f, 6.0f, 9.0f, 12.0f, 18.0f, 24.0f })
    {
        const bool isStrong = dB >= 6.0f && dB == 2.0f * strong;
        if (isStrong)
            strong = dB;
        line(get_Y_for_dB(-dB), isStrong ? 0.2f : 0.1f);
    }
    g.setColour(text);
    // Far above the view, so the first label passes the spacing test.
    float lastLabel = -1.0e6f;
    for (int dB : { 0, 1, 3, 6, 12, 24, 48, 60 })
    {
        const float y = get_Y_for_dB((float) -dB);
        if (y - lastLabel <= labelSpacing)
            continue;
        g.drawText(juce::String(dB), juce::Rectangle<float>(0.0f, y - 20.0f, 20.0f, 20.0f),
                   juce::Justification::centred);
        lastLabel = y;
    }

    // Reductions, down to the deepest the strip labels.
    const float shown = getGridReduction();
    // The first three lines are strong by position, which moves strong on to 3; from there
    // doubling picks 6, 12, 24 and 48. The index must advance on each pass, so it stays on the
    // left of the test.
    strong = 1.0f;
    int index = 0;
    for (float dB : { 0.0f, 1.0f, 3.0f, 6.0f, 9.0f, 12.0f, 18.0f, 24.0f, 36.0f, 48.0f, 60.0f })
    {
        if (dB > shown)
            break;
        const bool isStrong = index++ < 3 || dB == 2.0f * strong;
        if (isStrong && dB > strong)
            strong = dB;
        line(get_Y_for_GR(-dB), isStrong ? 0.2f : 0.1f);
    }
    const auto accent = colour(StyleSheet::accentColorId);
    g.setColour(accent.withBrightness(juce::jmin(1.0f, accent.getBrightness() * 1.2f)));
    lastLabel = -1.0e6f;
    for (int dB : { 1, 3, 6, 12, 24, 48, 60 })
    {
        // A line at the deepest reduction is drawn but gets no label: with 12 shown, the labels
        // stop at 6.
        if ((float) dB >= shown)
            break;
        const float y = juce::jmax(-10.0f, get_Y_for_GR((float) -dB) - 10.0f);
        if (y - lastLabel <= labelSpacing)
            continue;
        g.drawText(juce::String(dB), juce::Rectangle<float>(0.0f, y, 20.0f, 20.0f), juce::Justification::centred);
        lastLabel = y;
    }
}

// Draws the info layer while its button is on, or for as long as the mouse is held. The grids come
// late so that their lines and labels lie over the top band and the separator.
void CompHistGraph::paintInfo(juce::Graphics& g)
{
    if (! infoButton.getToggleState() && ! mouseHeld)
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto text = colour(StyleSheet::textColorId);
    paintReadouts(g);

    g.setColour(text.withAlpha(0.66f));
    g.drawLine(4.0f, getThresholdY(), w - 4.0f, getThresholdY());

    g.setColour(colour(StyleSheet::backgroundColorId).withAlpha(0.8f));
    g.fillRect(0.0f, 0.0f, w, juce::jmin(h, 22.0f));
    // Replaces the larger font paintReadouts may have left; the grid labels and the threshold
    // value below use this one.
    g.setFont(10.0f);

    const float s = separatorProportion * h;
    g.setColour(colour(StyleSheet::deepBackgroundColorId));
    g.drawLine(0.0f, s, w, s, 6.0f);
    g.setColour(juce::Colours::lightblue.withAlpha(0.7f));
    for (const auto& l : { juce::Line<float>(2, s - 2, 10, s - 3), juce::Line<float>(2, s + 2, 10, s + 3),
                           juce::Line<float>(2, s, 18, s), juce::Line<float>(10, s - 3, 18, s - 2),
                           juce::Line<float>(10, s + 3, 18, s + 2) })
        g.drawLine(l, 1.0f);

    paintGrids(g);

    if (mouseHeld)
    {
        g.setColour(text);
        g.drawText(juce::String(thresholdDb(), 1), juce::Rectangle<float>(0.0f, getThresholdY(), 20.0f, 20.0f),
                   juce::Justification::centred);
    }
}
