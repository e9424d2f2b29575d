#include "ui/account/SignInRequest.h"

#include "framework/util/ServiceReachability.h"

SignInRequest::SignInRequest() : juce::Thread("Sign-in Request") {}

SignInRequest::~SignInRequest()
{
    signalThreadShouldExit();
    // The client refuses the thread's further requests and cancels the one open, so the call returns at
    // once and the thread ends by itself; it is never killed. The thread does not wait on the message
    // thread, which is the one waiting here.
    api.shutDown();
    waitForThreadToExit(-1);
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
