// A processor's listener that is removed on one thread while a call to it is under way on another: the way
// a VST3 host's controller removes itself on the host's thread and lets go of the processor at once, while
// the message thread tells it about a restored state.
#include "turntable/HostedVantorelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
constexpr int generousMs = 10000;
// How long a call under way stays in its listener, waiting to see whether the removal overtakes it.
constexpr int dwellMs = 1000;

// Behaves like the host's controller: once its removal has returned it lets go of what its calls use, and
// any call that still reaches it uses what is gone.
class ControllerLikeListener : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { arrive(); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { arrive(); }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { arrive(); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { arrive(); }

    std::atomic<bool> dwell { false }, removed { false }, reachedAfterRemoval { false }, dwelt { false };
    std::atomic<int> calls { 0 };
    juce::WaitableEvent inCall, removalDone;

private:
    void arrive()
    {
        ++calls;
        if (removed)
            reachedAfterRemoval = true;
        if (! dwell.exchange(false))
            return;
        inCall.signal();
        // Gives the removal the time to overtake this call; it must not.
        removalDone.wait(dwellMs);
        if (removed)
            reachedAfterRemoval = true;
        dwelt = true;
    }
};

struct Announcement
{
    const char* name;
    std::function<void(HostedVantorelProcessor&)> send;
};

const Announcement announcements[] = {
    { "parameter value",
      [](HostedVantorelProcessor& p) { p.getParameters()[0]->sendValueChangedMessageToListeners(0.5f); } },
    { "host display",
      [](HostedVantorelProcessor& p) {
          p.updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
      } },
    { "gesture",
      [](HostedVantorelProcessor& p) {
          p.getParameters()[0]->beginChangeGesture();
          p.getParameters()[0]->endChangeGesture();
      } },
};
} // namespace

TEST(HostedVantorelProcessor, ARemovalOnAnotherThreadReturnsOnlyOnceTheCallUnderWayHasLeft)
{
    for (const auto& announcement : announcements)
    {
        SCOPED_TRACE(announcement.name);
        HostedVantorelProcessor processor;
        ControllerLikeListener controller;
        processor.addListener(&controller);
        controller.dwell = true;

        std::atomic<bool> callLeftBeforeRemovalReturned { false };
        std::thread host([&] {
            if (! controller.inCall.wait(generousMs))
                return;
            processor.removeListener(&controller);
            callLeftBeforeRemovalReturned = controller.dwelt.load();
            controller.removed = true;
            controller.removalDone.signal();
        });
        announcement.send(processor);
        host.join();

        EXPECT_TRUE(callLeftBeforeRemovalReturned);
        EXPECT_FALSE(controller.reachedAfterRemoval);

        // Removed, it hears nothing more; added again, it does.
        const auto callsBefore = controller.calls.load();
        announcement.send(processor);
        EXPECT_EQ(controller.calls.load(), callsBefore);
        processor.addListener(&controller);
        controller.removed = false;
        announcement.send(processor);
        EXPECT_GT(controller.calls.load(), callsBefore);
        processor.removeListener(&controller);
    }
}

TEST(HostedVantorelProcessor, AListenerRemovingItselfInItsOwnCallIsNotKeptWaiting)
{
    struct SelfRemover : juce::AudioProcessorListener
    {
        explicit SelfRemover(juce::AudioProcessor& p) : processor(p) {}
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
        {
            ++calls;
            processor.removeListener(this);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::AudioProcessor& processor;
        int calls = 0;
    };

    HostedVantorelProcessor processor;
    SelfRemover remover(processor);
    processor.addListener(&remover);
    processor.getParameters()[0]->sendValueChangedMessageToListeners(0.25f);
    processor.getParameters()[0]->sendValueChangedMessageToListeners(0.75f);
    EXPECT_EQ(remover.calls, 1);
}
