#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What an account answer of the web service may leave in the user data: everything but the sign-in token
// and credentials, which reach only the code that asked for them.
namespace AccountAnswer
{
bool isSecretKey(const juce::Identifier& name);

// A copy of the answer without its secret properties (at any depth); an invalid tree stays invalid.
juce::ValueTree withoutSecrets(const juce::ValueTree& answer);
} // namespace AccountAnswer
