#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What an account answer of the web service may leave in the user data: everything but the sign-in token
// and credentials, which reach only the code that asked for them. The names are judged by what they
// hold, not by a fixed list, since the service may nest and name them as it likes ("id_token", "jwt",
// "session.access_token", "apiKey").
namespace AccountAnswer
{
// True for a property or child name that holds a token, a password, a session, a secret or a key.
bool isSecretKey(const juce::Identifier& name);

// A copy of the answer without its secret properties and secret children (at any depth); an invalid
// tree stays invalid.
juce::ValueTree withoutSecrets(const juce::ValueTree& answer);
} // namespace AccountAnswer
