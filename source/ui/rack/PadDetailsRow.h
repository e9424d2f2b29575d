#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "framework/shared/MySharedData.h"
#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/DynamicControl.h"

#include <memory>

// The details strip of the main screen: the panels of the chain of the plug-in object last focused, in a
// horizontally scrolling row, following the focus every 100 ms unless its lock button holds it. A plug-in
// dragged onto it from a plug-in list loads into the shown chain; the strip itself can be dragged. Every key
// press that reaches it stops here. Message thread.
class PadDetailsRow : public DynamicControl,
                      public juce::ChangeListener,
                      public juce::DragAndDropContainer,
                      public juce::Button::Listener,
                      public juce::DragAndDropTarget,
                      public juce::Timer
{
public:
    static constexpr int followIntervalMs = 100;
    // A press that travels this far from the strip's background drags the strip.
    static constexpr int dragDistance = 21;
    static constexpr const char* dragDescription = "component";

    explicit PadDetailsRow(EffectsReferencer* reference);
    explicit PadDetailsRow(EffectsHost* host);
    ~PadDetailsRow() override;

    // Shows another chain; nothing for null or while locked.
    void setEffectsHost(EffectsHost* host);
    // The chain shown, else the one the reference points to.
    EffectsHost* getEffectsHost() override;

    CollapsingRowUI& getRow() noexcept { return *row; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::DrawableButton& getLockButton() noexcept { return lockButton; }
    EffectsReferencer* getReference() const noexcept { return reference.get(); }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&, juce::Component*) override { return true; }
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    bool isInterestedInDragSource(const SourceDetails&) override { return true; }
    void itemDropped(const SourceDetails& details) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

private:
    void init();
    void showRow();
    static juce::String filtered(const juce::String& text);

    juce::SharedResourcePointer<MySharedData> sharedData;
    EffectsReferencer::Ptr reference;
    juce::WeakReference<EffectsHost> followedHost;
    juce::Viewport viewport { "prop view viewport" };
    std::unique_ptr<CollapsingRowUI> row;
    juce::DrawableButton lockButton { "lock", juce::DrawableButton::ImageFitted };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadDetailsRow)
};
