#include <juce_core/juce_core.h>

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "support/OfflineBundle.h"
#include "support/UniqueTemporaryFolder.h"

#include <cstdlib>

// The shared data reads and writes the maker folders below the user's home (the "user" file, settings,
// installers, the crash log) in every test that makes a plug-in object, and so does the plug-in bundle
// that the host tests load into this process. Before anything runs, the whole test process gets a fresh
// temporary home of its own, so no test ever touches the real one; tests that look at files still hold
// their own TemporaryMakerFolders.
//
// No test reaches the maker's web service either: the web clients of this process, and those of the
// plug-in bundle loaded into it (through its settings in the isolated home), get a base address that they
// refuse, so they send nothing; its host is under ".invalid", so the product takes it as switched off on
// purpose and puts up no notice. Tests that talk to a service start a LoopbackWebService.
namespace
{
constexpr const char* isolatedMarker = "VANTOREL_ISOLATED_TEST_HOME";
class IsolatedHome
{
public:
    IsolatedHome()
    {
        ServiceAddress::setBaseAddress(OfflineBundle::serviceAddress);

        // A worker process started by a test inherits its parent's home and leaves it to the parent,
        // which deletes it even when the worker was killed.
        if (std::getenv(isolatedMarker) != nullptr)
            return;

        home = UniqueTemporaryFolder::create("VantorelTestHome");
        if (home == juce::File())
            return;
        if (const char* previous = std::getenv("HOME"))
            previousHome = previous;
        if (const char* previous = std::getenv("TMPDIR"))
            previousTemporary = previous;
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        // The temporary folder as well: whatever a test, the code under test or a worker it starts puts
        // there under a fixed name is this process's alone, and goes with the home when the process ends.
        const auto temporary = home.getChildFile("tmp");
        temporary.createDirectory();
        ::setenv("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
        ::setenv(isolatedMarker, "1", 1);
        MakerFolders::setRoots(MakerFolders::getDefaultRoots());
        OfflineBundle::writeSettings();
    }

    ~IsolatedHome()
    {
        if (home == juce::File())
            return;
        if (previousHome.isNotEmpty())
            ::setenv("HOME", previousHome.toRawUTF8(), 1);
        if (previousTemporary.isNotEmpty())
            ::setenv("TMPDIR", previousTemporary.toRawUTF8(), 1);
        else
            ::unsetenv("TMPDIR");
        ::unsetenv(isolatedMarker);
        home.deleteRecursively();
    }

private:
    juce::File home;
    juce::String previousHome, previousTemporary;
};

const IsolatedHome isolatedHome;
} // namespace
