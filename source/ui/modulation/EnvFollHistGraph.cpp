/*
 * Draws the scrolling history of an envelope follower into an off-screen image and stretches that
 * over the component. The values of the last paint are shared state: paint() joins the new line to
 * them, and describeFrame() compares against them to tell when scrolling can stop.
 */
#include "ui/modulation/EnvFollModUI.h"

#include "ui/toolkit/PaintShine.h"

EnvFollModUI::HistGraph::HistGraph(EnvFollMod* s) : source(s) { setEdgeFadeEnabled(true); }

void EnvFollModUI::HistGraph::resized()
{
    // A small graph keeps its history and stretches it; a new size clears it.
    if (getWidth() < 100 || getHeight() < 50)
        return;
    const int iw = juce::jmin(getWidth(), maxImageWidth), ih = juce::jmin(getHeight(), maxImageHeight);
    // Rescaling serves to get an image of the new size; its content is wiped next.
    image = image.rescaled(iw, ih, juce::Graphics::lowResamplingQuality);
    image.clear(image.getBounds(), findColour(StyleSheet::deepBackgroundColorId));
}

void EnvFollModUI::HistGraph::describeFrame(FrameSignature& frame)
{
    const float out = juce::jlimit(0.0f, 1.0f, source->getShownOutput());
    const float in = juce::jlimit(0.0f, 1.0f, source->getShownHeldInput());
    frame.add(out).add(in);
    // Each paint scrolls 2 px, so a steady line needs half the width in paints to fill the image:
    // over 51 for a width of 100. Until then the paint counter keeps the signature changing.
    const bool flat = out == previousOutput && in == previousHeld && steadyFrames > image.getWidth() / 2 + 1;
    if (! flat)
        frame.add(framesPainted);
}

void EnvFollModUI::HistGraph::paint(juce::Graphics& g)
{
    refreshColors();
    const float out = juce::jlimit(0.0f, 1.0f, source->getShownOutput());
    const float in = juce::jlimit(0.0f, 1.0f, source->getShownHeldInput());
    // Must be compared before the previous values are overwritten below.
    steadyFrames = out == previousOutput && in == previousHeld ? steadyFrames + 1 : 0;
    ++framesPainted;
    const int iw = image.getWidth(), ih = image.getHeight();

    image.moveImageSection(0, 0, 2, 0, iw - 2, ih);
    // Three columns, since the new line starts where the last one ended: at a width of 100, that
    // end at x = 99 has moved to 97.
    const int fresh = juce::jmin(iw, 3);
    image.clear({ iw - fresh, 0, fresh, ih }, findColour(StyleSheet::deepBackgroundColorId));

    {
        juce::Graphics ig(image);
        ig.setOpacity(1.0f);
        const float x0 = static_cast<float>(iw - 3), x1 = static_cast<float>(iw - 1);
        const float span = static_cast<float>(ih - 8);
        ig.setColour(findColour(StyleSheet::raisedColorId).withAlpha(0.6f));
        ig.drawLine(x0, (1.0f - previousHeld) * span + 4.0f, x1, (1.0f - in) * span + 4.0f, 1.0f);
        ig.setColour(findColour(StyleSheet::accentColorId));
        ig.drawLine(x0, (1.0f - previousOutput) * span + 4.0f, x1, (1.0f - out) * span + 4.0f, 1.6f);
    }
    previousHeld = in;

    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, iw, ih);
    previousOutput = out;

    paintShine(g, this);
}
