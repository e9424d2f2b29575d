/*
 * Stores one edited profile field in the user data, saves it and then sends it to the service. The
 * editor's component name picks the field; an editor with any other name changes nothing.
 */
#include "ui/account/ProfileEdit.h"

void ProfileEdit::send(MySharedData& shared, API_Adaptor& api, const juce::TextEditor& editor)
{
    struct Field
    {
        const char *editor, *stored, *sent;
    };
    // One text has up to three names: "Ann" typed into "userName" is stored as "user_name" and
    // sent as "name".
    static constexpr Field fields[] = { { "userName", "user_name", "name" },
                                        { "userHeadline", "userHeadline", "headline" },
                                        { "userURL", "userURL", "url" } };

    for (const auto& field : fields)
    {
        if (editor.getName() != field.editor)
            continue;
        const auto text = editor.getText();
        auto user = shared.getUserData();
        user.setProperty(field.stored, text, nullptr);
        // The shown name is "name" before "user_name": a rename replaces both, or it would not show.
        if (editor.getName() == "userName" && user.hasProperty(MySharedData::nameId))
            user.setProperty(MySharedData::nameId, text, nullptr);
        // Saved before the request goes out, so the local edit does not wait on the service.
        shared.saveUserData();
        juce::ValueTree sent("userInfo");
        sent.setProperty(field.sent, text, nullptr);
        api.setUserInfo(sent);
        return;
    }
}
