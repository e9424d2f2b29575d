#pragma once

#include "ui/account/UserImageBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// A compact card of any user or producer: picture, name, headline and web address, filled from the
// service's user information. Only the signed-in user's own card can be edited; an edit is stored in the
// user data and sent to the service when the editor loses the focus. Message thread.
class UserInfoBox : public ColorShiftingComponent, public juce::TextEditor::Listener, public juce::ChangeListener
{
public:
    explicit UserInfoBox(int id);
    ~UserInfoBox() override;

    // Shows a user-information tree: "label_name" (a producer's) wins over "name"; missing fields show "-".
    void setUser(juce::ValueTree info);
    void setUser(int id);
    void set_MR_Producer(int id);
    void refreshUI();
    // Whether the card shows the signed-in user's own information.
    bool isEditable() const;

    const juce::ValueTree& getShownInfo() const noexcept { return info; }
    UserImageBox& getPicture() noexcept { return picture; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getHeadlineEditor() noexcept { return headlineEditor; }
    juce::TextEditor& getUrlEditor() noexcept { return urlEditor; }
    API_Adaptor& getClient() noexcept { return api; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    API_Adaptor api;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree info;
    UserImageBox picture;
    juce::TextEditor nameEditor { "userName" }, headlineEditor { "userHeadline" }, urlEditor { "userURL" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UserInfoBox)
};
