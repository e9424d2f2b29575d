/*
 * Builds a window around a new ScanForAudioUI, takes its size from that panel and registers a
 * maker that opens one for a given library. The maker keeps no pointer, because
 * closeButtonPressed() ends the window.
 */
#include "ui/online/ScanForAudioWindow.h"

#include "online/LibraryManager.h"
#include "online/LibraryViews.h"
#include "ui/online/ScanForAudioUI.h"
#include "ui/toolkit/StyleSheet.h"

ScanForAudioWindow::ScanForAudioWindow(LibraryManager* library)
    : juce::DocumentWindow(
        title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::closeButton, true)
{
    setTitleBarHeight(20);
    // The window takes over the panel, and true makes the window fit the panel's own size plus the
    // border.
    setContentOwned(new ScanForAudioUI(library), true);
    setVisible(true);
    setAlwaysOnTop(true);
    centreWithSize(getWidth(), getHeight());
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, true);
    setBackgroundColour(StyleSheet::paletteColour(*this, StyleSheet::backgroundColorId, getBackgroundColour()));
    setColour(
        juce::DocumentWindow::textColourId,
        StyleSheet::paletteColour(*this, StyleSheet::accentColorId, findColour(juce::DocumentWindow::textColourId)));
}

// Deletes the panel while the window is still whole, before the base destructors run.
ScanForAudioWindow::~ScanForAudioWindow() { clearContentComponent(); }

void ScanForAudioWindow::closeButtonPressed() { delete this; }

juce::BorderSize<int> ScanForAudioWindow::getContentComponentBorder()
{
    constexpr int margin = 10;
    // The margin is added to the base class's border: a left edge of 4 would become 14.
    const auto frame = juce::DocumentWindow::getContentComponentBorder();
    return { frame.getTop() + margin, frame.getLeft() + margin, frame.getBottom() + margin, frame.getRight() + margin };
}

void ScanForAudioWindow::installMakers()
{
    // The window deletes itself when it is closed.
    ViewMakers<LibraryViews::PathsWindow>::set<LibraryManager>(
        [](LibraryManager& library) { new ScanForAudioWindow(&library); });
}
