/*
 * Shows JUCE's plug-in list for the formats and known plug-ins held by the shared data. Opening
 * goes through showPluginList(), which raises the window already recorded in pluginListWindow or
 * else creates and records one, so repeated requests do not pile up windows.
 */
#include "ui/plugins/PluginListWindow.h"

#include "framework/fx/KnownPlugins.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/Folders.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int framePadding = 20;
constexpr int titleBarPixels = 20;
} // namespace

PluginListWindow::PluginListWindow()
    : juce::DocumentWindow(
        title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    auto& known = shared->getKnownPlugins();
    // The scanner writes the crash file as it goes; the folder may not exist yet.
    getCrashFile().getParentDirectory().createDirectory();
    setContentOwned(new juce::PluginListComponent(known.getFormats(), known.getList(), getCrashFile(), nullptr, true),
                    true);

    setVisible(true);
    setAlwaysOnTop(true);
    // The window already fits the list at this point, so this widens and heightens it by 20 pixels
    // while centring it.
    centreWithSize(getWidth() + framePadding, getHeight() + framePadding);
    setTitleBarHeight(titleBarPixels);
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, true);
    setBackgroundColour(StyleSheet::paletteColour(*this, StyleSheet::backgroundColorId, getBackgroundColour()));
    setColour(
        juce::DocumentWindow::textColourId,
        StyleSheet::paletteColour(*this, StyleSheet::accentColorId, findColour(juce::DocumentWindow::textColourId)));
}

// The list component works on data reached through the shared member, so it is deleted here,
// before that member is released.
PluginListWindow::~PluginListWindow() { clearContentComponent(); }

juce::File PluginListWindow::getCrashFile() { return settingsDir().getChildFile(crashFileName); }

void PluginListWindow::closeButtonPressed() { delete this; }

//==== The shared data's window (declared there, so that the engine never includes this view) ======
PluginListWindow* MySharedData::showPluginList()
{
    // The cast in getPluginListWindow() gives null both for no component and for one of another
    // type; a new window is then made.
    if (auto* open = getPluginListWindow())
    {
        open->toFront(true);
        return open;
    }
    auto* window = new PluginListWindow(); // deletes itself when closed
    pluginListWindow = window;
    return window;
}

PluginListWindow* MySharedData::getPluginListWindow() const
{
    return dynamic_cast<PluginListWindow*>(pluginListWindow.getComponent());
}
