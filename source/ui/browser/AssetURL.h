#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The web address of a result row's file: the row's own "preview_link" when it has one, else its "asset"
// child's "download_link", else that child's "preview_link"; empty when none is given.
juce::URL getAssetURL(juce::ValueTree& row);
