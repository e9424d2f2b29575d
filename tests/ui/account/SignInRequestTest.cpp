// The sign-in thread's teardown while the service holds its call: prompt, and no answer afterwards.
#include "AccountFixture.h"

#include "support/MessagePump.h"
#include "ui/account/SignInRequest.h"

#include <atomic>
#include <memory>

class SignInRequestThreads : public AccountTest
{};

TEST_F(SignInRequestThreads, DestroyedWhileTheServiceHoldsTheCallEndWithinASecondAndAnswerNothing)
{
    service.setReply("customer/login/", LoopbackWebService::Reply::held(20000));
    auto answered = std::make_shared<std::atomic<int>>(0);

    for (int round = 0; round < 3; ++round)
    {
        auto request = std::make_unique<SignInRequest>();
        const auto endpoint = service.endpoint("customer/login/");
        ASSERT_TRUE(request->start([endpoint](API_Adaptor& api) { return api.makeAPICall(endpoint, true).tree; },
                                   [answered](const juce::ValueTree&, bool) { ++*answered; }));
        EXPECT_FALSE(request->start([](API_Adaptor&) { return juce::ValueTree(); }, {}));
        ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("customer/login/") == round + 1; }, 10000));

        const auto started = juce::Time::getMillisecondCounterHiRes();
        request.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    }
    // Each thread had ended before its request was gone, so anything it posted is queued ahead of this.
    auto drained = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([drained] { *drained = true; });
    ASSERT_TRUE(pumpMessagesUntil([&] { return drained->load(); }, 10000));
    EXPECT_EQ(answered->load(), 0);
}
