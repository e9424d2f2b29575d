#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What the web client's operations read to build their requests: the endpoint addresses, the signed-in
// user's e-mail and number from the shared user data, and the product-name prefix some endpoints drop.
// The user data carries no lock; it is read on whichever thread builds the request.
namespace RequestFields
{
// The service's base address followed by an endpoint path such as "presets/get_preset/".
juce::URL endpoint(const juce::String& path);

// The user data's "email" as text (empty when missing).
juce::String email();
// Whether the user data has an "email" property at all, even one of empty text.
bool hasEmail();
// An e-mail that names a user: not empty, and not the placeholder address of users who are not signed in.
bool isRealEmail(const juce::String& address);
// The user data's "id", -1 when missing.
int userId();

// The product name without a leading "QV ".
juce::String withoutProductPrefix(const juce::String& product);

// The url with the field added when the condition holds.
juce::URL withFieldIf(const juce::URL& url, bool condition, const juce::String& name, const juce::String& value);
} // namespace RequestFields
