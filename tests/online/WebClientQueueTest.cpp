#include "WebClientFixture.h"

#include "framework/util/ServiceAddress.h"

using Reply = LoopbackWebService::Reply;

namespace
{
// Keeps the worker busy on one request until the stand-in releases it, so that what is queued meanwhile
// waits in the queue. Counted from the requests before it, so a test may hold the worker more than once.
void occupyTheWorker(API_Adaptor& client, LoopbackWebService& service)
{
    const int before = service.count("busy/");
    service.setNextReply("busy/", Reply::held(2000));
    client.addRequest(service.endpoint("busy/"), API_Adaptor::RequestType::apiCall, {});
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("busy/") == before + 1; }));
}
} // namespace

using WebClientQueue = WebClientTest;

TEST_F(WebClientQueue, OneFullURLQueuedTwiceIsSentAndStoredOnce)
{
    occupyTheWorker(*client, service);
    service.setReply("presets/get_preset/", Reply::json(R"({"id":3})"));
    const auto url = endpoint("presets/get_preset/").withParameter("preset_id", "3");
    client->addRequest(url, API_Adaptor::RequestType::apiCall, {});
    client->addRequest(url, API_Adaptor::RequestType::apiCall, {});
    EXPECT_EQ(client->getNumQueuedRequests(), 1);

    service.releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.count("presets/get_preset/"), 1);
    EXPECT_EQ(events.answers.load(), 2); // the busy request's and this one's
    EXPECT_EQ(static_cast<int>(client->getMostRecentResponseOfType(url).tree["id"]), 3);
    EXPECT_GE(events.changes.load(), 1);
}

TEST_F(WebClientQueue, OnePathWithTwoFieldSetsIsSentTwiceInOrderAndKeepsTheLastAnswer)
{
    occupyTheWorker(*client, service);
    service.setNextReply("clip/get_audio_info/", Reply::json(R"({"n":1})"));
    service.setNextReply("clip/get_audio_info/", Reply::json(R"({"n":2})"));
    const auto base = endpoint("clip/get_audio_info/");
    client->addRequest(base.withParameter("clip_id", "1"), API_Adaptor::RequestType::apiCall, {});
    client->addRequest(base.withParameter("clip_id", "2"), API_Adaptor::RequestType::apiCall, {});

    service.releaseHeld();
    ASSERT_TRUE(settle());
    const auto sent = service.getRequests("clip/get_audio_info/");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field("clip_id"), "1");
    EXPECT_EQ(sent[1].field("clip_id"), "2");

    int stored = 0;
    for (const auto& answer : client->getResponses())
        stored += answer.url.toString(false) == base.toString(false) ? 1 : 0;
    EXPECT_EQ(stored, 1);
    const auto last = client->getMostRecentResponseOfType(base);
    EXPECT_EQ(last.url.getParameterValues()[0], "2");
    EXPECT_EQ(static_cast<int>(last.tree["n"]), 2);
}

TEST_F(WebClientQueue, ACallQueuedForAServiceTheSettingsThenReplacedIsNotSentThere)
{
    LoopbackWebService moved(LoopbackWebService::Options::leavingTheServiceAddress());
    struct Cases
    {
        const char* what;
        juce::String newBase;
    };
    for (const auto& c : { Cases { "moved to another path of the same server", service.getBaseAddress() + "v2/" },
                           Cases { "moved to another server", moved.getBaseAddress() },
                           Cases { "switched off", "http://offline.invalid/" } })
    {
        SCOPED_TRACE(c.what);
        ServiceAddress::setBaseAddress(service.getBaseAddress());
        occupyTheWorker(*client, service);
        if (HasFatalFailure())
            return;
        client->addRequest(endpoint("usage/start_session/"), API_Adaptor::RequestType::apiCall, {});
        ServiceAddress::setBaseAddress(c.newBase);
        service.releaseHeld();
        ASSERT_TRUE(settle());
        EXPECT_EQ(service.count("usage/start_session/"), 0);
        EXPECT_EQ(moved.count("usage/start_session/"), 0) << "a call is not sent to an address it was not made for";
    }

    // What is asked once the settings are in goes to the service they name.
    ServiceAddress::setBaseAddress(moved.getBaseAddress());
    client->addRequest(moved.endpoint("usage/start_session/"), API_Adaptor::RequestType::apiCall, {});
    ASSERT_TRUE(settle());
    EXPECT_EQ(moved.count("usage/start_session/"), 1);
    ServiceAddress::setBaseAddress(service.getBaseAddress());
}

TEST_F(WebClientQueue, AClientDestroyedWithThreeQueuedSendsAtMostTheOneInFlight)
{
    {
        API_Adaptor doomed;
        service.setReply("a/", Reply::held(2000));
        for (const auto* path : { "a/", "b/", "c/" })
            doomed.addRequest(endpoint(path), API_Adaptor::RequestType::apiCall, {});
        pumpMessagesUntil([this] { return service.count("a/") == 1; }, 1000);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_LE(service.getNumRequests(), 1);
    EXPECT_EQ(service.count("b/") + service.count("c/"), 0);
}

TEST_F(WebClientQueue, FieldsTravelInOrderAsAFormAMultipartBodyOrAQuery)
{
    const auto form = endpoint("usage/start_session/")
                          .withParameter("zeta", "1")
                          .withParameter("alpha", "a b&c")
                          .withParameter("mid", "");
    client->makeAPICall(form, true);

    const auto presetFile = folders.getRoot().getChildFile("Up.fx");
    presetFile.replaceWithText("<Preset/>");
    client->addRequest(endpoint("presets/upload_preset/")
                           .withParameter("name", "Up")
                           .withParameter("user_email", "u@x")
                           .withFileToUpload("preset_file", presetFile, "txt"),
                       API_Adaptor::RequestType::upload, {});

    service.setReply("API/Media/x.bin", Reply::bytes(juce::MemoryBlock("bin", 3)));
    client->download(endpoint("API/Media/x.bin").withParameter("second", "2").withParameter("first", "1"));
    ASSERT_TRUE(settle());

    const auto requests = service.getRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_TRUE(requests[0].contentType.startsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(requests[0].fieldNames(), juce::StringArray({ "zeta", "alpha", "mid" }));
    EXPECT_EQ(requests[0].field("alpha"), "a b&c");

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_TRUE(requests[1].contentType.startsWith("multipart/form-data"));
    EXPECT_EQ(requests[1].fieldNames(), juce::StringArray({ "name", "user_email" }));
    ASSERT_EQ(requests[1].files.size(), 1u);
    EXPECT_EQ(requests[1].files[0].name, "preset_file");
    EXPECT_EQ(requests[1].files[0].fileName, "Up.fx");
    EXPECT_EQ(requests[1].files[0].contentType, "txt");
    EXPECT_EQ(requests[1].files[0].data.toString(), "<Preset/>");

    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].path, "API/Media/x.bin");
    EXPECT_EQ(requests[2].fieldNames(), juce::StringArray({ "second", "first" }));
}
