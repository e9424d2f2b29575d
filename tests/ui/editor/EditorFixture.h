#pragma once

#include "framework/state/PresetTestFixture.h"
#include "support/PeerMouse.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/SettingsWindow.h"

#include <memory>

// The wrapper type every processor made in the scope reports, as the plug-in wrappers set it.
struct PinnedWrapper
{
    explicit PinnedWrapper(juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    }
    ~PinnedWrapper() { juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined); }
};

// The editor's tests: temporary maker folders, a stand-in web service, the style sheet as the default
// look-and-feel, and a plug-in object named "Test Plugin". Overlays opened from the toolbar are closed after
// each test.
class EditorTest : public PresetTest
{
protected:
    EditorTest() : previousForeground(SettingsWindow::setForegroundTest([] { return true; }))
    {
        StyleSheet::installAsDefault();
    }

    ~EditorTest() override
    {
        Screen::closeAll();
        SettingsWindow::closeAllSettingsWindows();
        pump(20);
        SettingsWindow::setForegroundTest(previousForeground);
        shared->debugMode = false;
        shared->noGraphPainting = false;
        shared->noAudioProcessing = false;
    }

    static StyleSheet& sheet() { return dynamic_cast<StyleSheet&>(juce::LookAndFeel::getDefaultLookAndFeel()); }

    // A content of the given size that counts its layouts and the keys it is offered.
    struct Content : juce::Component
    {
        Content(int w, int h) { setSize(w, h); }
        void resized() override { ++layouts; }
        bool keyPressed(const juce::KeyPress& key) override { return takesKeys.contains(key); }
        bool keyStateChanged(bool) override { return false; }
        int layouts = 0;
        juce::Array<juce::KeyPress> takesKeys;
    };

    // The titles of the panels open in overlays, oldest first.
    static juce::StringArray openPanelTitles()
    {
        juce::StringArray titles;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* screen = dynamic_cast<Screen*>(desktop.getComponent(i)))
                if (auto* window = dynamic_cast<SettingsWindow*>(screen->getContent()))
                    titles.add(window->getTitle());
        return titles;
    }

    static juce::Component* openPanelContent(const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* screen = dynamic_cast<Screen*>(desktop.getComponent(i)))
                if (auto* window = dynamic_cast<SettingsWindow*>(screen->getContent()))
                    if (window->getTitle() == title)
                        return window->getContent();
        return nullptr;
    }

    static void click(juce::Button& b)
    {
        b.triggerClick();
        pump(30);
    }

    juce::ValueTree settingsOf(const juce::String& name) { return shared->getSettingsFor(name); }

    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    SettingsWindow::ForegroundTest previousForeground;
};
