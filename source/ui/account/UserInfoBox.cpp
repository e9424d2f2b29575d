/*
 * Fills a card from user or producer information and opens it for editing when it is the signed-in
 * user's own. Requests made through api end in changeListenerCallback, which passes the answer's
 * tree to setUser; that fills the editors, points the picture at the tree's id and lets refreshUI
 * decide what can be edited. The tree last shown stays in info, and isEditable checks it against
 * the current sign-in both on a refresh and before an edit is sent.
 */
#include "ui/account/UserInfoBox.h"

#include "ui/account/ProfileEdit.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
const juce::Identifier labelNameId { "label_name" }, headlineId { "headline" }, urlId { "url" };

juce::String textOrDash(const juce::ValueTree& tree, const juce::Identifier& name)
{
    // Only a missing property gives the dash; one that is present but empty gives empty text,
    // which refreshUI uses to hide a row.
    return tree.hasProperty(name) ? tree[name].toString() : juce::String("-");
}

bool addressIs(const API_Adaptor::Response& answer, const char* path)
{
    return answer.url.toString(false).endsWith(path);
}
} // namespace

UserInfoBox::UserInfoBox(int id)
{
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
    {
        editor->setTextToShowWhenEmpty({}, findColour(StyleSheet::textColorId).withAlpha(0.5f));
        editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        editor->addListener(this);
        // Nobody edits until the card is known to show the signed-in user.
        editor->setEnabled(false);
    }
    setAlwaysOnTop(true);
    setRepaintsOnMouseActivity(true);
    toFront(false);

    picture.setUserToDisplay(id);
    addAndMakeVisible(picture);
    addAndMakeVisible(nameEditor);
    addAndMakeVisible(headlineEditor);
    addAndMakeVisible(urlEditor);
    // Listening starts before the request so that its answer cannot be missed.
    api.addChangeListener(this);
    api.getUserInfo(id, false);
    setVisible(true);
    refreshUI();
}

UserInfoBox::~UserInfoBox() { api.removeChangeListener(this); }

void UserInfoBox::setUser(juce::ValueTree newInfo)
{
    info = std::move(newInfo);
    const bool label = info.hasProperty(labelNameId);
    nameEditor.setText(textOrDash(info, label ? labelNameId : MySharedData::nameId), true);
    headlineEditor.setText(textOrDash(info, headlineId), true);
    urlEditor.setText(textOrDash(info, urlId), true);
    picture.setUserToDisplay(info.getProperty(MySharedData::idId, -1));
    refreshUI();
}

void UserInfoBox::setUser(int id)
{
    // A negative id is ignored and the card keeps what it shows.
    if (id >= 0)
        api.getUserInfo(id, false);
}

void UserInfoBox::set_MR_Producer(int id)
{
    api.getProducerInfo(id, false);
    picture.set_MR_ProducerToDisplay(id);
}

bool UserInfoBox::isEditable() const
{
    const auto own = sharedData->getUserId();
    // A tree without a user id reads as -1, which never equals a signed-in id, so an unfilled card
    // stays locked.
    return own != -1 && own == (int) info.getProperty(MySharedData::userIdId, -1);
}

void UserInfoBox::refreshUI()
{
    // When this check fails, the editors keep their state, which after construction is disabled.
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const bool editable = isEditable();
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->setEnabled(editable);
    // The owner sees an empty row in order to fill it in; others see it only with text, and the
    // dash of a missing field counts as text.
    headlineEditor.setVisible(editable || headlineEditor.getText().isNotEmpty());
    urlEditor.setVisible(editable || urlEditor.getText().isNotEmpty());
}

void UserInfoBox::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::panelColorId));
}

void UserInfoBox::resized()
{
    const int w = getWidth(), h = getHeight();
    // The low layout places just the picture and the name. At 200 by 40 the picture is 40 square
    // and the name starts at 44, 152 wide, leaving 4 pixels at the right.
    if (h < 90)
    {
        picture.setBounds(0, 0, h, h);
        nameEditor.setBounds(h + 4, 4, w - h - 8, h - 8);
        return;
    }
    picture.setBounds(4, 4, h - 8, h - 8);
    const int r = picture.getRight();
    nameEditor.setBounds(r + 4, 4, w - r - 9, 20);
    headlineEditor.setBounds(r + 4, 29, w - r - 9, 20);
    urlEditor.setBounds(r + 4, 54, w - r - 9, 20);
    urlEditor.setVisible(false);
}

void UserInfoBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &api)
    {
        repaint();
        return;
    }
    for (const auto& answer : api.getRecentResponsesNewestFirst())
    {
        if (addressIs(answer, "registration/get_user_info/"))
        {
            setUser(answer.tree);
            // Stops at the newest user answer; going on would let an older one still in the list
            // overwrite the card.
            return;
        }
        if (addressIs(answer, "producer/get_producer_info/"))
            setUser(answer.tree);
    }
    repaint();
}

void UserInfoBox::textEditorFocusLost(juce::TextEditor& editor)
{
    // Checked again: the card may have changed hands while the editor had the focus.
    if (! isEditable())
        return;
    ProfileEdit::send(*sharedData, api, editor);
}
