/*
 * Ties a small floating box of controls to the processor's morph parameter and to the morph
 * settings in the preset. The constructor reads the preset into the buttons silently, so building
 * the box writes nothing back. After that, clicks go out through selectBank and applyMorphEnabled,
 * and a bank choice is also broadcast, which LumetraUI answers by switching the curve editor.
 * These three methods also accept a null processor.
 */
#include "ui/effects/dynamics/LumetraMorphContainer.h"

#include "effects/dynamics/LumetraAP.h"
#include "ui/toolkit/PaintHeader.h"
#include "ui/toolkit/PaintShine.h"

LumetraUI::MorphContainer::MorphContainer(LumetraAP* p) : processor(p)
{
    morphSlider = std::make_unique<QV_Slider>(processor != nullptr ? processor->getMidiParam(LumetraAP::morphIndex)
                                                                   : nullptr);
    addAndMakeVisible(*morphSlider);

    for (auto* button : { &aButton, &bButton })
    {
        button->setColour(juce::TextButton::textColourOnId, juce::Colours::black);
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colours::white);
        addAndMakeVisible(*button);
    }
    // A and B do not toggle themselves: selectBank sets both, so a click on the lit one leaves it
    // lit.
    aButton.onClick = [this] { selectBank(false); };
    bButton.onClick = [this] { selectBank(true); };

    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        enabledOff = sheet->onOffIcon.createCopy();
        enabledOn = sheet->onOffActiveIcon.createCopy();
    }
    enabledButton.setImages(enabledOff.get(), nullptr, nullptr, nullptr, enabledOn.get());
    enabledButton.setClickingTogglesState(true);
    enabledButton.onClick = [this] { applyMorphEnabled(); };
    addAndMakeVisible(enabledButton);

    const bool bankB = processor != nullptr && (bool) processor->getPresetProperty("bankB", false);
    aButton.setToggleState(! bankB, juce::dontSendNotification);
    bButton.setToggleState(bankB, juce::dontSendNotification);
    const bool morphing = processor != nullptr && (bool) processor->getPresetProperty("morphEnabled", false);
    enabledButton.setToggleState(morphing, juce::dontSendNotification);
    aButton.setEnabled(morphing);
    bButton.setEnabled(morphing);
    morphSlider->setEnabled(morphing);

    setAlwaysOnTop(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // Setting the bounds runs resized, which uses morphSlider, so the slider must exist by now.
    setBounds(10, 10, 120, 75);
}

LumetraUI::MorphContainer::~MorphContainer()
{
    aButton.onClick = nullptr;
    bButton.onClick = nullptr;
    enabledButton.onClick = nullptr;
}

void LumetraUI::MorphContainer::selectBank(bool bankB)
{
    // Set silently, because a notifying toggle would run onClick and so enter this method again.
    aButton.setToggleState(! bankB, juce::dontSendNotification);
    bButton.setToggleState(bankB, juce::dontSendNotification);
    if (processor != nullptr)
        processor->setFollowsBankB(bankB);
    sendChangeMessage();
}

void LumetraUI::MorphContainer::applyMorphEnabled()
{
    // The button has already flipped itself, so this is the new state. The bank choice is left
    // alone here; LumetraUI::refreshUI returns it to A while morphing is off.
    const bool e = enabledButton.getToggleState();
    if (processor != nullptr)
    {
        processor->setPresetProperty("morphEnabled", e);
        processor->getMidiParam(LumetraAP::morphIndex)->setEnabled(e);
    }
    aButton.setEnabled(e);
    bButton.setEnabled(e);
    morphSlider->setEnabled(e);
}

void LumetraUI::MorphContainer::mouseDown(const juce::MouseEvent& e)
{
    // The press records where the box was grabbed, which mouseDrag relies on.
    toFront(true);
    dragger.startDraggingComponent(this, e);
}

void LumetraUI::MorphContainer::mouseDrag(const juce::MouseEvent& e) { dragger.dragComponent(this, e, nullptr); }

void LumetraUI::MorphContainer::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId).withAlpha(0.75f));
    // The title over the fill, so that it reads at full strength.
    paintHeader(g, this, "Morph", { 0.0f, 0.0f, (float) getWidth(), (float) juce::jmin(getHeight(), 17) }, false);
    paintShine(g, this);
}

void LumetraUI::MorphContainer::resized()
{
    // At 120 x 75 the slider takes x 35 to 85, A starts at 6 and B at 89, both at y 37.
    const int w = getWidth(), h = getHeight();
    enabledButton.setBounds(2, 2, 18, 18);
    morphSlider->setBounds(w / 2 - 25, 20, 50, h - 28);
    aButton.setBounds(morphSlider->getX() - 29, h / 2, 20, 20);
    bButton.setBounds(morphSlider->getRight() + 4, h / 2, 20, 20);
}
