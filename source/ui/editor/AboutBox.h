#pragma once

#include <memory>

#include "ui/account/OpenedLink.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// A small panel with the maker's logo, the plug-in's version and a link to the maker's web site. It stays
// above other windows and deletes itself when "Close" is clicked (or at shutdown, should it still be open).
// Message thread.
class AboutBox : public ColorShiftingComponent,
                 public juce::ChangeListener,
                 public juce::Button::Listener,
                 private juce::DeletedAtShutdown
{
public:
    static constexpr int defaultWidth = 400, defaultHeight = 250;

    AboutBox();
    ~AboutBox() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void buttonClicked(juce::Button* button) override;

    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::HyperlinkButton& getSiteLink() noexcept { return siteLink; }

private:
    juce::TextButton closeButton { "Close" };
    // Opened through the shared data's opener, never JUCE's own (which runs a shell on Linux).
    OpenedLink siteLink;
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutBox)
};
