#include "support/Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
struct Host
{
    Host()
    {
        manager.addFormat(new juce::VST3PluginFormat());
        auto* format = manager.getFormat(0);
        format->findAllTypesForFile(types, Vst3Host::bundle().getFullPathName());
        if (types.isEmpty())
            scanError = "no plug-in found in " + Vst3Host::bundle().getFullPathName();
    }

    juce::AudioPluginFormatManager manager;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String scanError;
};

std::unique_ptr<Host> host;

// Releases the format manager at the end of the run, while JUCE is still initialised.
struct HostEnvironment : ::testing::Environment
{
    void TearDown() override { host.reset(); }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

Host& theHost()
{
    if (host == nullptr)
        host = std::make_unique<Host>();
    return *host;
}
} // namespace

namespace Vst3Host
{
juce::File bundle()
{
    // The binary lies in <bundle>.vst3/Contents/<architecture>/.
    return juce::File(VANTOREL_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

const juce::PluginDescription* description(juce::String& error)
{
    auto& h = theHost();
    error = h.scanError;
    return h.types.isEmpty() ? nullptr : h.types.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(double sampleRate, int blockSize, juce::String& error)
{
    const auto* type = description(error);
    if (type == nullptr)
        return nullptr;
    return theHost().manager.createPluginInstance(*type, sampleRate, blockSize, error);
}
} // namespace Vst3Host
