#pragma once

#include "ui/editor/AP_Layout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class InternalPlugin;
class MidiParam;
class MySharedData;

// The editor window of every plug-in object: its own screen (the content) inside the toolbar frame, scaled
// as a whole to the window's width at a fixed aspect ratio. It restores the window's width and, for the
// main processor, the palette's base colour from the product's settings and stores them on closing; while
// the object's "Live" is on, the object sounds only while a mouse button is held in the window; single
// characters typed in the window never reach the host. Message thread.
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    static constexpr float snapBackScale = 0.985f;

    // Keys of the product settings the window keeps.
    static inline const juce::String seedColourKey { "UISeedColor" }, contrastKey { "contrast" }, satKey { "sat" },
        widthKey { "width" }, heightKey { "height" };

    // Takes ownership of content (may be null); plugin must be a plug-in object of the system.
    AP_Editor(juce::Component* content, juce::AudioPluginInstance* plugin);
    ~AP_Editor() override;

    void setToolbarVisible(bool shouldShow) { layout.setToolbarVisible(shouldShow); }
    // For -1 only: selects the peer's second rendering engine, where it lists more than one.
    void setRenderer(int index);

    InternalPlugin* getPlugin() const noexcept { return plugin; }

    // The palette's base colour now is the user's own choice (the colour shifter of this window): it is
    // what the window stores on closing. Other windows rebuild the shared palette from their objects'
    // colours when they open; those colours are never stored as the user's.
    void noteUserColour();
    std::optional<juce::Colour> getUserColour() const { return userColour; }

    AP_Layout layout;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

private:
    void restoreSeedColour(juce::ValueTree& settings);
    void restoreWidth(juce::ValueTree& settings);
    void storeSettings();
    MidiParam& hostEnabledParam() const;

    InternalPlugin* plugin = nullptr;
    juce::SharedResourcePointer<MySharedData> sharedData;
    // Known once restored from the settings or chosen in this window; unknown, nothing is stored.
    std::optional<juce::Colour> userColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AP_Editor)
};
