/*
 * Shows the processor's spectrum as a horizontal colour band and lets the mouse move two crossover
 * edges over it. For each frame the spectrum is copied from the shared analyser and held in slowly
 * falling peaks, which become the stops of a gradient. The crossover parameters are stored as 0 ..
 * 1 and used directly as fractions of the width, both for drawing and for hit testing. A drag
 * works from the values saved at the press and wraps its changes in one gesture per parameter,
 * from the first movement to the release.
 */
#include "ui/effects/dynamics/LumetraFFTBand.h"

#include "effects/dynamics/LumetraAP.h"
#include "framework/util/ValueRanges.h"
#include "ui/toolkit/PaintShine.h"

#include <cmath>

namespace
{
constexpr float guideFrequencies[] = { 20,   40,   100,  200,  300,  400,  500,  600,   700,   800,  1000,
                                       2000, 3000, 4000, 5000, 6000, 7000, 8000, 10000, 15000, 20000 };
} // namespace

LumetraUI::FFTBand::FFTBand(LumetraAP* p) : processor(p) {}

LumetraUI::FFTBand::~FFTBand()
{
    // A view destroyed in the middle of a drag gets no mouseUp(), so the gestures it opened are
    // ended here.
    if (gesturesOpen && processor != nullptr)
        for (int index : { LumetraAP::loCrossoverIndex, LumetraAP::hiCrossoverIndex })
            processor->getMidiParam(index)->endGesture();
}

float LumetraUI::FFTBand::frequencyToX(float hz) const noexcept
{
    // The clamp puts frequencies outside the range on the nearest edge.
    return (float) getWidth() * juce::jlimit(0.0f, 1.0f, AudioSpectrumMel.convertTo0to1(hz));
}

juce::String LumetraUI::FFTBand::labelFor(float hz)
{
    // The fraction is cut off, not rounded: 10000 gives "10k", and 1500 would give "1k".
    return hz >= 1000.0f ? juce::String((int) (hz / 1000.0f)) + "k" : juce::String((int) hz);
}

void LumetraUI::FFTBand::resized()
{
    if (processor != nullptr)
        processor->getAnalyser().setResMs(6.0f, true);
    // Both arrays get one entry per pixelsPerBin pixels and restart from silence, so a new width
    // does not show old bins at wrong places.
    const auto bins = (size_t) juce::jmax(0, getWidth() / pixelsPerBin);
    spectrum.assign(bins, 0.0f);
    peaks.assign(bins, 0.0f);
}

//==== Painting =======================================================================================
void LumetraUI::FFTBand::readSpectrum()
{
    if (processor == nullptr || spectrum.empty())
        return;
    auto& analyser = processor->getAnalyser();
    // Another view reading the analyser keeps its feed: this band shows its last spectrum meanwhile.
    const juce::SpinLock::ScopedTryLockType reader(analyser.readerLock);
    if (! reader.isLocked())
        return;
    const float* values = analyser.getMelSpectrum((int) spectrum.size(), false);
    if (values == nullptr)
        return;
    // A NaN must not get through: it would survive both the decay and the maximum and stay in its
    // peak. The copy is made while the reader lock is still held.
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = std::isfinite(values[i]) ? values[i] : 0.0f;
}

void LumetraUI::FFTBand::buildSpectrumGradient(float w)
{
    // Starts afresh with transparent ends; the loop then adds a stop for each bin.
    spectrumGradient = juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, 0.0f,
                                            juce::Colours::transparentBlack, w, 0.0f, false);
    for (int x = 0; (float) x < w; x += pixelsPerBin)
    {
        const auto bin = (size_t) (x / pixelsPerBin);
        // The starting level lies below the visible range, so a bin with a zero peak comes out
        // fully transparent.
        float level = -52.0f;
        if (bin < peaks.size())
        {
            const float peak = peaks[bin];
            if (peak == -1.0f)
                continue;
            if (peak > 0.0f)
                level = juce::jmax(20.0f * std::log10(peak), -100.0f);
        }
        // -48 .. 0 dB becomes an opacity of 0 .. 1: a peak of 0.063 is about -24 dB and is drawn
        // at half strength.
        const float alpha = juce::jlimit(0.0f, 1.0f, (level + 48.0f) / 48.0f);
        const float at = (float) x / w;
        spectrumGradient.addColour(at, juce::Colours::purple.withRotatedHue(at).withAlpha(alpha));
    }
}

void LumetraUI::FFTBand::describeFrame(FrameSignature& frame)
{
    // The peaks fall towards the spectrum by a third each frame: still once neither moves visibly.
    readSpectrum();
    // Works out the peaks the next paint() would show without storing them. Storing here as well
    // would make them fall twice per frame.
    for (size_t i = 0; i < peaks.size(); ++i)
        frame.addQuantised(juce::jmax(peaks[i] * peakDecay, i < spectrum.size() ? spectrum[i] : 0.0f), 256.0);
    if (processor != nullptr)
        frame.add(processor->getMidiParam(LumetraAP::loCrossoverIndex)->getValue())
            .add(processor->getMidiParam(LumetraAP::hiCrossoverIndex)->getValue());
}

void LumetraUI::FFTBand::paint(juce::Graphics& g)
{
    refreshColors();
    const int width = getWidth(), height = getHeight();
    const auto deep = findColour(StyleSheet::deepBackgroundColorId);
    g.fillAll(deep.withAlpha(0.25f));
    if (width < 1 || height < 1)
        return;
    const float w = (float) width;

    readSpectrum();
    // A louder bin lifts its peak at once, while a quieter one lets it sink by the decay factor.
    // This is the step that stores the fall.
    for (size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = juce::jmax(peaks[i] * peakDecay, i < spectrum.size() ? spectrum[i] : 0.0f);
    buildSpectrumGradient(w);
    g.setGradientFill(spectrumGradient);
    g.fillAll();

    // The top quarter keeps the full colour, and from there the band fades into the background by
    // three quarters of the height, giving the labels a plain ground.
    g.setGradientFill(juce::ColourGradient(deep.withAlpha(0.0f), 0.0f, (float) (height / 4), deep, 0.0f,
                                           (float) (3 * height / 4), false));
    g.fillAll();

    for (float f : guideFrequencies)
        paint_line_at(g, f, f == 100.0f || f == 1000.0f || f == 10000.0f);
    // Drawn after the guides, so the shading dims the lines and labels outside the selected range
    // as well.
    paintCrossovers(g);
    paintShine(g, this);
}

void LumetraUI::FFTBand::paintCrossovers(juce::Graphics& g)
{
    if (processor == nullptr)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float lo = processor->getMidiParam(LumetraAP::loCrossoverIndex)->getValue();
    const float hi = processor->getMidiParam(LumetraAP::hiCrossoverIndex)->getValue();
    const auto shade = findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.75f);
    const auto edge = findColour(StyleSheet::accentColorId).withAlpha(0.5f);
    // An edge at the very end of the range cuts nothing off and gets neither shade nor line.
    if (lo > 0.0f)
    {
        g.setColour(shade);
        g.fillRect(0.0f, 0.0f, lo * w, h);
        g.setColour(edge);
        g.drawVerticalLine((int) (lo * w), 0.0f, h);
    }
    if (hi < 1.0f)
    {
        g.setColour(shade);
        g.fillRect(hi * w, 0.0f, w - hi * w, h);
        g.setColour(edge);
        g.drawVerticalLine((int) (hi * w), 0.0f, h);
    }
    if (lo < hi)
    {
        g.setColour(edge);
        g.drawRect(lo * w, 0.0f, (hi - lo) * w, h, 1.0f);
    }
}

void LumetraUI::FFTBand::paint_line_at(juce::Graphics& g, float frequency, bool labelled)
{
    const float x = frequencyToX(frequency), h = (float) getHeight();
    const auto text = findColour(StyleSheet::textColorId);
    if (! labelled)
    {
        g.setColour(text.withAlpha(0.1f));
        g.drawVerticalLine((int) x, 2.0f, h - 2.0f);
        return;
    }
    g.setColour(text.withAlpha(0.3f));
    // A labelled line stops 12 pixels above the bottom, where its text goes.
    g.drawVerticalLine((int) x, 2.0f, h - 12.0f);
    g.setFont(juce::Font(9.0f, juce::Font::italic));
    g.drawText(labelFor(frequency), juce::Rectangle<int>((int) (x - 20.0f), (int) h - 12, 40, 12),
               juce::Justification::centred, true);
}

//==== Mouse ==========================================================================================
LumetraUI::FFTBand::Grip LumetraUI::FFTBand::gripAt(float x) const
{
    if (processor == nullptr)
        return Grip::none;
    const float w = (float) getWidth();
    const float lo = processor->getMidiParam(LumetraAP::loCrossoverIndex)->getValue() * w;
    const float hi = processor->getMidiParam(LumetraAP::hiCrossoverIndex)->getValue() * w;
    // The low edge is tested first and wins where the two zones overlap: with edges at 100 and
    // 115, x = 107 takes the low one. The space between the edges moves both.
    if (std::abs(x - lo) <= 10.0f)
        return Grip::low;
    if (std::abs(x - hi) <= 10.0f)
        return Grip::high;
    return x > lo && x < hi ? Grip::both : Grip::none;
}

void LumetraUI::FFTBand::mouseMove(const juce::MouseEvent& e)
{
    switch (gripAt((float) e.x))
    {
        case Grip::low: setMouseCursor(juce::MouseCursor::LeftEdgeResizeCursor); break;
        case Grip::high: setMouseCursor(juce::MouseCursor::RightEdgeResizeCursor); break;
        case Grip::both: setMouseCursor(juce::MouseCursor::DraggingHandCursor); break;
        case Grip::none: setMouseCursor(juce::MouseCursor::NormalCursor); break;
    }
}

void LumetraUI::FFTBand::mouseDown(const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;
    // The drag distance is counted from the press, so it has to be added to the values of that
    // moment; adding it to the current ones would pile up with every event.
    loAtPress = processor->getMidiParam(LumetraAP::loCrossoverIndex)->getValue();
    hiAtPress = processor->getMidiParam(LumetraAP::hiCrossoverIndex)->getValue();
    // The grip of the press is the one the cursor showed over that point.
    grip = gripAt((float) e.x);
}

void LumetraUI::FFTBand::mouseDrag(const juce::MouseEvent& e)
{
    if (processor == nullptr || grip == Grip::none || getWidth() <= 0)
        return;
    auto& loParam = *processor->getMidiParam(LumetraAP::loCrossoverIndex);
    auto& hiParam = *processor->getMidiParam(LumetraAP::hiCrossoverIndex);
    // Sideways the full width covers the whole range; vertically 400 pixels do.
    const float dx = (float) e.getDistanceFromDragStartX() / (float) getWidth();
    const float dy = (float) e.getDistanceFromDragStartY() / 400.0f;
    // Opened at the first movement, so a plain click starts no gesture. Both parameters are opened
    // whichever edge is held, and mouseUp() ends both.
    if (! gesturesOpen)
    {
        loParam.startGesture();
        hiParam.startGesture();
        gesturesOpen = true;
    }
    // The bounds are kept in order whatever the other edge holds: a high edge below the gap leaves the low
    // edge nowhere to go but 0.
    if (grip == Grip::low || grip == Grip::both)
    {
        // Moving down lowers the low edge and raises the high one, which widens the range; moving
        // up narrows it. At width 400, a drag of 40 right and 20 down takes edges of 0.2 and 0.6
        // to 0.25 and 0.75.
        const float top = juce::jmax(hiParam.getValue() - minGap, 0.0f);
        loParam.updateValue(juce::jlimit(0.0f, top, loAtPress + dx - dy), true, 0.0);
    }
    if (grip == Grip::high || grip == Grip::both)
    {
        // The low parameter is read again after its own update, so the gap is measured from where
        // that edge is now. The cap at 1 keeps the lower limit from passing the upper one.
        const float bottom = juce::jmin(loParam.getValue() + minGap, 1.0f);
        hiParam.updateValue(juce::jlimit(bottom, 1.0f, hiAtPress + dx + dy), true, 0.0);
    }
    repaint();
}

void LumetraUI::FFTBand::mouseUp(const juce::MouseEvent&)
{
    // A press without a drag opened no gesture, so there is none to end.
    if (processor == nullptr || ! gesturesOpen)
        return;
    processor->getMidiParam(LumetraAP::loCrossoverIndex)->endGesture();
    processor->getMidiParam(LumetraAP::hiCrossoverIndex)->endGesture();
    // Clearing the flag keeps the destructor from ending the same gestures a second time.
    gesturesOpen = false;
    grip = Grip::none;
}
