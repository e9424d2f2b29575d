/*
 * Keeps a scrolling picture of the compressor's input, output and gain reduction. refreshGraph()
 * moves new values from the compressor's three queues into ring arrays that share writePos, and
 * drawNewColumns() shifts the image left and draws only the new columns. The separator splits the
 * height into a reduction strip above and a level area below, and the scale functions serve
 * drawing and mouse handling alike. Anything that alters these scales or the size must set
 * needsFullRedraw, because columns already drawn are not corrected otherwise. Holding the mouse
 * down pauses the live history.
 */
#include "ui/effects/dynamics/CompHistGraph.h"

#include "effects/dynamics/Compressor.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <array>
#include <cmath>

namespace
{
using P = CompressorProcessor;
// The constructor reads and the destructor writes under these keys, so renaming one abandons the
// settings already stored.
const juce::String infoKey { "infoEnabled" }, separatorKey { "graph_separator_prop" };

// A stored proportion outside the strip's span would turn the level area's span negative.
float storedSeparator(const juce::var& v)
{
    const auto s = (float) (double) v;
    // jlimit() lets a NaN through, so finiteness is tested first; the fallback is the
    // constructor's own default.
    return std::isfinite(s) ? juce::jlimit(CompHistGraph::minSeparator, CompHistGraph::maxSeparator, s) : 0.33f;
}
} // namespace

CompHistGraph::CompHistGraph(CompressorProcessor* c)
    : compressor(c), historyImage(juce::Image::ARGB, 400, 400, true), zoomButton(c)
{
    inputHistory.insertMultiple(0, minDB, historyLength);
    outputHistory.insertMultiple(0, minDB, historyLength);
    // get_Y_for_GR() holds values to 0 or below, so this 1.0 is drawn as no reduction.
    grHistory.insertMultiple(0, 1.0f, historyLength);

    separatorProportion = storedSeparator(compressor->getSetting(separatorKey, 0.33));
    infoButton.setClickingTogglesState(true);
    infoButton.setToggleState((bool) compressor->getSetting(infoKey, true), juce::dontSendNotification);
    infoButton.setTooltip("info");
    infoButton.setColour(juce::TextButton::buttonColourId, juce::Colours::lightblue);
    infoButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::lightblue);
    infoButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    infoButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible(zoomButton);
    addAndMakeVisible(infoButton);

    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setEdgeFadeEnabled(true);
}

CompHistGraph::~CompHistGraph()
{
    // Both settings are stored only here, at the end, so the compressor must outlive the graph.
    compressor->setSetting(infoKey, infoButton.getToggleState());
    compressor->setSetting(separatorKey, separatorProportion);
}

//==== Scales =========================================================================================
CompHistGraph::Scale CompHistGraph::levelScale() const
{
    const auto h = (float) getHeight();
    // With a height of 300 and a separator of 0.33, the level area starts at 109 and spans 187
    // pixels, leaving 4 at the bottom.
    const float top = separatorProportion * h + 10.0f;
    // Never empty, so that a pixel always maps back to a level.
    return { top, juce::jmax(1.0f, h - top - 4.0f) };
}

float CompHistGraph::thresholdDb() const { return compressor->getMidiParam(P::thresholdIndex)->getParamValue(); }

float CompHistGraph::get_Y_for_dB(float dB) const
{
    const auto s = levelScale();
    // 0 dB lies at the top and minDB at the bottom, and the power of 2/3 gives levels near 0 dB
    // more pixels: an eighth of minDB already lies a quarter of the way down.
    return s.top + s.span * std::pow(juce::jlimit(0.0f, 1.0f, dB / minDB), 2.0f / 3.0f);
}

float CompHistGraph::get_dB_for_Y(int y) const
{
    const auto s = levelScale();
    const auto clamped = (float) (int) juce::jlimit(s.top, s.top + s.span, (float) y);
    // The power of 1.5 undoes the 2/3 of get_Y_for_dB(): a quarter of the way down gives an eighth
    // of minDB. Cutting to a whole pixel can land just above a fractional top, which the inner
    // limit catches.
    return minDB * std::pow(juce::jlimit(0.0f, 1.0f, (clamped - s.top) / s.span), 1.5f);
}

// A threshold of -20 dB gives -30, and one of 0 dB gives -3. The result is never zero, which
// get_Y_for_GR() relies on when dividing by it.
float CompHistGraph::getFullScaleReduction() const { return juce::jmin(1.5f * thresholdDb(), -3.0f); }

// The same factor as a positive amount, held to 6 to 60: a threshold of -20 dB gives 30, and 0 dB
// gives 6.
float CompHistGraph::getGridReduction() const { return juce::jlimit(6.0f, 60.0f, -1.5f * thresholdDb()); }

float CompHistGraph::get_Y_for_GR(float gr) const
{
    const float strip = separatorProportion * (float) getHeight();
    const float full = getFullScaleReduction();
    const float p = juce::jlimit(0.0f, 1.0f, juce::jlimit(full, 0.0f, gr) / full);
    // With a strip of 99 pixels and a full scale of -30, no reduction lies at y = 4, -3.75 at
    // 23.75 and -30 at 83. The outer limit keeps the line inside a strip too low for these
    // margins.
    return juce::jlimit(0.0f, juce::jmax(0.0f, strip), 4.0f + (strip - 20.0f) * std::pow(p, 2.0f / 3.0f));
}

float CompHistGraph::getThresholdY() const { return get_Y_for_dB(thresholdDb()); }

float CompHistGraph::gainFor(float dB) const
{
    // The compressor expects a linear level: -20 dB becomes 0.1, and -100 dB or less counts as
    // silence.
    return compressor->getGainTargetFor(dB > -100.0f ? std::pow(10.0f, dB / 20.0f) : 0.0f);
}

bool CompHistGraph::isLive() const
{
    if (mouseHeld)
        return false;
    // A playhead without a position counts as stopped.
    const auto position = sharedData->getPlayHead().getPosition();
    return position.hasValue() && position->getIsPlaying();
}

//==== History ========================================================================================
void CompHistGraph::refreshGraph()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const bool live = isLive();
    // While stopped or held, only a pending full redraw goes on, using the values already in the
    // arrays.
    if (! live && ! needsFullRedraw)
        return;

    const LockFreeQueue::Ptr in = compressor->historyInputQueue, out = compressor->historyOutputQueue,
                             gr = compressor->historyGainQueue;
    int n = 0;
    if (live)
    {
        // A few values are left to gather before a pass is worth drawing; a pending full redraw
        // does not wait for them.
        if ((in == nullptr || in->getNumReady() <= 3) && ! needsFullRedraw)
            return;
        const int a = in != nullptr ? in->readToArray(&inputHistory, writePos) : 0;
        const int b = gr != nullptr ? gr->readToArray(&grHistory, writePos) : 0;
        const int c = out != nullptr ? out->readToArray(&outputHistory, writePos) : 0;
        // writePos moves by the smallest count, so each step it takes is filled in all three
        // arrays: reads of 12, 12 and 10 advance it by 10. A missing queue counts as 0 and holds
        // it still.
        n = juce::jmin(a, b, c);
        writePos = (writePos + n) % juce::jmax(1, historyLength);
    }
    if (needsFullRedraw)
    {
        // One value per column across the whole image, whatever number was just read.
        n = historyImage.getWidth();
        needsFullRedraw = false;
    }
    drawNewColumns(n);
}

void CompHistGraph::drawNewColumns(int n)
{
    const int w = historyImage.getWidth(), h = historyImage.getHeight();
    if (n <= 0)
        return;
    n = juce::jmin(n, w);
    if (n < w)
    {
        // With a width of 400 and n = 5, columns 5-399 move to 0-394 and 395-399 are cleared. The
        // clearing is needed because the move leaves the old pixels there.
        historyImage.moveImageSection(0, 0, n, 0, w - n, h);
        historyImage.clear({ w - n, 0, n, h });
    }
    else
    {
        historyImage.clear(historyImage.getBounds());
    }

    juce::Path input, output, reduction;
    // The lines start one column before the new ones, at the heights kept from the last pass, so
    // that successive passes join without a gap.
    const auto x0 = (float) (w - n - 1);
    input.startNewSubPath(x0, lastInputY);
    output.startNewSubPath(x0, lastOutputY);
    reduction.startNewSubPath(x0, lastGrY);
    for (int i = 0; i < n; ++i)
    {
        // Counts back n values from writePos, so the newest lands in the last column. With a
        // length of 400, writePos = 2 and n = 5 the indices are 397, 398, 399, 0, 1. The second
        // modulo handles a negative sum, when n exceeds the history.
        const int k = ((historyLength - n + writePos + i) % historyLength + historyLength) % historyLength;
        const auto x = (float) (w - n + i);
        lastInputY = get_Y_for_dB(inputHistory[k]);
        lastOutputY = get_Y_for_dB(outputHistory[k]);
        lastGrY = get_Y_for_GR(grHistory[k]);
        input.lineTo(x, lastInputY);
        output.lineTo(x, lastOutputY);
        reduction.lineTo(x, lastGrY);
    }
    // The path is taken by value, so the open original remains for the stroke and gets no line
    // down the sides.
    const auto closedDown = [&](juce::Path p) {
        p.lineTo((float) (w - 1), (float) h);
        p.lineTo(x0, (float) h);
        p.closeSubPath();
        return p;
    };
    const auto inputArea = closedDown(input), outputArea = closedDown(output);

    juce::Graphics g(historyImage);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The gradients change colour around the threshold: at half the height the middle stops are
    // 0.47, 0.5 and 0.53. Holding f to 0.1-0.9 keeps the stops in rising order.
    const float f = juce::jlimit(0.1f, 0.9f, getThresholdY() / (float) juce::jmax(1, getHeight()));
    const auto fade = colour(StyleSheet::deepBackgroundColorId).withAlpha(0.0f);
    const auto vertical = [&](std::array<juce::Colour, 4> stops, juce::Colour bottom) {
        juce::ColourGradient gradient(stops[0], 0.0f, 0.0f, bottom, 0.0f, (float) h, false);
        gradient.addColour(juce::jmax(0.001, (double) f - 0.03), stops[1]);
        gradient.addColour((double) f, stops[2]);
        gradient.addColour(juce::jmin(0.999, (double) f + 0.03), stops[3]);
        return gradient;
    };

    const auto in = colour(StyleSheet::panelColorId).withRotatedHue(-0.07f).withMultipliedSaturation(0.8f);
    const auto b = [](juce::Colour c, float k) { return c.withMultipliedBrightness(k); };
    g.setGradientFill(vertical({ b(in, 0.4f), b(in, 0.3f), b(in, 0.1f), b(in, 0.0f) }, fade));
    g.fillPath(inputArea);
    g.setGradientFill(vertical({ b(in, 0.5f), b(in, 0.9f), b(in, 1.2f), b(in, 1.0f) }, b(in, 0.0f)));
    g.strokePath(input, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved));

    // The output is painted after the input and partly transparent, so the input shows through;
    // the reduction line goes on top of both.
    const auto o = colour(StyleSheet::raisedColorId);
    g.setGradientFill(vertical({ o.withAlpha(0.6f), o.withAlpha(0.5f), o.withAlpha(0.3f), o.withAlpha(0.4f) }, fade));
    g.fillPath(outputArea);
    g.setGradientFill(vertical({ b(o, 0.8f), b(o, 0.8f), b(o, 1.0f), b(o, 0.5f) }, b(o, 0.5f)));
    g.strokePath(output, juce::PathStrokeType(1.2f));

    const auto accent = colour(StyleSheet::accentColorId).withRotatedHue(0.1f);
    g.setColour(accent.withBrightness(juce::jmin(1.0f, accent.getBrightness() * 1.5f)));
    g.strokePath(reduction, juce::PathStrokeType(0.7f));
}

//==== Layout and mouse ===============================================================================
void CompHistGraph::resized()
{
    const int w = getWidth(), h = getHeight();
    // Below 30 pixels either way, the image and arrays keep their previous size, so historyLength
    // never becomes 0 here.
    if (w < 30 || h < 30)
        return;
    if (historyImage.getWidth() != w || historyImage.getHeight() != h)
    {
        historyImage = historyImage.rescaled(w, h, juce::Graphics::lowResamplingQuality);
    }
    // One history value per pixel of width. The arrays are refilled because the order of a ring
    // holds only for its old length.
    historyLength = w;
    inputHistory.resize(w);
    outputHistory.resize(w);
    grHistory.resize(w);
    juce::FloatVectorOperations::fill(inputHistory.getRawDataPointer(), minDB, w);
    juce::FloatVectorOperations::fill(outputHistory.getRawDataPointer(), minDB, w);
    juce::FloatVectorOperations::clear(grHistory.getRawDataPointer(), w);
    // Keeps the write position inside a shorter ring: 350 becomes 50 at a length of 300.
    writePos %= historyLength;
    // The image was stretched to the new size; the cleared history is drawn over it whole.
    needsFullRedraw = true;

    zoomButton.setBounds(w - 25, 3, 22, 22);
    infoButton.setBounds(w - 50, 4, 22, 22);
    repaint();
}

void CompHistGraph::mouseMove(const juce::MouseEvent& e)
{
    mousePosition = e.getPosition();
    const float strip = separatorProportion * (float) getHeight();
    // These two zones must match the tests in mouseDown(), or the cursor would promise a drag that
    // does not start.
    const bool nearThreshold = std::abs(e.position.y - getThresholdY()) < 10.0f;
    const bool nearSeparator = infoButton.getToggleState() && std::abs(e.position.y - strip) < 10.0f && e.x < 30;
    setMouseCursor(nearThreshold || nearSeparator ? juce::MouseCursor::UpDownResizeCursor
                                                  : juce::MouseCursor::NormalCursor);
}

void CompHistGraph::mouseDown(const juce::MouseEvent& e)
{
    mouseHeld = true;
    mousePosition = e.getPosition();
    const float strip = separatorProportion * (float) getHeight();
    auto* threshold = compressor->getMidiParam(P::thresholdIndex);
    // The threshold is tested first and so wins where the zones overlap. The separator can be
    // caught only in the left 30 pixels and with the info button on.
    if (std::abs(e.position.y - getThresholdY()) < 10.0f)
    {
        // Only its difference from -1 matters later: it marks a threshold drag in progress, whose
        // gesture mouseUp() has to end.
        thresholdDragStart = threshold->getValue();
        threshold->startGesture();
    }
    else if (infoButton.getToggleState() && std::abs(e.position.y - strip) < 10.0f && e.x < 30)
    {
        draggingSeparator = true;
    }
}

void CompHistGraph::mouseDrag(const juce::MouseEvent& e)
{
    mousePosition = e.getPosition();
    if (draggingSeparator)
    {
        separatorProportion = juce::jlimit(minSeparator, maxSeparator,
                                           e.position.y / (float) juce::jmax(1, getHeight()));
        // Both scales depend on the separator, so the columns already drawn no longer fit. The
        // parent lays itself out again below to follow the new split.
        needsFullRedraw = true;
        if (auto* parent = getParentComponent())
            parent->resized();
    }
    else if (thresholdDragStart != -1.0f)
    {
        compressor->getMidiParam(P::thresholdIndex)->setParamValue(get_dB_for_Y(e.y));
    }
}

void CompHistGraph::mouseUp(const juce::MouseEvent&)
{
    // The gesture is ended before the marker is reset, since the marker is what tells that one was
    // started.
    if (thresholdDragStart != -1.0f)
        compressor->getMidiParam(P::thresholdIndex)->endGesture();
    thresholdDragStart = -1.0f;
    draggingSeparator = false;
    mouseHeld = false;
}

//==== Zoom ===========================================================================================
CompHistGraph::ZoomButton::ZoomButton(CompressorProcessor* c) : compressor(c) {}

void CompHistGraph::ZoomButton::paint(juce::Graphics& g)
{
    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    // The icon comes from the style sheet, so under another look and feel the button draws
    // nothing.
    if (sheet == nullptr)
        return;
    const auto w = (float) getWidth();
    const float rate = compressor->historyRate.load(std::memory_order_relaxed);
    // The icon grows with the history rate: at a width of 22, a rate of 100 gives a half size of
    // 5.5 and 2100 gives 10.56.
    const float half = juce::jmax(1.0f, 0.25f * w + 0.23f * w * (rate - 100.0f) / 2000.0f);
    const auto box =
        juce::Rectangle<float>(2.0f * half, 2.0f * half).withCentre(getLocalBounds().toFloat().getCentre());
    sheet->zoomInIcon.drawWithin(g, box, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CompHistGraph::ZoomButton::mouseDown(const juce::MouseEvent&)
{
    // The drag offset counts from the press, so the rate is kept from that moment; adding the
    // offset to the current rate would count earlier movement again.
    dragStartRate = compressor->historyRate.load(std::memory_order_relaxed);
}

void CompHistGraph::ZoomButton::mouseDrag(const juce::MouseEvent& e)
{
    const auto d = e.getOffsetFromDragStart().toFloat();
    // Right and up both raise the rate by 200 a pixel: 3 right and 2 up add 1000, within the
    // limits.
    const float rate = juce::jlimit(minHistoryRate, maxHistoryRate, dragStartRate + 200.0f * d.x - 200.0f * d.y);
    // Relaxed order is enough because the rate is a single value and no other data is published
    // with it.
    compressor->historyRate.store(rate, std::memory_order_relaxed);
    repaint();
}
