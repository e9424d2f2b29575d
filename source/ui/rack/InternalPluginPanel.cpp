/*
 * Draws one built-in effect as a rounded panel with a column of square knobs. resized() settles
 * the height, works out how many knobs fit and makes the missing ones, while paint() draws the
 * background and the name. The effect is held weakly, so both check that it is still there before
 * using it.
 */
#include "ui/rack/InternalPluginPanel.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

InternalPluginPanel::InternalPluginPanel(InternalPlugin* effectToShow)
    : effect(effectToShow), button(std::make_unique<QV_Button>(nullptr))
{
    // Bound to nothing and not placed: a hosting screen that wants it gives it a parameter and a place.
    addAndMakeVisible(*button);
    addMouseListener(this, true);
}

InternalPluginPanel::~InternalPluginPanel()
{
    removeMouseListener(this);
    button.reset();
    knobs.clear();
}

void InternalPluginPanel::resized()
{
    const int w = getWidth();
    int h = getHeight();
    if (h < w)
    {
        // The nested resize lays the square panel out.
        setSize(w, w);
        return;
    }

    // Knob size follows the width. At 150 by 326, k is 100 and (326 - 20) / (100 + 2) gives three
    // knobs, at y 20, 122 and 224. A height below knobsTop can make the quotient negative, hence
    // the floor at 0.
    const int k = 2 * w / 3;
    const int numParameters = effect != nullptr ? effect->getParameters().size() : 0;
    const int n = juce::jmax(0, juce::jmin(numParameters, (h - knobsTop) / (k + knobGap)));

    // Knob i stays tied to parameter i, because knobs are added in order and kept until the
    // destructor. Without an effect n is 0, so the loop body never dereferences it.
    while (knobs.size() < n)
    {
        auto* knob = knobs.add(std::make_unique<QV_Slider>(effect->getMidiParam(knobs.size())));
        addAndMakeVisible(*knob);
        copyAllExplicitColoursTo(*knob);
    }

    for (int i = 0; i < knobs.size(); ++i)
    {
        auto* knob = knobs.getUnchecked(i);
        if (i < n)
        {
            knob->setBounds(w / 6, knobsTop + i * (k + knobGap), k, k);
            knob->setVisible(true);
        }
        else
        {
            knob->setVisible(false);
        }
    }
}

void InternalPluginPanel::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

// Moving between the panel and a knob leaves one and enters the other, in that order.
void InternalPluginPanel::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void InternalPluginPanel::paint(juce::Graphics& g)
{
    refreshColors();

    // The factors multiply: hovered and on the desktop gives 1.3 * 1.5 = 1.95.
    float brightness = 1.0f;
    if (hovered)
        brightness *= brightnessWhileHovered;
    if (isOnDesktop())
        brightness *= brightnessOnDesktop;

    const auto fill = findColour(StyleSheet::panelColorId).withMultipliedBrightness(brightness);
    const auto outline = findColour(StyleSheet::outlineColorId).withMultipliedBrightness(brightness);
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());

    g.setColour(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);

    if (effect == nullptr)
        return;
    g.setColour(findColour(StyleSheet::textColorId));
    g.drawText(effect->getName(), juce::Rectangle<int>(0, nameTop, getWidth(), nameHeight),
               juce::Justification::centred, true);
}
