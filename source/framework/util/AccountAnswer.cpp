/*
 * Filters an answer by name: withoutSecrets makes a deep copy, and removeSecrets walks it
 * recursively, putting property names and child types to isSecretKey. The copy matters because
 * ValueTree handles share their node, so removing from the answer itself would change the caller's
 * tree.
 */
#include "framework/util/AccountAnswer.h"

namespace
{
void removeSecrets(juce::ValueTree tree)
{
    // Both loops run backwards, so a removal does not shift the indices still to be visited.
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (const auto name = tree.getPropertyName(i); AccountAnswer::isSecretKey(name))
            tree.removeProperty(name, nullptr);
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild(i);
        if (AccountAnswer::isSecretKey(child.getType()))
            tree.removeChild(i, nullptr);
        else
            removeSecrets(child);
    }
}
} // namespace

bool AccountAnswer::isSecretKey(const juce::Identifier& name)
{
    static const juce::StringArray secretWords { "token",      "passw", "pwd",    "secret",    "session",  "cookie",
                                                 "credential", "jwt",   "bearer", "oauth",     "authoriz", "authcode",
                                                 "auth_",      "_auth", "nonce",  "signature", "private" };
    const auto text = name.toString().toLowerCase();
    // Only the whole word counts here; as a substring it would also match "author".
    if (text == "auth")
        return true;
    for (const auto& word : secretWords)
        if (text.contains(word))
            return true;
    // "key", "apiKey", "client_key", "key_id": a key of any kind, but not a word that merely contains it.
    return text == "key" || text.endsWith("key") || text.startsWith("key_") || text.contains("_key");
}

juce::ValueTree AccountAnswer::withoutSecrets(const juce::ValueTree& answer)
{
    if (! answer.isValid())
        return {};
    auto copy = answer.createCopy();
    removeSecrets(copy);
    return copy;
}
