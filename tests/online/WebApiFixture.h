#pragma once

#include "WebClientFixture.h"

#include "framework/util/ServiceAddress.h"
#include "support/CapturedMessageWindows.h"

// A web client against the stand-in, with a user-data tree of the test's own that is dropped afterwards.
class WebApiTest : public WebClientTest
{
protected:
    WebApiTest() { API_Adaptor::setUserData(user); }
    ~WebApiTest() override { API_Adaptor::setUserData(juce::ValueTree("userData")); }

    void signIn(int id, const juce::String& email)
    {
        user.setProperty("id", id, nullptr);
        user.setProperty("email", email, nullptr);
    }

    // The requests that one call leads to, once the client has nothing left to send.
    std::vector<LoopbackWebService::Request> requestsOf(const std::function<void()>& call)
    {
        service.clearLog();
        call();
        settle();
        return service.getRequests();
    }

    // A request's fields as "name=value" joined by " & ", readable in a failure.
    static std::string fieldsOf(const LoopbackWebService::Request& request)
    {
        juce::StringArray fields;
        for (const auto& [name, value] : request.fields)
            fields.add(name + "=" + value);
        return joined(fields);
    }

    static std::string joined(const juce::StringArray& fields) { return fields.joinIntoString(" & ").toStdString(); }

    juce::ValueTree user { "userData" };
    CapturedMessageWindows windows;
};
