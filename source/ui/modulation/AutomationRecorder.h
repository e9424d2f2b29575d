#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class InternalPlugin;
class MySharedData;

// A small panel for recording modulation: "Rec" arms the plug-in's capture of host gestures into step
// sequencers, "X" throws the recorded takes away, "Len" and "sync" set the length (in measures) and the
// tempo sync of the next take, and "view" opens the modulation strip of the editor frame around the panel.
// It holds no state of its own and stays on top of its siblings. The plug-in object is not owned: once it
// is gone the panel does nothing. Message thread.
class AutomationRecorder : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // The record button. While the plug-in has a step sequencer, a ring over the button shows where the
    // host is inside the current span of four quarter notes: orange, brightening as it fills, while
    // recording; grey otherwise.
    class RecButton : public juce::DrawableButton, public juce::Timer
    {
    public:
        static constexpr int repaintIntervalMs = 100;
        static constexpr float ringInnerProportion = 0.66f;

        explicit RecButton(InternalPlugin* plugin);
        ~RecButton() override;

        // The icons are children of the button: the ring goes over them, so it is drawn after them.
        void paintOverChildren(juce::Graphics& g) override;
        // Repaints, and shows the plug-in's recording flag should anything else have changed it.
        void timerCallback() override;

        // Where the host is inside four quarter notes, 0..1; 0 without a quarter-note position.
        float getPhase() const;
        // Whether the plug-in's general source list holds a step sequencer.
        bool hasSequencer() const;

    private:
        juce::WeakReference<InternalPlugin> plugin;
        juce::SharedResourcePointer<MySharedData> sharedData;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecButton)
    };

    explicit AutomationRecorder(InternalPlugin* plugin);
    ~AutomationRecorder() override;

    // The panel listens to no broadcaster and keeps nothing to refresh.
    void refreshUI() {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void resized() override;

    // "X": removes the step sequencers whose take was recorded, from the end of the list, so that the
    // indices still to visit stay valid; announces each sequencer it visits.
    void clearRecordedSequencers();
    // "view": opens the modulation strip of the enclosing editor frame; nothing outside one.
    void showModulationStrip();

    RecButton& getRecButton() noexcept { return recButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    QV_Slider& getLengthSlider() noexcept { return lengthSlider; }
    QV_Slider& getSyncSlider() noexcept { return syncSlider; }
    juce::DrawableButton& getViewButton() noexcept { return viewButton; }

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::WeakReference<InternalPlugin> plugin;
    juce::TextButton clearButton { "X" };
    QV_Slider lengthSlider, syncSlider;
    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted };
    RecButton recButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutomationRecorder)
};
