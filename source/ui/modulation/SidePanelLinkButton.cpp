/*
 * Gives the side panels' link and collapse buttons their common look and toggle behaviour. setUp
 * applies the icons through setImages, which takes their shape from the default look-and-feel.
 */
#include "ui/modulation/SidePanelLinkButton.h"

#include "ui/toolkit/StyleSheet.h"

void SidePanelLinkButton::setImages(juce::DrawableButton& button)
{
    // The icon exists only in a StyleSheet. Under another default look-and-feel the button keeps
    // the images it has.
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return;
    juce::DrawablePath off, on;
    off.setPath(sheet->linkIcon.getPath());
    off.setFill(juce::Colours::transparentBlack);
    off.setStrokeFill(juce::Colours::grey);
    off.setStrokeType(juce::PathStrokeType(2.3f));
    on.setPath(sheet->linkIcon.getPath());
    on.setFill(juce::Colours::transparentBlack);
    on.setStrokeFill(juce::Colours::white);
    on.setStrokeType(juce::PathStrokeType(2.5f));
    // DrawableButton copies the drawables, so passing locals is fine. The fifth image is the one
    // for the toggled-on state, which setClickingTogglesState lets a click reach.
    button.setImages(&off, nullptr, nullptr, nullptr, &on);
}

void SidePanelLinkButton::setUp(juce::DrawableButton& button, const juce::String& tooltip)
{
    setImages(button);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setTooltip(tooltip);
    button.setVisible(false);
}

void SidePanelLinkButton::setUpCollapseButton(juce::TextButton& button)
{
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::grey);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}
