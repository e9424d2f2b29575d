#pragma once

#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// One picture from a local file or a web address. A web address is shown from the local copy an earlier
// download left, else fetched through the box's own web client; meanwhile, while that client's worker runs,
// a row of dots stands in. The picture covers the box (its shorter side fits the box's shorter side) and
// the box never takes mouse clicks. Pictures that come from the service are decoded within size limits.
// Message thread.
class ImageBox : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    ImageBox();
    ~ImageBox() override;

    void setImageURL(juce::String address);
    // Decodes the file at once; the address last given stays, so setting it again is still ignored.
    void setImageFile(juce::File file);
    void setSavedir(juce::File folder) { saveDir = std::move(folder); }
    void setFade(bool shouldFade) noexcept { fade = shouldFade; }

    const juce::Image& getImage() const noexcept { return image; }
    const juce::Image& getDisplayImage() const noexcept { return displayImage; }
    API_Adaptor& getClient() noexcept { return api; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    bool darkEdges = false;

private:
    void startFade();
    void paintDots(juce::Graphics& g);

    API_Adaptor api;
    juce::String imageURL;
    juce::Image image;
    juce::Image displayImage;
    bool fade = false;
    juce::File saveDir;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageBox)
};
