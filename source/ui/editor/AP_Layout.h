#pragma once

#include "ui/editor/MetronomeWidget.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/FrameOverlaySource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class AudioLevelIndicator;
class InternalPlugin;
class MidiParam;
class ModRow;
class MySharedData;
class NotificationScreen;
class PresetQuickLaunch;
class PresetsComboBox;
class QV_Button;

// The frame the editor window puts around a plug-in object's own screen (the content): the toolbar row
// with the object's "Enabled" and "Live" buttons, the modulation-bar button, the object's own toolbar
// items, the preset controls, the favourites button and the main menu; under it the optional favourites
// row, the content at its own size and the optional modulation bar. It sizes itself to what it shows and
// paints the object's state, a soft light that follows the window's place on the screen and a faint
// grain over everything. The editor window scales it as a whole. Message thread.
class AP_Layout : public ColorShiftingComponent,
                  public juce::Button::Listener,
                  public juce::Timer,
                  public FrameOverlaySource
{
public:
    static constexpr int timerPeriodMs = 100;
    static constexpr int rowY = 2, rowHeight = 21, buttonWidth = 21;
    static constexpr int contentTop = 25, quickLaunchHeight = 35, modBarHeight = 150;
    static constexpr int minContentWidth = 300, minContentHeight = 200;

    // Main-menu item ids; there is no item 5.
    enum MenuIds
    {
        accountItem = 1,
        audioSettingsItem,
        colorsItem,
        modsItem,
        showDebugItem = 6,
        refreshCurrentItem,
        refreshAllItem,
        downloadPacksItem,
        exportCurrentItem,
        exportPacksItem,
        noGraphPaintingItem,
        noAudioProcessingItem
    };

    // Takes ownership of content (may be null); plugin is the object whose editor this is.
    AP_Layout(juce::Component* content, juce::AudioPluginInstance* plugin);
    ~AP_Layout() override;

    void setToolbarVisible(bool shouldShow);
    void showRecMods(bool shouldShow);
    void setModBarVisible(bool shouldShow);
    // Opens the modulation bar; called by the automation recorder. The arguments are not used.
    void showAutomation(MidiParam*, int);
    // Adds the input and output meters to the toolbar row, each once.
    void showAudioLevels(bool in, bool out);
    void toggleDebugUI();
    void launchAccountUI();
    // Only outside a plug-in host (stand-alone or undefined wrapper).
    void launchAudioSettings();
    void calculateScaleFactor(juce::Graphics& g);
    void resized_mini();

    // The main menu as it would show now, and what a result does.
    juce::PopupMenu buildMainMenu();
    void menuCallback(int result);

    // The wrapper type the menu and launchAudioSettings go by: the plug-in's own until tests pin one.
    void setWrapperType(juce::AudioProcessor::WrapperType type) noexcept { wrapperType = type; }
    juce::AudioProcessor::WrapperType getWrapperType() const noexcept { return wrapperType; }

    void setMiniMode(bool mini) noexcept { miniMode = mini; }
    bool isMiniMode() const noexcept { return miniMode; }
    void markOverlayDirty() noexcept { overlayDirty = true; }

    InternalPlugin* getPlugin() const noexcept { return plugin; }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Point<float> getDefaultContentSize() const noexcept { return defaultContentSize; }
    int getFrameState() const noexcept { return frameState; }
    float getPixelScale() const noexcept { return pixelScale; }
    bool isToolbarVisible() const noexcept { return toolbarVisible; }

    QV_Button& getEnabledButton() noexcept { return *enabledButton; }
    QV_Button& getLiveButton() noexcept { return *liveButton; }
    juce::DrawableButton& getAutomationButton() noexcept { return automationButton; }
    juce::DrawableButton& getFavoritesButton() noexcept { return favoritesButton; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    juce::DrawableButton& getRefreshButton() noexcept { return refreshButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getDebugButton() noexcept { return debugButton; }
    PresetsComboBox& getPresetsCombo() noexcept { return *presetsCombo; }
    PresetQuickLaunch& getQuickLaunch() noexcept { return *quickLaunch; }
    ModRow& getModRow() noexcept { return *modRow; }
    MetronomeWidget& getMetronome() noexcept { return metronome; }
    AudioLevelIndicator* getInMeter() const noexcept { return inMeter.get(); }
    AudioLevelIndicator* getOutMeter() const noexcept { return outMeter.get(); }
    const juce::Image& getOverlayImage() const noexcept { return overlayImage; }
    // The light and the grain together, at the frame's size in physical pixels, as every paint copies it.
    const juce::Image& getFrameOverlay() const noexcept { return frameOverlay; }
    // How often the light image was drawn anew, how often the grain was laid into the frame's overlay, and
    // how often that overlay was built.
    int getOverlayRenders() const noexcept { return overlayRenders; }
    int getGrainPaints() const noexcept { return grainPaints; }
    int getFrameOverlayBuilds() const noexcept { return frameOverlayBuilds; }

    // Components the object's createEditor places in the toolbar row, left to right; not owned.
    juce::Array<juce::Component*> extraItems;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;
    const juce::Image& frameOverlayAt(float scale, int& version) override;
    void setShowsFrameOverlay(juce::Component& view, bool shows, const juce::Rectangle<int>* kept,
                              int numKept) override;

private:
    void buildButtons();
    void placeToolbar(int width);
    void updateFrameState();
    void renderOverlayImage(int width, int height, float k);
    // Draws the cached light and grain over the part of the frame being repainted.
    void paintLightAndGrain(juce::Graphics& g);
    void buildFrameOverlay(juce::Rectangle<int> physical, float scale, float grainAlpha);
    // Builds the frame's overlay when its light, size, scale or grain changed.
    void updateFrameOverlay();
    // Leaves out of the clip the areas of views that show the light in their own pictures.
    void excludeViewsShowingTheOverlay(juce::Graphics& g);
    void paintStateRing(juce::Graphics& g, juce::Colour c);
    void openColorShifter();
    void showDebugView();
    MidiParam* enabledParam() const;
    MidiParam* liveParam() const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<NotificationScreen> notificationScreen;
    MetronomeWidget metronome;
    std::unique_ptr<QV_Button> enabledButton, liveButton;
    std::unique_ptr<AudioLevelIndicator> inMeter, outMeter;
    std::unique_ptr<ModRow> modRow;
    juce::DrawableButton automationButton { "Automation Tools", juce::DrawableButton::ImageFitted };
    std::unique_ptr<PresetQuickLaunch> quickLaunch;
    juce::DrawableButton favoritesButton { "favorites", juce::DrawableButton::ImageFitted };
    InternalPlugin* plugin = nullptr;
    bool toolbarVisible = true;
    int frameState = 0;
    std::unique_ptr<PresetsComboBox> presetsCombo;
    juce::TextButton nextButton { ">" }, prevButton { "<" };
    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::DrawableButton refreshButton { "Refresh", juce::DrawableButton::ImageFitted };
    juce::Image overlayImage;
    bool overlayDirty = true;
    int lastScreenX = 0, lastScreenY = 0;
    float pixelScale = 1.0f;
    juce::TextButton debugButton { "DEBUG" };
    juce::Point<float> defaultContentSize;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    bool miniMode = false;
    juce::AudioProcessor::WrapperType wrapperType = juce::AudioProcessor::wrapperType_Undefined;
    int overlayRenders = 0, grainPaints = 0, frameOverlayBuilds = 0;
    // What the frame's overlay was built for: the light it holds, its size, scale and grain.
    juce::Image frameOverlay;
    struct FrameOverlayKey
    {
        int lightRender = -1;
        juce::Rectangle<int> physical;
        float scale = 0.0f, grainAlpha = -1.0f;
        bool operator==(const FrameOverlayKey& o) const
        {
            return lightRender == o.lightRender && physical == o.physical && scale == o.scale
                   && grainAlpha == o.grainAlpha;
        }
    } frameOverlayKey;
    struct ViewShowingOverlay
    {
        juce::Component::SafePointer<juce::Component> view;
        std::array<juce::Rectangle<int>, FrameOverlaySource::maxKept> kept;
        int numKept = 0;
    };
    std::vector<ViewShowingOverlay> viewsShowingOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AP_Layout)
};
