#include "ui/account/SignInRequest.h"

#include "framework/util/ServiceReachability.h"

SignInRequest::SignInRequest() : juce::Thread("Sign-in Request") {}

SignInRequest::~SignInRequest()
{
    signalThreadShouldExit();
    // A stream the thread opens after one cancel is caught by the next.
    for (int waited = 0; isThreadRunning() && waited < stopLimitMs; waited += stopStepMs)
    {
        api.cancelOpenRequests();
        waitForThreadToExit(stopStepMs);
    }
    stopThread(stopLimitMs);
    self = nullptr;
}

bool SignInRequest::start(Call call, Done done)
{
    if (isThreadRunning() || call == nullptr)
        return false;
    pendingCall = std::move(call);
    onDone = std::move(done);
    // Made here, on the message thread, where the object is also destroyed.
    self = this;
    return startThread();
}

void SignInRequest::run()
{
    const auto answer = pendingCall(api);
    if (threadShouldExit())
        return;
    const bool reachable = ServiceReachability::isReachable();
    juce::MessageManager::callAsync([weak = self, answer, reachable] {
        if (auto* request = weak.get(); request != nullptr && request->onDone != nullptr)
            request->onDone(answer, reachable);
    });
}
