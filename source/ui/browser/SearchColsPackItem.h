#pragma once

#include "ui/browser/SearchColsPackColumn.h"

// One pack card: the pack's picture (fetched from its "image_link" or "artwork_link", else found beside
// its presets or clips on disk, else a globe or folder placeholder), its name and size, and, while
// focused, the buttons to explore and to download the pack. While the library downloads the pack the card
// is dimmed and shows the progress. Administrators may drop a PNG or JPEG onto it to upload it as the
// pack's picture. Message thread; the card reads its node under the search lock.
class SearchCols::PackColumn::PackItem : public ColorShiftingComponent,
                                         public juce::FileDragAndDropTarget,
                                         public juce::Timer
{
public:
    // A card asks for its picture at most this often in its life: the first fetch, and one more after a
    // broken file. A service that always sends a broken picture is not asked again every half second.
    static constexpr int maxImageRequests = 2;

    explicit PackItem(juce::ValueTree pack);
    ~PackItem() override;

    void refreshUI();
    void viewPackItems();
    bool isLocalPack();
    int getTargetHeight() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;

    int getNumImageRequests() const noexcept { return imageRequests; }

    juce::ValueTree packNode;
    juce::String imageFile;
    juce::Image image;
    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted };
    juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
    juce::DrawableButton downloadButton { "download", juce::DrawableButton::ImageFitted };
    API_Adaptor* api = nullptr;
    float currentHeight = 100.0f;
    bool focused = false;
    bool imageRequested = false;

private:
    void applyRefresh();
    void refreshPicture();
    void findPictureOnDisk();
    void downloadClicked();
    int packId() const;
    juce::String packName() const;
    juce::String pluginName() const;
    juce::File pictureLink(juce::String& link) const;
    bool isDownloading() const;
    juce::File packFolder();
    void setIcons();

    int imageRequests = 0;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE(PackItem)
};
