/*
 * Checks that a web client can be torn down promptly while the loopback service is still sitting
 * on one of its requests. The enum supplies the kinds of request, and the test body runs once for
 * each of them: it starts the request, waits until the service has counted it, then times the
 * teardown and looks for leftover files. The client is held by pointer so that the test decides
 * the moment of its destruction.
 */
#include "WebClientFixture.h"

#include "framework/util/Folders.h"

#include <thread>

using Reply = LoopbackWebService::Reply;

namespace
{
enum class HeldRequest
{
    queuedCall,
    queuedUpload,
    waitingCall, // a caller on its own thread, blocked in a synchronous call
    download
};

std::string nameOf(const ::testing::TestParamInfo<HeldRequest>& info)
{
    switch (info.param)
    {
        case HeldRequest::queuedCall: return "QueuedCall";
        case HeldRequest::queuedUpload: return "QueuedUpload";
        case HeldRequest::waitingCall: return "WaitingCall";
        case HeldRequest::download: return "Download";
    }
    // An enumerator without a case would end here with an empty name, which GoogleTest rejects.
    return {};
}
} // namespace

class WebClientShutdown : public WebClientTest, public ::testing::WithParamInterface<HeldRequest>
{};

TEST_P(WebClientShutdown, DestroyingTheClientWhileTheServiceHoldsTheRequestReturnsWithinASecond)
{
    service.setReply("held/", Reply::held(10000));
    const auto upload = folders.getRoot().getChildFile("clip.wav");
    upload.replaceWithText("RIFF");

    auto doomed = std::make_unique<API_Adaptor>();
    std::thread caller;
    switch (GetParam())
    {
        case HeldRequest::queuedCall:
            doomed->addRequest(endpoint("held/").withParameter("a", "1"), API_Adaptor::RequestType::apiCall, {});
            break;
        case HeldRequest::queuedUpload:
            doomed->addRequest(endpoint("held/").withFileToUpload("audio_file", upload, "audio/wav"),
                               API_Adaptor::RequestType::upload, {});
            break;
        case HeldRequest::waitingCall:
            caller = std::thread([&doomed, this] { doomed->makeAPICall(endpoint("held/"), true); });
            break;
        case HeldRequest::download: doomed->download(endpoint("held/")); break;
    }
    // Without this wait the client could go before its request reached the service, and the timing
    // would prove nothing.
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("held/") == 1; }));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Joinable only for waitingCall. That thread uses the client through a reference to the
    // pointer, so it must end before the reset.
    if (caller.joinable())
    {
        doomed->shutDown(); // the waiting caller returns; its thread ends before the client goes
        caller.join();
    }
    doomed.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_FALSE(downloadDirectory().getChildFile("held").exists());
    EXPECT_FALSE(downloadDirectory().getChildFile("held.tmp").exists());
}

INSTANTIATE_TEST_SUITE_P(HeldRequests, WebClientShutdown,
                         ::testing::Values(HeldRequest::queuedCall, HeldRequest::queuedUpload, HeldRequest::waitingCall,
                                           HeldRequest::download),
                         nameOf);
