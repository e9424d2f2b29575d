#pragma once

#include "online/API_Adaptor.h"

#include <map>

// Stands in for the web service while it lives: every request of every web client in the process is
// recorded, and answered with the canned text for its path (an empty object when none is set). Downloads
// may be held back until release(), so that a test can look at a download in flight.
class RecordingWebService : public API_Adaptor::Transport
{
public:
    static std::shared_ptr<RecordingWebService> install()
    {
        auto service = std::make_shared<RecordingWebService>();
        service->previous = API_Adaptor::setTransport(service);
        return service;
    }

    ~RecordingWebService() override = default;

    void uninstall() { API_Adaptor::setTransport(previous); }

    bool answer(const API_Adaptor::Request& request, juce::String& text) override
    {
        const juce::ScopedLock sl(lock);
        requests.add(request);
        if (request.downloadTarget != juce::File() && holdDownloads && ! releasing)
            return false;
        const auto it = answers.find(request.path);
        text = it != answers.end() ? it->second : juce::String(request.downloadTarget != juce::File() ? "" : "{}");
        return true;
    }

    // The answer for a path (a download without one fails), e.g. setAnswer("presets/get_pack/", R"({"id":3})").
    void setAnswer(const juce::String& path, const juce::String& text)
    {
        const juce::ScopedLock sl(lock);
        answers[path] = text;
    }

    // Finishes the held-back downloads of a client.
    void release(API_Adaptor& client)
    {
        {
            const juce::ScopedLock sl(lock);
            releasing = true;
        }
        client.completeDeferred();
        const juce::ScopedLock sl(lock);
        releasing = false;
    }

    juce::Array<API_Adaptor::Request> getRequests() const
    {
        const juce::ScopedLock sl(lock);
        return requests;
    }

    int count(const juce::String& path) const
    {
        int n = 0;
        for (const auto& r : getRequests())
            n += r.path == path ? 1 : 0;
        return n;
    }

    void clear()
    {
        const juce::ScopedLock sl(lock);
        requests.clear();
    }

    bool holdDownloads = false;

private:
    juce::CriticalSection lock;
    juce::Array<API_Adaptor::Request> requests;
    std::map<juce::String, juce::String> answers;
    std::shared_ptr<API_Adaptor::Transport> previous;
    bool releasing = false;
};

// Installs a RecordingWebService for a scope.
class ScopedRecordingWebService
{
public:
    ScopedRecordingWebService() : service(RecordingWebService::install()) {}
    ~ScopedRecordingWebService() { service->uninstall(); }
    RecordingWebService* operator->() const noexcept { return service.get(); }
    RecordingWebService& operator*() const noexcept { return *service; }

private:
    std::shared_ptr<RecordingWebService> service;
};
