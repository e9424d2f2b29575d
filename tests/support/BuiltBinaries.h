#pragma once

// Where this build put the binaries that tests load or start; the build writes their values.
namespace BuiltBinaries
{
extern const char* const vantorelVst3;       // the plug-in's VST3 shared library
extern const char* const vantorelStandalone; // the stand-alone program
extern const char* const testGainVst3;       // the test gain fixture's VST3 shared library
} // namespace BuiltBinaries
