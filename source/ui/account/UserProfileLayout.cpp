/*
 * Switches between the sign-in panel and the account view, and copies the service's user
 * information into the shared user data. An information answer reaches mergeUserInfo, which writes
 * its properties into userData; those writes come back through valueTreePropertyChanged, which
 * queues a refreshUI. refreshUI brings texts and picture in line with the sign-in state and calls
 * resized, which shows one of the two views. Signing out clears the session through the shared
 * data and tells this page's own listeners.
 */
#include "ui/account/UserProfileLayout.h"

#include "framework/util/AccountAnswer.h"
#include "ui/account/ProfileEdit.h"
#include "ui/toolkit/RefreshReadiness.h"

UserProfileLayout::UserProfileLayout() : userData(sharedData->getUserData())
{
    // The web clients of the process send the signed-in user's identity from the shared user data.
    API_Adaptor::setUserData(userData);

    signIn.addChangeListener(this);
    addAndMakeVisible(signIn);
    userData.addListener(this);

    signOutButton.setButtonText("Login");
    signOutButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addAndMakeVisible(signOutButton);
    signOutButton.addListener(this);
    if (sharedData->hasRealEmail())
        signOutButton.setButtonText("Logout");

    addAndMakeVisible(picture);
    // The picture box took the current user id in its own constructor, so setUserToDisplay returns
    // early and the stored picture stays visible until a fetched one replaces it.
    picture.readProfileImage();
    picture.setUserToDisplay(sharedData->getUserId());

    nameEditor.setTextToShowWhenEmpty("Your Name", findColour(StyleSheet::textColorId).withAlpha(0.5f));
    nameEditor.setText(userData[MySharedData::nameId].toString(), false);
    nameEditor.addListener(this);
    addAndMakeVisible(nameEditor);

    setRepaintsOnMouseActivity(true);
    toFront(false);
    api.addChangeListener(this);
    api.getUserInfo(sharedData->getUserId(), false);
    refreshUI();
}

UserProfileLayout::~UserProfileLayout()
{
    api.removeChangeListener(this);
    userData.removeListener(this);
    signIn.removeChangeListener(this);
    // Refreshes queued by valueTreePropertyChanged may still be waiting; clearing the reference
    // makes them find null instead of a page that is being destroyed.
    masterReference.clear();
}

void UserProfileLayout::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    if (sharedData->is_Logged_In())
    {
        nameEditor.setEnabled(true);
        nameEditor.setText(sharedData->getUserName(), false);
        picture.setUserToDisplay(sharedData->getUserId());
        signOutButton.setButtonText("Logout");
    }
    else
    {
        nameEditor.setText({}, false);
        nameEditor.setEnabled(false);
        signOutButton.setButtonText("Login");
        // An id of -1 makes the picture box draw its prompt instead of the last user's picture.
        picture.setUserToDisplay(-1);
    }
    resized();
    repaint();
}

// Shared by resized and paint so that the painted caption and the editor stay aligned. It is
// derived from the picture's bounds, so the picture has to be placed first.
juce::Rectangle<int> UserProfileLayout::nameRow() const
{
    const int x0 = picture.getRight() + 10;
    return { x0, picture.getY(), getWidth() - x0 - 10, 20 };
}

void UserProfileLayout::resized()
{
    const int w = getWidth(), h = getHeight();
    if (h < minimumHeight)
    {
        // setSize calls resized again at the minimum height, and that inner call does the layout;
        // 200 is not below the minimum, so it goes no deeper.
        setSize(w, minimumHeight);
        return;
    }

    const bool signedIn = sharedData->is_Logged_In();
    for (auto* child : getChildren())
        child->setVisible(signedIn != (child == &signIn));

    if (signedIn)
    {
        // At width 600 the picture is 150 square and ends at 160, the name row runs from 170 to
        // 590, the editor from 270 to 580, and the button from 400 to 590, level with the
        // picture's lower edge.
        picture.setBounds(10, 20, w / 4, w / 4);
        signOutButton.setBounds(2 * w / 3, picture.getBottom() - 20, w / 3 - 10, 20);
        const auto row = nameRow();
        nameEditor.setBounds(row.getX() + 100, row.getY(), w - row.getX() - 120, 20);
    }
    else
    {
        signIn.setBounds(getLocalBounds().withSizeKeepingCentre(signInWidth, signInHeight));
    }
}

void UserProfileLayout::paint(juce::Graphics& g)
{
    refreshColors();
    if (! sharedData->is_Logged_In())
        return;
    const auto row = nameRow();
    const auto fill = findColour(StyleSheet::raisedColorId).withRotatedHue(0.1f);
    g.setColour(fill.withBrightness(fill.getBrightness() * 0.8f));
    g.fillRect(row);
    g.setColour(findColour(StyleSheet::textColorId));
    g.drawText("Username", juce::Rectangle<int>(row.getX() + 10, row.getY(), 100, 20), juce::Justification::centredLeft,
               true);
}

void UserProfileLayout::buttonClicked(juce::Button* button)
{
    // Signing in goes through the sign-in panel; the button only signs out.
    if (button != &signOutButton || ! sharedData->is_Logged_In())
        return;
    sharedData->logout();
    sendChangeMessage();
}

void UserProfileLayout::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &signIn)
    {
        refreshUI();
        // refreshUI may return before its own layout, so the switch between panel and account view
        // is made here regardless.
        resized();
        return;
    }
    if (source == &api)
        mergeUserInfo();
}

void UserProfileLayout::mergeUserInfo()
{
    for (const auto& answer : api.getRecentResponsesNewestFirst())
    {
        if (! answer.url.toString(false).endsWith("registration/get_user_info/"))
            continue;
        // Removed before the checks, so that a rejected answer is not examined again at the next
        // change.
        api.removeResponse(answer);

        // An answer that arrives after its user signed out (or for somebody else) must not sign anybody
        // back in.
        const auto signedIn = sharedData->getUserId();
        // An answer without an id counts as the signed-in user's: for user 7, id 7 or no id is
        // merged and id 9 is skipped.
        if (signedIn == -1 || (int) answer.tree.getProperty(MySharedData::idId, signedIn) != signedIn)
            continue;

        const auto info = AccountAnswer::withoutSecrets(answer.tree);
        // Properties missing from the answer keep their local value. Setting an equal value
        // notifies nobody, so an unchanged answer queues no refresh.
        for (int p = 0; p < info.getNumProperties(); ++p)
        {
            const auto name = info.getPropertyName(p);
            userData.setProperty(name, info[name], nullptr);
        }
        nameEditor.setText(sharedData->getUserName(), false);
    }
    resized();
    repaint();
}

void UserProfileLayout::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&)
{
    // Deferred so that the refresh sees the finished state: mergeUserInfo sets one property after
    // another, and a direct call would run in the middle of its loop. The page may be gone by
    // then, hence the weak reference.
    juce::WeakReference<UserProfileLayout> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (auto* self = weak.get())
            self->refreshUI();
    });
}

void UserProfileLayout::textEditorFocusLost(juce::TextEditor& editor)
{
    // The editor can lose the focus while signed out, with its text already emptied by refreshUI;
    // that must not be sent as a new name.
    if (&editor != &nameEditor || ! sharedData->is_Logged_In())
        return;
    ProfileEdit::send(*sharedData, api, editor);
}
