// The JUCE modules that nearly every file of ours includes, parsed once per target instead of once per
// file: the header cost, not our code, dominated each file's compile time. Our own headers stay out,
// so that a change to one of them rebuilds only the files that include it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_dsp/juce_dsp.h>
