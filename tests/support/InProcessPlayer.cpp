/*
 * Brings up the main processor in a fixed order: clip, preparation, playback, settings. The
 * members main and player are filled in only after the last step, so a test can check main to
 * learn whether the set-up succeeded.
 */
#include "support/InProcessPlayer.h"

#include "support/PeerMouse.h"
#include "support/Vst3SlotRun.h"

#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

InProcessPlayer::InProcessPlayer(const juce::File& clip, double sampleRate, int blockSize)
    : processor(createPluginFilter())
{
    auto* made = dynamic_cast<VantorelProcessor*>(processor.get());
    auto* first = made != nullptr ? made->getSampler(0) : nullptr;
    if (first == nullptr)
    {
        ADD_FAILURE() << "no main processor with a sampler 0";
        return;
    }
    first->loadAudio(clip);
    // A bounded wait: after 300 turns the set-up goes on, and a clip that is still missing shows
    // up when the player is started.
    for (int wait = 0; wait < 300 && first->getClip().isThreadRunning(); ++wait)
        PeerMouse::pump(10);

    fixture = std::make_unique<ProcessorFixture>(*processor);
    if (! fixture->prepare(sampleRate, blockSize))
    {
        ADD_FAILURE() << "the main processor did not prepare";
        return;
    }
    fixture->getPlayHead().bpm = 120.0;
    if (! Vst3SlotRun::startPlayer(*fixture, *made))
    {
        ADD_FAILURE() << "sampler 0 never played its clip";
        return;
    }
    // The 10 s limit turns a load that hangs into a test failure. Only missing settings fail here;
    // a load or save still running is waited for again in savedState.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while ((! made->getSharedData().isSettingsLoaded() || made->isLoadingOrSaving())
           && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        Vst3SlotRun::run(*fixture, 4, {});
    if (! made->getSharedData().isSettingsLoaded())
    {
        ADD_FAILURE() << "the settings never loaded";
        return;
    }
    main = made;
    player = first;
}

// After a failed set-up main is null, so the wait is skipped. A load that outlasts the 10 s fails
// the test, but the state is still returned.
juce::MemoryBlock InProcessPlayer::savedState()
{
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (main != nullptr && main->isLoadingOrSaving() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        Vst3SlotRun::run(*fixture, 4, {});
    EXPECT_TRUE(main == nullptr || ! main->isLoadingOrSaving()) << "a load never ended";
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    return state;
}
