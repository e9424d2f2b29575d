/*
 * Lays out a folder list above a button and ties both to a library held by weak reference, so the
 * click, the timer and the cover drawing check it for null before using it. A click hands over the
 * list's current path and starts the timer; each tick asks for a repaint, in which
 * paintOverChildren() decides whether the cover is drawn.
 */
#include "ui/online/ScanForAudioUI.h"

#include "ui/toolkit/StyleSheet.h"

ScanForAudioUI::ScanForAudioUI(LibraryManager* owner) : library(owner)
{
    scanButton.addListener(this);
    addAndMakeVisible(scanButton);
    addAndMakeVisible(folderList);
    if (library != nullptr)
        folderList.setPath(library->getLibraryPaths());
    folderList.setColour(juce::TextEditor::highlightColourId,
                         StyleSheet::paletteColour(*this, StyleSheet::panelColorId,
                                                   folderList.findColour(juce::TextEditor::highlightColourId)));
    setSize(350, 420);
}

ScanForAudioUI::~ScanForAudioUI()
{
    stopTimer();
    scanButton.removeListener(this);
}

void ScanForAudioUI::paint(juce::Graphics& g)
{
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white).withAlpha(0.7f));
    g.setFont(juce::Font(15.0f, juce::Font::italic));
    g.drawText("Folders to Scan", juce::Rectangle<int>(10, 10, getWidth() - 20, 15), juce::Justification::centred,
               true);
}

void ScanForAudioUI::paintOverChildren(juce::Graphics& g)
{
    if (library == nullptr || ! library->isScanning())
        return;
    g.fillAll(juce::Colours::black.withAlpha(0.66f));
    g.drawText("scanning", getLocalBounds(), juce::Justification::centred, true);
}

void ScanForAudioUI::resized()
{
    // At the initial 350 by 420 the list covers y 30 to 380 and the button starts at x 150, y 390.
    folderList.setBounds(10, 30, getWidth() - 20, getHeight() - 70);
    scanButton.setBounds(getWidth() / 2 - 25, getHeight() - 30, 50, 20);
}

void ScanForAudioUI::buttonClicked(juce::Button* button)
{
    if (button != &scanButton || library == nullptr)
        return;
    library->rescanLibrary(folderList.getPath());
    startTimer(100);
}

void ScanForAudioUI::timerCallback()
{
    // The repaint comes before the check, so the tick that finds the scan over still clears the
    // cover.
    repaint();
    if (library == nullptr || ! library->isScanning())
        stopTimer();
}
