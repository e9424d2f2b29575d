/*
 * Turns a bundle folder into a plug-in description and a description into a running instance. Both
 * steps go through one lazily made host object, which keeps each scan result under the bundle's
 * path, so repeated requests reuse it. That object lasts until the test environment is torn down,
 * and descriptions handed out as pointers belong to it.
 */
#include "support/Vst3Host.h"

#include "support/BuiltBinaries.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
struct Scan
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String error;
};

struct Host
{
    // The manager takes ownership of the format. It is the sole one added, which is why the scan
    // can ask for format 0.
    Host() { manager.addFormat(new juce::VST3PluginFormat()); }

    const Scan& scan(const juce::File& bundle)
    {
        // Looking up a new path inserts a null entry, which marks the bundle as not scanned yet. A
        // failed scan is stored as well, so its error comes back without another try.
        auto& result = scans[bundle.getFullPathName()];
        if (result == nullptr)
        {
            result = std::make_unique<Scan>();
            manager.getFormat(0)->findAllTypesForFile(result->types, bundle.getFullPathName());
            if (result->types.isEmpty())
                result->error = "no plug-in found in " + bundle.getFullPathName();
        }
        return *result;
    }

    juce::AudioPluginFormatManager manager;
    std::map<juce::String, std::unique_ptr<Scan>> scans;
};

std::unique_ptr<Host> host;

// Releases the format manager at the end of the run, while JUCE is still initialised.
struct HostEnvironment : ::testing::Environment
{
    void TearDown() override { host.reset(); }
};

// Registered during static initialisation; GoogleTest owns the environment and calls TearDown
// after the tests.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

// Made on first use, not as a static object, because JUCE is not yet initialised at that time.
Host& theHost()
{
    if (host == nullptr)
        host = std::make_unique<Host>();
    return *host;
}

// A bundle's binary lies in <bundle>.vst3/Contents/<architecture>/.
juce::File bundleOfBinary(const char* binary)
{
    // For X.vst3/Contents/x86_64-linux/X.so the three steps up end at X.vst3.
    return juce::File(binary).getParentDirectory().getParentDirectory().getParentDirectory();
}
} // namespace

namespace Vst3Host
{
juce::File bundle() { return bundleOfBinary(BuiltBinaries::vantorelVst3); }
juce::File testGainBundle() { return bundleOfBinary(BuiltBinaries::testGainVst3); }

const juce::PluginDescription* description(const juce::File& bundleFolder, juce::String& error)
{
    const auto& scan = theHost().scan(bundleFolder);
    // Overwritten on success too, so an old message in error is cleared.
    error = scan.error;
    return scan.types.isEmpty() ? nullptr : scan.types.getFirst();
}

const juce::PluginDescription* description(juce::String& error) { return description(bundle(), error); }

std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::File& bundleFolder, double sampleRate,
                                                          int blockSize, juce::String& error)
{
    const auto* type = description(bundleFolder, error);
    if (type == nullptr)
        return nullptr;
    return theHost().manager.createPluginInstance(*type, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(double sampleRate, int blockSize, juce::String& error)
{
    return createInstance(bundle(), sampleRate, blockSize, error);
}
} // namespace Vst3Host
