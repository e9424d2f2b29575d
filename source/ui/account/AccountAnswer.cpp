/*
 * Copies an account answer and strips the credentials from the copy, first from a node's own
 * properties and then from its children at any depth, so the caller's tree is never changed.
 */
#include "ui/account/AccountAnswer.h"

namespace
{
void removeSecrets(juce::ValueTree tree)
{
    // Counts down because removing a property moves the later ones to lower indexes.
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (const auto name = tree.getPropertyName(i); AccountAnswer::isSecretKey(name))
            tree.removeProperty(name, nullptr);
    for (auto child : tree)
        removeSecrets(child);
}
} // namespace

bool AccountAnswer::isSecretKey(const juce::Identifier& name)
{
    static const juce::StringArray secrets { "sso_token",     "token",    "access_token",
                                             "refresh_token", "password", "api_key" };
    // The true ignores case, so "Token" is a secret as well.
    return secrets.contains(name.toString(), true);
}

juce::ValueTree AccountAnswer::withoutSecrets(const juce::ValueTree& answer)
{
    if (! answer.isValid())
        return {};
    auto copy = answer.createCopy();
    removeSecrets(copy);
    return copy;
}
