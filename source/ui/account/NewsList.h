#pragma once

#include "framework/shared/MySharedData.h"
#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/ImageBox.h"

// The maker's news as a column of tiles, each a picture, a headline, a body text and an optional action
// that installs a pack into the content library or opens a web page. The news is asked for once, when the
// list is made; the tiles are rebuilt whenever the list's client reports and holds a news answer.
// Message thread.
class NewsList : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    static inline const juce::String newsPath { "marketing/get_news/" };
    static constexpr const char* offlineText = "Offline: no news from the service";

    // One news entry: "news_image", "headline", "body", "action" (the button's caption) and "action_url".
    class NewsItem : public ColorShiftingComponent, public juce::Button::Listener
    {
    public:
        explicit NewsItem(juce::ValueTree entry);
        ~NewsItem() override;

        const juce::ValueTree& getEntry() const noexcept { return entry; }
        ImageBox& getPicture() noexcept { return picture; }
        juce::TextButton& getActionButton() noexcept { return actionButton; }
        // Where the headline starts: right of the square picture.
        int getTextX() const noexcept { return getHeight() + 8; }

        void paint(juce::Graphics& g) override;
        void resized() override;
        void buttonClicked(juce::Button*) override;

    private:
        juce::ValueTree entry;
        ImageBox picture;
        juce::TextButton actionButton;
        juce::SharedResourcePointer<MySharedData> sharedData;

        JUCE_DECLARE_NON_COPYABLE(NewsItem)
    };

    NewsList();
    ~NewsList() override;

    int getNumItems() const noexcept { return items.size(); }
    NewsItem* getItem(int index) const noexcept { return items[index]; }
    API_Adaptor& getClient() noexcept { return api; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    API_Adaptor api;
    juce::OwnedArray<NewsItem> items;

    JUCE_DECLARE_NON_COPYABLE(NewsList)
};
