/*
 * Lays out one pad per player in a grid and enlarges itself until the pads fit. The cell size
 * follows from the width and the row count, while the height only has to be large enough. The
 * panel also listens to the mouse events of its children, so that a press on a pad repaints the
 * frame and the title, whose brightness shows the keyboard focus.
 */
#include "ui/sampler/PadsContainer.h"

#include "ui/toolkit/StyleSheet.h"

PadsContainer::PadsContainer(juce::Array<SamplePlayer*> players, int numRows)
    : DynamicControl("Samplers"), samplers(std::move(players)), rows(numRows)
{
    setComponentID("Samplers");
    for (auto* player : samplers)
        addAndMakeVisible(pads.add(new SamplerPad(player)));
    // Passing true includes nested children, so presses on the pads reach this panel's mouseDown
    // as well.
    addMouseListener(this, true);
    setRepaintsOnMouseActivity(true);
    setWantsKeyboardFocus(false);
    getConstrainer().setSizeLimits(200, 50, 1000, 800);
    // This triggers resized, so the pads must already exist for the first layout to place them.
    setSize(200, 50);
}

PadsContainer::~PadsContainer() { removeMouseListener(this); }

void PadsContainer::resized()
{
    DynamicControl::resized();
    getResizeCorner().setVisible(false);
    if (pads.isEmpty())
        return;

    // A row count outside 1..pads would leave rows without pads or divide by zero.
    const int numRows = juce::jlimit(1, pads.size(), rows);
    // Eight pads in 2 rows give 4 per row. The division rounds down, so 7 pads in 2 rows give 3
    // per row and a third row with one pad.
    const int perRow = juce::jmax(1, pads.size() / numRows);
    const auto cell = juce::jmax((float) (getWidth() - 10) / (float) perRow, 25.0f);
    for (int i = 0; i < pads.size(); ++i)
    {
        const int column = i % perRow, row = i / perRow;
        // The 15 pixels at the top leave room for the title.
        pads[i]->setBounds((int) (5.0f + (float) column * cell), (int) (15.0f + (float) row * cell), (int) cell,
                           (int) cell);
    }
    // Grows to hold every pad, and never shrinks: in a grid whose last row is short the last pad is not the
    // rightmost, and narrowing to it would shrink every cell in turn.
    const auto last = pads.getLast()->getBounds();
    const int right = pads[perRow - 1]->getRight();
    // setSize runs this method again. Cells depend on the width alone, so a change of height
    // leaves them as they are: 8 pads in 2 rows at 200 by 50 get cells of 47 pixels, and the
    // height grows to 114.
    if (right + 5 > getWidth() || last.getBottom() + 5 > getHeight())
        setSize(juce::jmax(getWidth(), right + 5), juce::jmax(getHeight(), last.getBottom() + 5));
}

void PadsContainer::paint(juce::Graphics& g)
{
    refreshColors();
    if (getHeight() <= 100)
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The hue shift grows with the width: 750 pixels give 0.05 of the colour circle.
    const auto t = w / 15000.0f;
    const auto background = findColour(StyleSheet::backgroundColorId);
    const auto outline = findColour(StyleSheet::outlineColorId);
    g.setGradientFill(juce::ColourGradient(
        background, 0.0f, 0.0f, background.withMultipliedBrightness(0.75f).withRotatedHue(t), 0.0f, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill(juce::ColourGradient(outline, 0.0f, 0.0f,
                                           outline.withMultipliedBrightness(1.2f).withRotatedHue(t), 0.0f, h, false));
    g.drawRoundedRectangle(0.75f, 0.75f, w - 1.5f, h - 1.5f, 4.0f, 1.5f);

    // Passing true counts the focus of a child as the panel's own.
    bool focused = hasKeyboardFocus(true);
    g.setColour(findColour(StyleSheet::textColorId).withAlpha(focused ? 1.0f : 0.5f));
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::italic }, StyleSheet::standardKerning));
    g.drawText(getName(), 5, 2, 100, 12, juce::Justification::centredLeft, false);
}
