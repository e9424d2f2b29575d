/*
 * Drives the stand-alone engine from a single thread: run() alternates a few audio blocks with a
 * short turn of the message loop. main() and device() look things up through the holder on each
 * call, so they follow a change of device and give null after close().
 */
#include "support/DrivenProgram.h"

#include "turntable/VantorelProcessor.h"

void DrivenProgram::addDrivenDevice(juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType(std::make_unique<DrivenAudioDeviceType>());
}

DrivenProgram::DrivenProgram(juce::PropertySet& settings)
    : owned(std::make_unique<StandaloneHolder>(&settings, addDrivenDevice)), holder(owned.get())
{}

void DrivenProgram::close()
{
    // Cleared first so that main() and device() already give null while the engine is being
    // destroyed. A holder made elsewhere is only forgotten.
    holder = nullptr;
    owned.reset();
}

VantorelProcessor* DrivenProgram::main() const
{
    return holder != nullptr ? dynamic_cast<VantorelProcessor*>(holder->getProcessor()) : nullptr;
}

DrivenAudioDevice* DrivenProgram::device() const
{
    return holder != nullptr ? dynamic_cast<DrivenAudioDevice*>(holder->getDeviceManager().getCurrentAudioDevice())
                             : nullptr;
}

bool DrivenProgram::run(double maxSeconds, const std::function<bool()>& done, const DrivenAudioDevice::Input& input,
                        const DrivenAudioDevice::Output& output)
{
    auto* d = device();
    if (d == nullptr)
        return false;
    constexpr int blocksBetweenPumps = 4;
    if (! done)
    {
        // One second at 44100 Hz and 512 samples gives 86 blocks: 21 rounds of four and a last one
        // of two.
        const auto blocks = (int) (maxSeconds * d->getCurrentSampleRate() / d->getCurrentBufferSizeSamples());
        for (int b = 0; b < blocks; b += blocksBetweenPumps)
        {
            d->process(juce::jmin(blocksBetweenPumps, blocks - b), input, output);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        return true;
    }

    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 1000.0 * maxSeconds;
    // The condition is tested before the clock, so one that already holds succeeds without running
    // a block.
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            return false;
        d->process(blocksBetweenPumps, input, output);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

bool DrivenProgram::waitForSettings()
{
    auto* processor = main();
    if (processor == nullptr)
        return false;
    // The load names the product in the object's settings tree.
    return run(30.0, [processor] {
        return ! processor->getSetting("pluginName").isVoid() && ! processor->isLoadingOrSaving();
    });
}
