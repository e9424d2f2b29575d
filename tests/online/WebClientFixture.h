#pragma once

#include "online/API_Adaptor.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <atomic>

// Counts a client's change messages and stored answers; the client must be shut down before it goes.
struct ClientEvents : juce::ChangeListener
{
    explicit ClientEvents(API_Adaptor& c) : client(c)
    {
        client.addChangeListener(this);
        client.onResponse = [this] { ++answers; };
    }
    ~ClientEvents() override { client.removeChangeListener(this); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }

    API_Adaptor& client;
    std::atomic<int> answers { 0 }, changes { 0 };
};

// Temporary maker folders, a stand-in service as the base address and one client.
class WebClientTest : public ::testing::Test
{
protected:
    explicit WebClientTest(LoopbackWebService::Options options = {}) : service(options) {}

    // No answer may reach the counters once they are gone.
    void TearDown() override { client->shutDown(); }

    juce::URL endpoint(const juce::String& path) const { return service.endpoint(path); }

    // Once the client has nothing queued, no worker run and no download left.
    bool settle(int timeoutMs = 5000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return pumpMessagesUntil(
            [this] {
                return client->getNumQueuedRequests() == 0 && ! client->isThreadRunning()
                       && ! client->isDownloading({});
            },
            timeoutMs);
    }

    TemporaryMakerFolders folders;
    LoopbackWebService service;
    std::unique_ptr<API_Adaptor> client = std::make_unique<API_Adaptor>();
    ClientEvents events { *client };
};
