#pragma once

#include "online/API_Adaptor.h"
#include "ui/browser/SearchLayout.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/ImageBox.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class MySharedData;
class TessarineProcessor;

// The convolution reverb's editor: a picture of the space behind everything; over it a column of knobs and
// the output meter (Show Controls), the preset browser with the button that loads a response from disk
// (Show Browser), and for administrators with "Show Debug" a button that gives the response a picture and
// the compressor's and equaliser's own views.
//
// Nothing here waits on the network: the response clip's information is asked for on the editor's own
// client and the picture follows its answer; uploads are queued on a second client of the editor, so a
// long upload never holds up the picture. A "thumb_link" is read from disk only inside Downloads.
// Message thread.
class TessarineUI : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    private juce::Timer
{
public:
    // Gives the engine the makers of the TessarineProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    class FeedbackAlert;
    class ParamPanel;

    static constexpr int defaultWidth = 920, defaultHeight = 460;
    static constexpr int firstRefreshPollMs = 100;

    explicit TessarineUI(TessarineProcessor* processor);
    ~TessarineUI() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Shows the response's picture: from the stored clip answer, else from the thumbnail folder, and asks
    // for the clip's information again; nothing until the editor is on a shown window.
    void refreshUI();
    // A chosen response file: loaded, and a new preset named after it (saved and uploaded for an
    // administrator). Files of other types, and files that do not load, change nothing.
    void loadImpulseFile(const juce::File& file);
    // A chosen picture of the space: shown, and uploaded as the clip's thumbnail when the preset has one.
    void loadImage(const juce::File& file);

    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }
    juce::DrawableButton& getArtButton() noexcept { return artButton; }
    juce::DrawableButton& getControlsButton() noexcept { return controlsButton; }
    juce::DrawableButton& getBrowserButton() noexcept { return browserButton; }
    AudioLevelIndicator& getMeter() noexcept { return meter; }
    ImageBox& getImageBox() noexcept { return imageBox; }
    SearchLayout& getBrowser() noexcept { return browser; }
    ParamPanel& getParamPanel() noexcept { return *paramPanel; }
    FeedbackAlert& getFeedbackAlert() noexcept { return *feedbackAlert; }
    API_Adaptor& getClient() noexcept { return api; }
    API_Adaptor& getUploadClient() noexcept { return uploads; }
    juce::Component* getCurveView() const noexcept { return curveView.get(); }
    juce::Component* getEqualiserView() const noexcept { return equaliserView.get(); }
    juce::FileChooser* getFileChooser() const noexcept { return chooser.get(); }
    // Where "-= Not Loaded =-" is written.
    juce::Rectangle<int> getNotLoadedArea() const;
    bool isResponseMissing() const;

private:
    // Until the editor is first on a shown window: its first refresh, which the constructor's came too early for.
    void timerCallback() override;
    // The compressor's transfer curve, for the administrator's views.
    std::unique_ptr<juce::Component> makeCurveView();
    void clearPicture();
    void setUpButton(juce::DrawableButton& button, const juce::Drawable* icon, const juce::String& tooltip);
    void layoutAdminViews(int w, int h);
    // The stored clip answer for the current asset, when it carries a picture link: shows it.
    bool showLinkedThumbnail(int assetId);
    void showNamedThumbnail();
    void openChooser(const juce::String& filter, int chooserFlags, std::function<void(const juce::File&)> onChosen);

    TessarineProcessor* processor;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    juce::DrawableButton artButton { "art", juce::DrawableButton::ImageFitted };
    AudioLevelIndicator meter;
    juce::DrawableButton controlsButton { "controls", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browserButton { "controls", juce::DrawableButton::ImageFitted };
    ImageBox imageBox;
    API_Adaptor api;
    API_Adaptor uploads;
    SearchLayout browser;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<juce::Component> curveView, equaliserView;
    std::unique_ptr<FeedbackAlert> feedbackAlert;
    std::unique_ptr<ParamPanel> paramPanel;
    juce::GlowEffect glow;
    std::unique_ptr<juce::FileChooser> chooser;
    bool refreshedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessarineUI)
};
