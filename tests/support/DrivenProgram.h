#pragma once

#include "support/DrivenAudioDevice.h"

#include "ui/standalone/StandaloneHolder.h"

#include <functional>
#include <memory>

class VantorelProcessor;

// The stand-alone program's engine made in this process on the driven test interface, its settings (the
// product's, below the maker folders the test has pointed elsewhere, and the program's own properties file)
// where the test keeps them. Blocks run on the test's thread with the message loop pumped between them.
struct DrivenProgram
{
    // Adds the driven device type to the program's device manager.
    static void addDrivenDevice(juce::AudioDeviceManager& manager);

    explicit DrivenProgram(juce::PropertySet& settings);
    // The engine of a program made elsewhere (a window's).
    explicit DrivenProgram(StandaloneHolder& existing) : holder(&existing) {}

    // Ends the program this object made, as quitting does.
    void close();

    VantorelProcessor* main() const;
    DrivenAudioDevice* device() const;

    // Runs blocks until done() holds, pumping the message loop every few blocks; false when maxSeconds of
    // wall time passed first. Without done the blocks cover `maxSeconds` of audio instead, and it is true.
    bool run(double maxSeconds, const std::function<bool()>& done = {}, const DrivenAudioDevice::Input& input = {},
             const DrivenAudioDevice::Output& output = {});
    // Once the processor's settings have loaded (its deck's stored vinyl input is in place).
    bool waitForSettings();

    std::unique_ptr<StandaloneHolder> owned;
    StandaloneHolder* holder = nullptr;
};
