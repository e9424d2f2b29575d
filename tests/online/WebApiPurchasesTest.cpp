// Buying presets, preset packs, clips and clip packs: what the user is told, what is returned and stored.
#include "WebApiFixture.h"

using Reply = LoopbackWebService::Reply;

namespace
{
// A loopback port nothing listens on: taken by a listener, then given back.
int closedPort()
{
    // Port 0 lets the system pick a free port. The number has to be read before close(), while the
    // socket is still bound.
    juce::StreamingSocket socket;
    socket.createListener(0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

// One purchase call that returns its result directly. The flag says whether an "Already Owned"
// answer counts as bought, which holds for presets and clip packs but not for preset packs.
struct Purchase
{
    const char* path;
    std::function<bool(API_Adaptor&)> buy;
    bool alreadyOwnedIsSuccess;
};

// Buying a single clip is not in this list because it is queued and has no result to compare. The
// tests call it separately.
const std::vector<Purchase> purchases {
    { "presets/purchase/", [](API_Adaptor& c) { return c.purchase_preset(6); }, true },
    { "presets/purchase_pack/", [](API_Adaptor& c) { return c.purchasePresetPack(6); }, false },
    { "clip/purchase_pack/", [](API_Adaptor& c) { return c.purchaseAudioPack(6); }, true },
};
} // namespace

using WebApiPurchases = WebApiTest;

// An e-mail alone does not make a signed-in user: the tree has no id here, and all four purchases
// are refused.
TEST_F(WebApiPurchases, WithoutAUserNothingIsSentAndTheUserIsTold)
{
    user.setProperty("email", "a@b.c", nullptr);
    for (const auto& purchase : purchases)
    {
        SCOPED_TRACE(purchase.path);
        EXPECT_FALSE(purchase.buy(*client));
    }
    // The fourth "Not Logged In!" comes from this call. Settling afterwards gives a wrongly queued
    // request the time to reach the service and be counted.
    client->purchaseAudioClip(6);
    settle();
    EXPECT_EQ(service.getNumRequests(), 0);
    EXPECT_EQ(windows.getMessages(),
              juce::StringArray({ "Not Logged In!", "Not Logged In!", "Not Logged In!", "Not Logged In!" }));
}

// Five answers are tried on three kinds of purchase, fifteen runs in all, with the user signed in
// throughout.
TEST_F(WebApiPurchases, AnswersDecideTheResultTheMessageAndTheStoredBalance)
{
    struct Case
    {
        const char* what;
        juce::String answer;
        bool bought, packBought; // a preset pack's result where it differs
        juce::String message;    // empty: none shown
    };
    // A balance decides for success even next to an error message. "Already Owned" alone is a
    // silent success for presets and clip packs, but a failure for a preset pack. An answer with
    // neither key fails with a general message.
    const std::vector<Case> cases {
        { "balance", R"({"balance":12.5})", true, true, "Purchase Complete!" },
        { "both keys", R"({"balance":3,"error_message":"Already Owned"})", true, true, "Purchase Complete!" },
        { "refusal", R"({"error_message":"Not enough credit"})", false, false, "Not enough credit" },
        { "already owned", R"({"error_message":"Already Owned"})", true, false, {} },
        { "no keys", R"({})", false, false, "Purchase Failed!" },
    };

    signIn(3, "a@b.c");
    for (const auto& c : cases)
        for (const auto& purchase : purchases)
        {
            SCOPED_TRACE(juce::String(c.what) + " " + purchase.path);
            // With the old balance removed, a value found afterwards must come from this run's
            // answer.
            user.removeProperty("balance", nullptr);
            service.setReply(purchase.path, Reply::json(c.answer));
            CapturedMessageWindows shown;
            service.clearLog();
            const auto changesBefore = events.changes.load();

            const bool expected = purchase.alreadyOwnedIsSuccess ? c.bought : c.packBought;
            EXPECT_EQ(purchase.buy(*client), expected);
            // Running the message loop briefly delivers whatever the purchase posted to the
            // message thread before it is checked.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

            // The table's empty message does not fit a preset pack that is already owned: there
            // the user is shown the service's text.
            const bool packRefusal = ! purchase.alreadyOwnedIsSuccess && juce::String(c.what) == "already owned";
            const auto message = packRefusal ? juce::String("Already Owned") : c.message;
            // A StringArray built from an empty string holds one empty entry, so "no message"
            // needs an array built with no entries.
            EXPECT_EQ(shown.getMessages(), message.isEmpty() ? juce::StringArray() : juce::StringArray(message));

            const auto requests = service.getRequests(purchase.path);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].field("user_id"), "3");
            // Unlike a log-in, a purchase leaves its raw answer among the stored responses.
            EXPECT_EQ(client->getMostRecentResponseOfType(endpoint(purchase.path)).text, c.answer);

            if (juce::String(c.what) == "balance")
            {
                // The type is checked first because a text "12.5" would also convert to 12.5 in
                // the next comparison.
                EXPECT_TRUE(user["balance"].isDouble());
                EXPECT_EQ(static_cast<double>(user["balance"]), 12.5);
                EXPECT_GT(events.changes.load(), changesBefore);
            }
        }
}

TEST_F(WebApiPurchases, AServiceThatCannotBeReachedIsAFailedPurchase)
{
    signIn(3, "a@b.c");
    // The address is shared by the whole process, so it is put back straight after the call. The
    // check in between is an EXPECT, which lets the test go on to that line when it fails.
    ServiceAddress::setBaseAddress("http://127.0.0.1:" + juce::String(closedPort()) + "/");
    EXPECT_FALSE(client->purchase_preset(6));
    ServiceAddress::setBaseAddress(service.getBaseAddress());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // The user sees the same message as for an answer with no keys.
    EXPECT_EQ(windows.getMessages(), juce::StringArray("Purchase Failed!"));
}

TEST_F(WebApiPurchases, AClipPurchaseIsQueuedWithTheUserAndTheClip)
{
    signIn(3, "a@b.c");
    // Clip id 0 is a valid id and is sent. An id of -1 is the one that sends nothing.
    const auto requests = requestsOf([&] { client->purchaseAudioClip(0); });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "clip/purchase/");
    EXPECT_EQ(fieldsOf(requests[0]), joined(juce::StringArray({ "user_id=3", "clip_id=0" })));
}
