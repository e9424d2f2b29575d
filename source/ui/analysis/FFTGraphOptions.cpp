/*
 * Builds three rows of three buttons and keeps one selection per row. A click stores its index,
 * passes it on, to the owner's callback for type and colour or to the analyser for length, and
 * then calls refreshUI to light the matching button. The int fields hold the selection; the
 * buttons' toggle states merely mirror them.
 */
#include "ui/analysis/FFTGraphOptions.h"

#include "effects/analysis/FFTProcessor.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
juce::Path zigZag()
{
    static const float points[][2] = { { 0, 10 }, { 1, 8 }, { 3, 0 },  { 5, 8 },  { 6, 8 },
                                       { 7, 3 },  { 8, 8 }, { 12, 8 }, { 13, 10 } };
    juce::Path p;
    p.startNewSubPath(points[0][0], points[0][1]);
    for (size_t i = 1; i < std::size(points); ++i)
        p.lineTo(points[i][0], points[i][1]);
    return p;
}

std::unique_ptr<juce::DrawablePath> zigZagFilled(juce::FillType fill)
{
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath(zigZag());
    d->setFill(fill);
    return d;
}
} // namespace

FFTGraphOptions::FFTGraphOptions(FFTProcessor* p) : processor(p)
{
    const char* typeNames[] = { "Out", "In/Out", "Diff" };
    const char* lengthNames[] = { "S", "M", "L" };
    const char* colourNames[] = { "Spectrum", "Mono", "Highlight" };

    const auto text = findColour(StyleSheet::textColorId);
    juce::ColourGradient rainbow(juce::Colours::red, 0.0f, 0.0f, juce::Colours::red, 10.0f, 0.0f, false);
    // Stops at 0.2 to 0.8 carry the hue turned by the same fraction, and red at both ends closes
    // the circle: k = 2 lies at x = 4 with the hue turned by 0.4.
    for (int k = 1; k <= 4; ++k)
        rainbow.addColour(0.2 * k, juce::Colours::red.withRotatedHue(0.2f * (float) k));
    // Spans the glyph's full width of 13, which puts the orange at x = 6.5, close to the
    // right-hand peak at 7.
    juce::ColourGradient highlight(text, 0.0f, 0.0f, text, 13.0f, 0.0f, false);
    highlight.addColour(0.5, juce::Colours::orange);
    const juce::FillType fills[] = { juce::FillType(rainbow), juce::FillType(text), juce::FillType(highlight) };

    for (int i = 0; i < 3; ++i)
    {
        auto* t = typeButtons.add(new juce::TextButton(typeNames[i]));
        t->onClick = [this, i] { typeClicked(i); };
        auto* l = lengthButtons.add(new juce::TextButton(lengthNames[i]));
        l->onClick = [this, i] { lengthClicked(i); };
        auto* c = new juce::DrawableButton(colourNames[i], juce::DrawableButton::ImageFitted);
        colourButtons.add(c);
        // The button keeps copies of the drawables it is given, so this temporary may die at the
        // end of the statement.
        c->setImages(zigZagFilled(fills[i]).get());
        c->onClick = [this, i] { colourClicked(i); };
        for (auto* b : { (juce::Button*) t, (juce::Button*) l, (juce::Button*) c })
        {
            // A click must not flip the state by itself, or a second click on the chosen button
            // would turn it off; refreshUI sets the states from the stored index.
            b->setClickingTogglesState(false);
            addAndMakeVisible(b);
        }
    }
    // Matches the initial 0 of type, colour and length. Neither the owner nor the analyser is
    // told.
    for (auto* row : { &typeButtons, &colourButtons, &lengthButtons })
        (*row)[0]->setToggleState(true, juce::dontSendNotification);
}

FFTGraphOptions::~FFTGraphOptions() = default;

void FFTGraphOptions::typeClicked(int i)
{
    type = i;
    if (onOptionsChanged)
        onOptionsChanged(type, colour);
    refreshUI();
}

void FFTGraphOptions::colourClicked(int i)
{
    colour = i;
    if (onOptionsChanged)
        onOptionsChanged(type, colour);
    refreshUI();
}

void FFTGraphOptions::lengthClicked(int i)
{
    length = i;
    // The limit keeps the table lookup in range: i = 1 gives 100 ms. Without an analyser the click
    // changes only the buttons.
    if (processor != nullptr)
        processor->setResMs(lengthMs[juce::jlimit(0, 2, i)], true);
    refreshUI();
}

void FFTGraphOptions::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const std::pair<juce::OwnedArray<juce::Button>*, int> rows[] = { { &typeButtons, type },
                                                                     { &colourButtons, colour },
                                                                     { &lengthButtons, length } };
    // No notification, because one would run the buttons' onClick and lead back into this method.
    for (auto& [row, selection] : rows)
        for (int i = 0; i < row->size(); ++i)
            (*row)[i]->setToggleState(selection == i, juce::dontSendNotification);
}

void FFTGraphOptions::resized()
{
    // Leaves 4 pixels at either side and shares the height left after 36 among six strips, a label
    // strip and a button row for each option. At 128 x 156, c is 40 and r is 20, so the rows start
    // at y = 40, 84 and 128.
    const int c = (getWidth() - 8) / 3;
    const int r = (getHeight() - 16 - 20) / 6;
    int top = r + 20;
    for (auto* row : { &typeButtons, &colourButtons, &lengthButtons })
    {
        for (int i = 0; i < 3; ++i)
            (*row)[i]->setBounds(4 + i * c, top, c, r);
        top += r + r + 4;
    }
}

void FFTGraphOptions::paint(juce::Graphics& g)
{
    refreshColors();
    // Brightens the panel when it is a desktop window of its own, or less so while the mouse is
    // over it or one of its children. Brightness is capped at 1: 0.8 times 1.5 would give 1.2.
    float lift = 1.0f;
    if (isOnDesktop())
        lift = 1.5f;
    else if (isMouseOver(true))
        lift = 1.3f;

    const auto area = getLocalBounds().toFloat();
    const auto panel = findColour(StyleSheet::panelColorId);
    const auto outline = findColour(StyleSheet::outlineColorId);
    g.setColour(panel.withBrightness(juce::jmin(1.0f, panel.getBrightness() * lift)));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(outline.withBrightness(juce::jmin(1.0f, outline.getBrightness() * lift)));
    g.drawRoundedRectangle(area.reduced(1.0f), 4.0f, 1.0f);

    const auto text = findColour(StyleSheet::textColorId);
    g.setColour(text);
    g.setFont(15.0f);
    g.drawText("Spectrum", 0, 0, getWidth(), 20, juce::Justification::centred);
    g.setColour(text.withAlpha(0.7f));
    g.setFont(13.0f);
    const char* labels[] = { "type", "color", "length" };
    const juce::OwnedArray<juce::Button>* rows[] = { &typeButtons, &colourButtons, &lengthButtons };
    // Labels take their position from the laid-out buttons, so they follow whatever resized
    // decides.
    for (int k = 0; k < 3; ++k)
        g.drawText(labels[k], 0, (*rows[k])[0]->getY() - 15, getWidth(), 15, juce::Justification::centred);
}
