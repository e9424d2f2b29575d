#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_ComboBox.h"

#include <memory>

class UserInfoBox;

// The pop-up in which a signed-in user names, files and describes the current preset of one plug-in object
// and saves it: the file, the library entry and the shared copy on the web service. It edits the plug-in's
// own metadata tree, so what it sets is the plug-in's at once. Its owner is the floating panel that shows
// it; a finished save hides it. Message thread.
class PresetSavePanel : public ColorShiftingComponent,
                        public juce::ChangeListener,
                        public juce::Button::Listener,
                        public juce::TextEditor::Listener
{
public:
    static constexpr int defaultWidth = 300, defaultHeight = 420;
    static constexpr int cardHeight = 100;

    static inline const juce::String unnamedTitle { "name" }, tagsHint { "tags" }, commentsHint { "comments" };
    static constexpr const char* saveText = "save";
    static constexpr const char* signInToSaveText = "sign in to save";
    static constexpr const char* signInToSaveTip = "Saving shares the preset online: sign in to your account first";
    static inline const juce::String uploadPath { "presets/upload_preset/" };

    // The plug-in must outlive the panel.
    explicit PresetSavePanel(InternalPlugin* plugin);
    ~PresetSavePanel() override;

    // "rock, hip hop ,a" -> "rock,hip hop": pieces shorter than two characters are dropped, and a comma
    // inside double quotes does not split.
    static juce::String cleanTags(const juce::String& typed);

    InternalPlugin* getPlugin() const noexcept { return plugin; }
    UserInfoBox& getUserCard() const noexcept { return *userCard; }
    QV_ComboBox& getPackBox() noexcept { return packBox; }
    juce::TextEditor& getTitleEditor() noexcept { return titleEditor; }
    juce::TextEditor& getTagsEditor() noexcept { return tagsEditor; }
    juce::TextEditor& getCommentsEditor() noexcept { return commentsEditor; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::ToggleButton& getShareToggle() noexcept { return shareToggle; }
    API_Adaptor& getOwnClient() noexcept { return ownClient; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    void fillPackBox();
    void showWithHint(juce::TextEditor& editor, const juce::String& text, const juce::String& hint);
    void save();

    QV_ComboBox packBox { "pack", nullptr };
    juce::TextEditor titleEditor { "name" }, tagsEditor { "tags" }, commentsEditor { "comments" };
    juce::TextButton saveButton { "save" };
    juce::ToggleButton shareToggle { "share online" };
    juce::ValueTree metadata;
    InternalPlugin* plugin = nullptr;
    API_Adaptor ownClient;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<UserInfoBox> userCard;

    JUCE_DECLARE_NON_COPYABLE(PresetSavePanel)
};
