// The compressor panel's layouts (full views and mini) and its background.
#include "ui/effects/dynamics/CompressorUI.h"

#include "effects/dynamics/Compressor.h"
#include "ui/toolkit/PaintHeader.h"

namespace
{
using P = CompressorProcessor;

// The casts drop the fraction of position and size separately, so neighbours can end up a pixel
// apart: x 10.6 with width 20.6 ends at 30, while the next one, at 31.2, starts at 31.
void place(juce::Component& c, float x, float y, float w, float h) { c.setBounds((int) x, (int) y, (int) w, (int) h); }
} // namespace

// Places the meters and view toggles first, then what the chosen view needs, and last the
// saturation row, whose height depends on bounds the view has just set.
void CompressorUI::resized()
{
    const int W = getWidth(), H = getHeight();
    if (W < 150 || H < 100)
        return;
    if (isMiniLayout())
    {
        resized_mini();
        compactView.enter(*this, { &historyGraph, transferCurve.get() });
        return;
    }
    // Runs before the visibility calls below, so that what they set for the chosen view is what
    // remains.
    compactView.leave();

    const bool resp = responseButton.getToggleState(), inp = inputButton.getToggleState();
    // The width is split into twelfths and each meter is centred in an outer one. At 715 wide, u
    // is about 59.6, mW 39.7 and the margin m 9.9.
    const float u = (float) W / 12.0f, mW = 2.0f * u / 3.0f, m = (u - mW) / 2.0f;

    // resized_mini() turns the curve on whatever the toggles say, so a full layout has to set it
    // again from the toggle.
    transferCurve->setVisible(resp);
    place(inputMeter, m, 4.0f, mW, (float) (H / 2));
    place(responseButton, u / 3.0f + 10.0f, (float) H - 44.0f, mW - 15.0f, 20.0f);
    place(inputButton, u / 3.0f + 10.0f, (float) H - 24.0f, mW - 15.0f, 20.0f);
    for (int index : { (int) P::thresholdIndex, (int) P::ratioIndex, (int) P::attackIndex, (int) P::releaseIndex })
        knob(index).setVisible(! inp);
    autoReleaseButton.setVisible(! inp);

    // Mirrors the input meter's margin at the right edge. The makeup button and mix knob are then
    // chained to the meter's bottom, so their order here matters.
    const float oX = (float) W - mW - m;
    place(outputMeter, oX, 4.0f, mW, (float) (H / 2));
    place(autoMakeupButton, oX, (float) outputMeter.getBottom() + 4.0f, mW, 15.0f);
    place(knob(P::mixIndex), oX, (float) autoMakeupButton.getBottom() + 4.0f, mW, 50.0f);

    if (! inp && ! resp)
        layoutHistoryView(u);
    if (inp)
        layoutInputView(u);
    if (resp)
        layoutResponseView(u);

    // Reads bounds written by the view layouts, so it must follow them: level with the detector
    // buttons in the response view, just under midSideButton in the input view, otherwise 15 px
    // above the release knob's bottom.
    const int saturationY = resp ? peakButton.getY()
                                 : (inp ? midSideButton.getBottom() : knob(P::releaseIndex).getBottom() - 15);
    layoutSaturationButtons(u, saturationY);
}

// The graph fills the height between the outer columns and the knobs lie over its bottom edge,
// hence toBack().
void CompressorUI::layoutHistoryView(float u)
{
    const int W = getWidth(), H = getHeight();
    place(historyGraph, u, 0.0f, (float) W - 2.0f * u, (float) H);
    historyGraph.toBack();
    // Knob size follows the graph's width plus height. At 715 x 520 the graph is 595 x 520, so k
    // is 1115 / 12 = 92 and the knobs start at y = 424.
    const int k = (historyGraph.getWidth() + historyGraph.getHeight()) / 12;
    const auto y = (float) (historyGraph.getBottom() - k - 4);
    const auto c = (float) (W / 2), kf = (float) k;
    place(knob(P::thresholdIndex), c - 2.0f * kf, y, kf, kf);
    place(knob(P::ratioIndex), c - kf, y, kf, kf);
    // Attack and release are 10 px shorter to leave room for the auto-release button beneath, and
    // their boxes overlap by a fifth of k.
    place(knob(P::attackIndex), c, y, kf, kf - 10.0f);
    place(knob(P::releaseIndex), c + 0.8f * kf, y, kf, kf - 10.0f);
    const auto& release = knob(P::releaseIndex);
    // Half the knob's width, offset by a quarter, which centres it; it rises 3 px into the knob's
    // box.
    autoReleaseButton.setBounds(release.getX() + (release.getWidth() / 2) / 2, release.getBottom() - 3,
                                release.getWidth() / 2, 15);
}

void CompressorUI::layoutInputView(float u)
{
    const int W = getWidth(), H = getHeight();
    place(historyGraph, u, 0.0f, (float) W - 2.0f * u, (float) (2 * H / 3));
    historyGraph.toBack();
    // The 18 px below the history leave room for the 12 px header that paintHeaders() draws above
    // the equaliser. At H = 520 the history ends at 346 and the equaliser starts at 364.
    const int t = 2 * H / 3 + 18;
    place(*eqGraph, 3.0f * u + 4.0f, (float) t, 8.0f * u - 8.0f, (float) (H - t - 15));
    place(*eqBandControls, 3.0f * u + 4.0f, (float) (H - 19), 8.0f * u - 4.0f, 15.0f);
    enableEqButton.setBounds(eqGraph->getX() + 5, eqGraph->getY() + 5, 15, 15);
    // The button lies inside the graph's bounds, so it has to be above it in z-order; false leaves
    // the keyboard focus where it is.
    enableEqButton.toFront(false);

    const float x = u + 4.0f, cw = 2.0f * u - 8.0f;
    place(sidechainCombo, x, (float) eqGraph->getY(), cw, 15.0f);
    place(auditionButton, x, (float) sidechainCombo.getBottom(), cw, 15.0f);
    place(midSideButton, x, (float) auditionButton.getBottom() + 23.0f, cw, 15.0f);
    // The link knob takes the same strip as the first routing row below, so the two must not be
    // shown together. This function only places them.
    place(knob(P::stereoLinkIndex), x, (float) midSideButton.getBottom(), cw, 15.0f);
    // The routing buttons fill the right two thirds; the left third stays free for the row labels
    // drawn by paintHeaders().
    const auto b = (float) midSideButton.getBottom(), bw = cw / 3.0f;
    place(midByMidButton, x + bw, b, bw, 15.0f);
    place(midBySideButton, x + 2.0f * bw, b, bw, 15.0f);
    place(sideByMidButton, x + bw, b + 15.0f, bw, 15.0f);
    place(sideBySideButton, x + 2.0f * bw, b + 15.0f, bw, 15.0f);
}

void CompressorUI::layoutResponseView(float u)
{
    const int W = getWidth(), H = getHeight();
    // Must be placed before the curve, which takes its position and height from this graph. The 84
    // px left below hold the knobs and mode buttons.
    place(historyGraph, u, 0.0f, (float) W - 2.0f * u, (float) (H - 84));
    historyGraph.toBack();
    // The curve's level scale lines up with the history's.
    const float y0 = historyGraph.get_Y_for_dB(0.0f), y60 = historyGraph.get_Y_for_dB(-60.0f);
    place(*transferCurve, (float) historyGraph.getX() + 20.0f, (float) historyGraph.getY() + y0,
          0.66f * (float) historyGraph.getWidth(), y60 - y0);

    const auto k = (float) ((historyGraph.getWidth() + historyGraph.getHeight()) / 15);
    // Everything below hangs from the curve's bottom edge, and each knob pair starts from the
    // right edge of the one before, so the order of these calls matters.
    const auto B = (float) transferCurve->getBottom();
    place(knob(P::lookaheadIndex), u + 16.0f, B + 16.0f, k, k - 10.0f);
    place(knob(P::kneeIndex), u + 16.0f + 0.8f * k, B + 16.0f, k, k - 10.0f);
    const auto kneeRight = (float) knob(P::kneeIndex).getRight();
    place(knob(P::thresholdIndex), kneeRight + 8.0f, B + 8.0f, k, k);
    place(knob(P::ratioIndex), kneeRight + 8.0f + 0.9f * k, B + 8.0f, k, k);
    const auto ratioRight = (float) knob(P::ratioIndex).getRight();
    place(knob(P::attackIndex), ratioRight + 8.0f, B + 16.0f, k, k - 10.0f);
    place(knob(P::releaseIndex), ratioRight + 8.0f + 0.75f * k, B + 16.0f, k, k - 10.0f);
    const auto& release = knob(P::releaseIndex);
    autoReleaseButton.setBounds(release.getX() + (release.getWidth() / 2) / 2, release.getBottom() - 3,
                                release.getWidth() / 2, 15);

    // Two rows of paired buttons, then a 16 px gap that holds the 12 px "Detector" header above
    // the third row.
    const auto x = (float) (3 * W / 4), bw = u - 4.0f;
    place(compressButton, x, B + 20.0f, bw, 15.0f);
    place(expandButton, x + bw, B + 20.0f, bw, 15.0f);
    place(downButton, x, B + 35.0f, bw, 15.0f);
    place(upButton, x + bw, B + 35.0f, bw, 15.0f);
    place(peakButton, x, (float) downButton.getBottom() + 16.0f, bw, 15.0f);
    place(rmsButton, x + bw, (float) downButton.getBottom() + 16.0f, bw, 15.0f);
}

void CompressorUI::layoutSaturationButtons(float u, int y)
{
    // The three buttons end at the panel's right edge and reach 8 px further left than the outer
    // column. The lamp sits 4 px above them.
    const float w = (u + 8.0f) / 3.0f, x = (float) getWidth() - u - 8.0f;
    place(softClipButton, x, (float) y, w, 20.0f);
    place(tradSatButton, x + w, (float) y, w, 20.0f);
    place(tapeSatButton, x + 2.0f * w, (float) y, w, 20.0f);
    shaperLED.setBounds(getWidth() - 12, softClipButton.getY() - 13, 9, 9);
}

void CompressorUI::resized_mini()
{
    const int W = getWidth(), H = getHeight();
    // The graph's left 17 px fall outside the panel, while its right edge still meets the panel's:
    // -17 + W + 17 = W.
    historyGraph.setBounds(-17, 0, W + 17, H);
    historyGraph.toFront(false);
    // Needs the bounds set above. The curve then runs from the 0 dB line to the bottom, and goes
    // to the front after the graph so that it stays on top.
    const auto y0 = (int) historyGraph.get_Y_for_dB(0.0f);
    transferCurve->setBounds(0, y0, W, H - y0);
    transferCurve->setVisible(true);
    transferCurve->toFront(false);
}

//==== Background =====================================================================================
void CompressorUI::paint(juce::Graphics& g)
{
    refreshColors();
    const int W = getWidth(), H = getHeight();
    if (W < 300 || H < 300)
        return;
    const float u = (float) W / 12.0f;
    const auto colour = [this](int id) { return StyleSheet::paletteColour(*this, id, juce::Colours::grey); };
    const auto viewsY = (float) responseButton.getY();

    g.setColour(colour(StyleSheet::panelColorId));
    // The box is tied to the response button: with that at H - 44 it runs from H - 68 to H,
    // enclosing the title and both toggles.
    g.fillRoundedRectangle(u / 3.0f, viewsY - 24.0f, 2.0f * u / 3.0f + 20.0f, 68.0f, 4.0f);
    g.fillRect(u, 0.0f, (float) W - 2.0f * u, (float) H);
    paintHeader2(g, this, "Views", { u / 3.0f, viewsY - 20.0f, 2.0f * u / 3.0f, 15.0f });

    const juce::String view = inputButton.getToggleState() ? "Input"
                                                           : (responseButton.getToggleState() ? "Response" : "");
    // The pivot is level with the text box's middle and just left of it, so a quarter turn makes
    // the view's name read upwards, from about H - 14 to H - 82.
    const auto pivot = juce::Point<float>(11.5f, (float) H - 11.5f);
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, pivot.x, pivot.y));
    g.setColour(colour(StyleSheet::textColorId).withAlpha(0.5f));
    g.setFont(juce::Font(15.0f, juce::Font::italic));
    g.drawText(view, juce::Rectangle<float>(14.0f, (float) H - 19.0f, 68.0f, 15.0f), juce::Justification::centredLeft,
               true);
    // Undoes the rotation; without it the headers below would be drawn sideways.
    g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi, pivot.x, pivot.y));

    paintHeaders(g);
}

void CompressorUI::paintHeaders(juce::Graphics& g)
{
    // Titles follow the visibility of the component they sit on, so a view change needs no list of
    // its own here. A factor of 2 stretches the title over a pair of equal buttons.
    const auto over = [&](juce::Component& c, const char* title, int widthFactor) {
        if (c.isVisible())
            paintHeader2(g, this, title,
                         { (float) c.getX(), (float) c.getY() - 12.0f, (float) (c.getWidth() * widthFactor), 12.0f });
    };
    over(compressButton, "Mode", 2);
    over(sidechainCombo, "Trigger", 1);
    over(*eqGraph, "Input Filter", 1);
    over(midSideButton, "Stereo", 1);
    over(peakButton, "Detector", 2);

    if (midByMidButton.isVisible())
    {
        g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white));
        g.setFont(12.0f);
        // Each label takes the button's own rectangle moved one width to the left, into the third
        // that layoutInputView() keeps free.
        for (auto [button, text] : { std::pair(&midByMidButton, "M -> "), std::pair(&sideByMidButton, "S  -> ") })
            g.drawText(text, button->getBounds().translated(-button->getWidth(), 0).withHeight(15),
                       juce::Justification::centred, true);
    }
}
