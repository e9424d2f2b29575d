#include "ui/account/SignInRequest.h"

#include "framework/util/ServiceReachability.h"

SignInRequest::SignInRequest() : juce::Thread("Sign-in Request") {}

SignInRequest::~SignInRequest()
{
    signalThreadShouldExit();
    // The client refuses the thread's further requests and cancels the one open: a cancelled stream's
    // connect or read returns at its next step, within a second, and every request also has its own
    // connection and low-speed limits. So the call returns and the thread ends by itself; it is never
    // killed. No time-out here: passing one could only be followed by destroying the client the thread
    // still uses. The thread does not wait on the message thread, which is the one waiting here.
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
