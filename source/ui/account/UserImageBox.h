#pragma once

#include "framework/shared/MySharedData.h"
#include "online/API_Adaptor.h"

#include <functional>
#include <memory>

// The picture square of a user or a producer. It fetches and keeps the picture of the one it shows and,
// for the signed-in user's own square, lets them pick a new one from disk, which it crops to the centred
// square, shrinks to 80 by 80, stores as "Profile Image.jpeg" in the settings folder and uploads.
// Pictures from the service are decoded within size limits. Message thread.
class UserImageBox : public juce::Component, public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    static constexpr int storedSide = 80;
    static constexpr const char* profileFileName = "Profile Image.jpeg";

    explicit UserImageBox(int unused = 0);
    ~UserImageBox() override;

    void setUserToDisplay(int id);
    void set_MR_ProducerToDisplay(int id);
    int getShownId() const noexcept { return shownId; }
    bool isProducer() const noexcept { return producer; }

    void readProfileImage();
    void writeProfileImage();
    // Crops, stores and uploads a picture the user picked; the empty file (a cancelled chooser) or a file
    // of no known image format changes nothing.
    void setImage(juce::File file);
    const juce::Image& getImage() const noexcept { return image; }
    juce::File getProfileFile() const { return profileFile; }
    API_Adaptor& getClient() noexcept { return api; }

    // Opens the chooser and calls back with the chosen file (the empty file when cancelled). Replaceable,
    // so that tests see what would open and answer in the user's place.
    using ChooserLauncher = std::function<void(juce::FileChooser&, std::function<void(const juce::File&)>)>;
    static ChooserLauncher setChooserLauncher(ChooserLauncher launcher);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}

private:
    void clearImage(juce::Colour colour);
    void takeUserInfo(const juce::ValueTree& info);
    bool takeDownload(const API_Adaptor::Response& answer);
    bool writeStoredPicture(const juce::Image& picture);

    juce::SharedResourcePointer<MySharedData> sharedData;
    API_Adaptor api;
    juce::Image image;
    juce::File profileFile;
    // The local file of the picture asked for last, which may carry no image extension.
    juce::File requestedPicture;
    int shownId = -1;
    bool producer = false;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::ValueTree userData;

    JUCE_DECLARE_WEAK_REFERENCEABLE(UserImageBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UserImageBox)
};
