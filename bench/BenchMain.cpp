#include "BenchShutdown.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/toolkit/ViewHooks.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// JUCE is initialised here for the whole run and shut down before main returns. An initialiser held in
// a function-local static would only be destroyed among the static destructors, after JUCE's own
// statics (the list of DeletedAtShutdown objects among them), and crash the process at exit.
// The maker folders point into a temporary folder, so the shared data the benchmarks create writes no
// settings (nor a crash log) into the real user's folders; they outlive JUCE's shutdown.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const TemporaryMakerFolders makerFolders;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ViewHooks::install(); // the shared data starts as in the plug-in
    benchmark::RunSpecifiedBenchmarks();
    BenchShutdown::run();
    benchmark::Shutdown();
    return 0;
}
