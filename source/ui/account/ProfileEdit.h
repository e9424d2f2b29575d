#pragma once

#include "framework/shared/MySharedData.h"
#include "online/API_Adaptor.h"

// An edit of the signed-in user's own profile: the name ("userName"), headline ("userHeadline") or web
// address ("userURL") editor's text is stored in the user data and sent to the service. Message thread.
namespace ProfileEdit
{
void send(MySharedData& shared, API_Adaptor& api, const juce::TextEditor& editor);
} // namespace ProfileEdit
