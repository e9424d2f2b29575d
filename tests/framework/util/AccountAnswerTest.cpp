#include "framework/util/AccountAnswer.h"

#include <gtest/gtest.h>

TEST(AccountAnswer, SecretsAreKnownByWhatTheirNamesSayAndLeaveEveryDepth)
{
    for (const auto* secret :
         { "sso_token",   "token",         "id_token",      "accessToken", "REFRESH_TOKEN", "jwt",       "password",
           "user_passwd", "pwd",           "client_secret", "session",     "sessionId",     "cookie",    "credentials",
           "bearer",      "Authorization", "oauth_state",   "auth",        "nonce",         "signature", "private_key",
           "apiKey",      "api_key",       "key",           "key_id" })
        EXPECT_TRUE(AccountAnswer::isSecretKey(secret)) << secret;
    for (const auto* field : { "id", "userId", "email", "name", "user_name", "balance", "directory", "userHeadline",
                               "userURL", "profile_image", "label_name", "author", "keyboard", "purchases" })
        EXPECT_FALSE(AccountAnswer::isSecretKey(field)) << field;

    juce::ValueTree answer("response");
    answer.setProperty("id", 3, nullptr).setProperty("jwt", "x", nullptr);
    juce::ValueTree purchases("purchases");
    purchases.setProperty("count", 1, nullptr).setProperty("download_key", "x", nullptr);
    purchases.appendChild(juce::ValueTree("session").setProperty("id", "x", nullptr), nullptr);
    answer.appendChild(purchases, nullptr);

    const auto kept = AccountAnswer::withoutSecrets(answer);
    EXPECT_TRUE(kept.hasProperty("id"));
    EXPECT_FALSE(kept.hasProperty("jwt"));
    EXPECT_TRUE(kept.getChild(0).hasProperty("count"));
    EXPECT_FALSE(kept.getChild(0).hasProperty("download_key"));
    EXPECT_EQ(kept.getChild(0).getNumChildren(), 0);
    EXPECT_TRUE(answer.hasProperty("jwt")); // a copy: the answer itself is untouched
    EXPECT_FALSE(AccountAnswer::withoutSecrets({}).isValid());
}
