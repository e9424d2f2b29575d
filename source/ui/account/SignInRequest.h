#pragma once

#include "online/API_Adaptor.h"

#include <functional>

// One sign-in call to the service at a time, made on a thread of its own ("Sign-in Request") so that the
// window stays live while the service is slow or away; the answer comes back on the message thread. The
// destructor cancels a call in flight and refuses any further request, so the thread it waits for leaves at
// once. Message thread, except run.
class SignInRequest : private juce::Thread
{
public:
    // The call, made with the request's own client on its thread; an empty tree when no answer came.
    using Call = std::function<juce::ValueTree(API_Adaptor&)>;
    // Told the answer, and whether the service could be reached at all; not called once this is gone.
    using Done = std::function<void(const juce::ValueTree& answer, bool reachable)>;

    SignInRequest();
    ~SignInRequest() override;

    // False, doing nothing, while an earlier call still runs.
    bool start(Call call, Done done);
    bool isBusy() const { return isThreadRunning(); }

private:
    void run() override;

    API_Adaptor api;
    Call pendingCall;
    Done onDone;
    juce::WeakReference<SignInRequest> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SignInRequest)
    JUCE_DECLARE_NON_COPYABLE(SignInRequest)
};
