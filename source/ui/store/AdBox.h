#pragma once

#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>
#include <memory>

class MySharedData;

// The maker's advertisement for the plug-in: its picture, headline, "Download" and "Read More" links and
// a "Close" button, covering the parent. It fetches the advertisement at construction (waiting up to
// 4000 ms to connect) and shows itself only when the picture is already here and a draw of the random
// source passes 0.95, so about one box in twenty appears. The box owns itself: "Close" fades it out and
// deletes it, and one still open is deleted at shutdown. A host keeps only a SafePointer to it.
// Message thread.
class AdBox : public ColorShiftingComponent,
              public juce::ChangeListener,
              public juce::Button::Listener,
              public juce::DeletedAtShutdown
{
public:
    static constexpr int fadeMs = 2500;
    static constexpr float showAbove = 0.95f;

    AdBox();
    ~AdBox() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    // The draw that decides whether a new box shows itself; the system's random generator unless replaced.
    // Returns the source it replaced.
    using RandomSource = std::function<float()>;
    static RandomSource setRandomSource(RandomSource source);

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::HyperlinkButton* getDownloadButton() const noexcept { return downloadButton.get(); }
    juce::HyperlinkButton* getReadMoreButton() const noexcept { return readMoreButton.get(); }
    const juce::Image& getImage() const noexcept { return adImage; }
    const juce::String& getHeadline() const noexcept { return headline; }

private:
    std::unique_ptr<juce::HyperlinkButton> makeLink(const juce::String& text, const juce::String& address);

    juce::TextButton closeButton;
    juce::ComponentAnimator animator;
    std::unique_ptr<juce::HyperlinkButton> downloadButton;
    std::unique_ptr<juce::HyperlinkButton> readMoreButton;
    juce::Image adImage;
    juce::String headline;
    juce::SharedResourcePointer<MySharedData> sharedData;
    API_Adaptor api;

    JUCE_DECLARE_NON_COPYABLE(AdBox)
};
