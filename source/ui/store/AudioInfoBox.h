#pragma once

#include "online/API_Adaptor.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <memory>

class ImageBox;
class MySharedData;

// One store clip or one clip pack: title, artist, description, a table of details with prices, pictures,
// and buttons to buy the clip or the pack. A caller shows something by adding it as the item tree's
// child; the box then asks the service, through its own client, for the clip's current record and its
// pack's. Purchases are checked against the user's balance first. Message thread.
class AudioInfoBox : public juce::Component,
                     public juce::Button::Listener,
                     public juce::ValueTree::Listener,
                     public juce::ChangeListener
{
public:
    static constexpr float missingPrice = 10000000.0f;

    explicit AudioInfoBox(juce::ValueTree item);
    ~AudioInfoBox() override;

    void paint(juce::Graphics& g) override;
    void resized() override {}
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // A detail row's value as shown: prices as "Free" or "$" with two decimals, lengths as times.
    static juce::String detailText(const juce::String& key, const juce::var& value);

    juce::ValueTree getClip() const { return clip; }
    juce::ValueTree getPack() const { return pack; }
    juce::TextButton& getBuyClipButton() noexcept { return buyClip; }
    juce::TextButton& getBuyPackButton() noexcept { return buyPack; }
    juce::TextButton& getViewPackButton() noexcept { return viewPack; }
    API_Adaptor& getClient() noexcept { return api; }

private:
    int paintHeading(juce::Graphics& g, const juce::String& heading, int y);
    int paintDetails(juce::Graphics& g, const juce::ValueTree& source, std::initializer_list<const char*> keys, int y);
    void paintClip(juce::Graphics& g, int& y);
    void paintPack(juce::Graphics& g, int& y);
    void buy(bool wholePack);

    juce::ValueTree item;
    juce::ValueTree pack;
    juce::ValueTree clip;
    std::unique_ptr<ImageBox> pictureBox1;
    std::unique_ptr<ImageBox> pictureBox2;
    juce::TextButton buyClip { "Buy Clip" };
    juce::TextButton buyPack { "Buy Pack" };
    API_Adaptor api;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::TextButton viewPack { "View Pack" };

    JUCE_DECLARE_NON_COPYABLE(AudioInfoBox)
};
