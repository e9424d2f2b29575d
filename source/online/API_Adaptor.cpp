#include "online/API_Adaptor.h"

juce::ValueTree& API_Adaptor::sharedUserData()
{
    static juce::ValueTree tree { "userData" };
    return tree;
}

juce::ValueTree API_Adaptor::getUserInfo(const juce::String&, bool)
{
    return juce::ValueTree("userData");
}

void API_Adaptor::pingUsageStats(const juce::String&, float) {}

int API_Adaptor::getNumResponses() const
{
    const juce::ScopedLock sl(responseLock);
    return responses.size();
}

API_Adaptor::Response API_Adaptor::getNewestResponse() const
{
    const juce::ScopedLock sl(responseLock);
    return responses.isEmpty() ? Response {} : responses.getLast();
}

void API_Adaptor::run()
{
    while (! threadShouldExit())
        wait(100);
}
