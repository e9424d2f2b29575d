/*
 * Draws the probabilities of a ProbabilitySequencer as bars and writes mouse positions back into
 * it. Nothing notifies the view of changes: a 100 ms timer repaints it, and each paint reads the
 * step values, the current step and the play head afresh. Bars and mouse both turn a horizontal
 * fraction into a step index by multiplying it with the step count, so a press lands on the step
 * drawn there. The sequencer is a borrowed pointer that may be null; the bars then shrink to their
 * minimum and the mouse does nothing.
 */
#include "ui/effects/repeat/ChanceSequenceUI.h"

#include "effects/glitch/ProbabilitySequencer.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

#include <cmath>

namespace
{
constexpr int numColumns = 16;
constexpr float lightThemeBrightness = 0.5f;
} // namespace

ChanceSequenceUI::ChanceSequenceUI(ProbabilitySequencer* s) : sequencer(s)
{
    setOpaque(true);
    // This flag repaints on enter, leave, press and release but not on a drag, which is why
    // mouseDrag() repaints by itself and mouseDown() does not.
    setRepaintsOnMouseActivity(true);
    startTimer(100);
}

ChanceSequenceUI::~ChanceSequenceUI() { stopTimer(); }

// The view does not own the sequencer, so its owner must pass another one, or null, before
// destroying it; the next timer repaint would otherwise read a dead object.
void ChanceSequenceUI::setSequencer(ProbabilitySequencer* s)
{
    sequencer = s;
    repaint();
}

bool ChanceSequenceUI::isLightTheme() const
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId).getBrightness()
           >= lightThemeBrightness;
}

juce::Colour ChanceSequenceUI::darkColour() const
{
    return findColour(StyleSheet::raisedColorId).withBrightness(isLightTheme() ? 0.3f : 0.1f);
}

juce::Colour ChanceSequenceUI::lightColour() const
{
    return findColour(StyleSheet::raisedColorId).withBrightness(isLightTheme() ? 0.45f : 0.25f);
}

float ChanceSequenceUI::probabilityOfColumn(int column) const
{
    if (sequencer == nullptr)
        return 0.0f;
    const int count = sequencer->getNumSteps();
    // Scales sixteen columns to the actual step count. With 16 steps column 5 gives 0.3125 * 16 =
    // step 5; with 8 steps columns 10 and 11 give 5.0 and 5.5, so both show step 5.
    const int index = (int) (juce::jmin((float) column / (float) numColumns, 0.99f) * (float) count);
    return index >= 0 && index < count ? sequencer->getProbability(index) : 0.0f;
}

juce::Rectangle<float> ChanceSequenceUI::getBarBounds(int column) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float p = probabilityOfColumn(column);
    // A probability outside 0..1 (a scene's values are stored as given) still draws inside the view.
    const float top = juce::jlimit(0.0f, h - 3.0f, (1.0f - p) * h);
    const float stepWidth = (w - 8.0f) / (float) numColumns;
    // The bars stand inside a 4 px margin with 1 px trimmed from each side. In a view 168 wide and
    // 100 high a step is 10 px, so column 0 starts at x = 5 and is 8 wide; probability 0.5 puts
    // its top at 51 with height 48, and 0 still leaves a 1 px line.
    return { 4.0f + (float) column * stepWidth + 1.0f, top + 1.0f, stepWidth - 2.0f, juce::jmax(h - 2.0f - top, 1.0f) };
}

juce::Colour ChanceSequenceUI::getBarColour(int column) const
{
    if (sequencer != nullptr && column == sequencer->getCurrentStep())
        return findColour(StyleSheet::accentColorId);
    return lightColour().withBrightness(isLightTheme() ? 0.3f : 0.6f);
}

int ChanceSequenceUI::getPlayLineX() const
{
    const auto position = sharedData->getPlayHead().getPosition();
    double quarters = 0.0;
    int beats = 4;
    if (position.hasValue())
    {
        quarters = position->getPpqPosition().orFallback(0.0);
        if (const auto signature = position->getTimeSignature(); signature.hasValue() && signature->numerator > 0)
            beats = signature->numerator;
    }
    const double measures = quarters / (double) beats;
    // Subtracting the floor keeps the fraction in 0..1 before the song start as well: quarter -1
    // in 4/4 gives -0.25 - (-1) = 0.75. Quarter 6 gives 0.5, the middle of the view. Without a
    // position the line rests at the left edge.
    const double fraction = measures - std::floor(measures);
    return (int) (fraction * (double) getWidth());
}

void ChanceSequenceUI::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    if (w < minimumWidth)
        return;
    const float fw = (float) w, fh = (float) h;

    const auto dark = darkColour(), light = lightColour();
    juce::ColourGradient bands(light, 0.0f, 0.0f, dark, fw, 0.0f, false);
    // Each pair of nearly equal stops makes a hard edge, so every quarter of the width fades from
    // light to dark and then jumps back to light.
    const std::pair<double, juce::Colour> edges[] = { { 0.25, dark },   { 0.2501, light }, { 0.5, dark },
                                                      { 0.501, light }, { 0.75, dark },    { 0.7501, light } };
    for (const auto& [at, colour] : edges)
        bands.addColour(at, colour);
    g.setGradientFill(bands);
    g.fillAll();

    for (int i = 0; i < numColumns; ++i)
    {
        const auto bar = getBarBounds(i);
        const auto colour = getBarColour(i);
        const auto shade = [&](float factor) { return colour.withBrightness(colour.getBrightness() * factor); };
        // The gradient spans the view's height, not the bar's, so a short bar shows only the
        // darker lower part of it.
        g.setGradientFill(juce::ColourGradient(shade(0.85f), 0.0f, 0.0f, shade(0.33f), 0.0f, fh, false));
        g.fillRect(bar);
        g.setGradientFill(juce::ColourGradient(shade(1.05f), 0.0f, 0.0f, shade(0.75f), 0.0f, fh, false));
        g.drawRect(bar, 1.0f);
    }

    g.setColour(findColour(StyleSheet::accentColorId));
    g.drawVerticalLine(getPlayLineX(), 2.0f, fh - 2.0f);

    paintShine(g, this);

    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.6f));
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    g.drawText("Measure", juce::Rectangle<float>(14.0f, 5.0f, 50.0f, 12.0f), juce::Justification::centredLeft);
    // "Chance" reads upwards along the left edge.
    g.addTransform(juce::AffineTransform::rotation(-1.57f, 10.0f, fh));
    // The caption's box starts 5 px below the view's bottom edge, so only what lies above that edge is room:
    // in a low panel (a rack row) the word shrinks to that room rather than losing its first letter there.
    // Right-aligned, it stands where the whole box would put it whenever it fits.
    TextFit::draw(g, "Chance", g.getCurrentFont(), juce::Rectangle<float>(10.0f, fh - 10.0f, fh - 17.0f, 12.0f),
                  juce::Justification::centredRight);
    // Transforms accumulate in the graphics context, so the opposite turn about the same pivot is
    // needed to set later drawing upright again.
    g.addTransform(juce::AffineTransform::rotation(1.57f, 10.0f, fh));
}

void ChanceSequenceUI::setProbability(int x, int y)
{
    const int w = getWidth(), h = getHeight();
    if (sequencer == nullptr || w <= 0 || h <= 0 || x < 0 || x > w)
        return;
    const int count = sequencer->getNumSteps();
    // The cap at 0.99 keeps a press on the right edge in the last step: x = w gives 0.99 * 16 =
    // 15.84, step 15, where an uncapped 1.0 would give 16. At x = 100, y = 25 in a 320 by 100
    // view, step 5 gets 0.75.
    const int column = (int) (juce::jmin((float) x / (float) w, 0.99f) * (float) count);
    if (column < 0)
        return;
    const float value = juce::jlimit(0.0f, 1.0f, 1.0f - (float) y / (float) h);
    sequencer->setProbability(juce::jmin(column, count - 1), value);
}

void ChanceSequenceUI::mouseDown(const juce::MouseEvent& e) { setProbability(e.x, e.y); }

void ChanceSequenceUI::mouseDrag(const juce::MouseEvent& e)
{
    setProbability(e.x, e.y);
    repaint();
}
