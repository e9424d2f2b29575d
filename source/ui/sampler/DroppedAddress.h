#pragma once

#include <juce_core/juce_core.h>

// Where the content behind a web address dropped on a sampler screen is, or would be, on disk: the
// download's local file, except that a store preview ("..._p.mp3") whose full version already sits beside
// it stands for that full version (the first of the audio extensions found). Empty when the address would
// lead outside the Downloads or Presets folder; such a drop loads and downloads nothing. Message thread.
namespace DroppedAddress
{
juce::File toLocalFile(const juce::URL& url);
}
