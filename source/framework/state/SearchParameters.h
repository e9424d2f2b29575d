#pragma once

#include <juce_core/juce_core.h>

// One library or store search, filled by the browser and copied by value. The preset search reads the
// search text and sets the product; the other fields travel along for the store's searches.
struct SearchParameters
{
    juce::String searchText, packName, productName;
    int packId = -1, productId = -1;
    float minTempo = 0.0f, maxTempo = 0.0f;
    int flags = 0, page = 1, searchType = 0;
};
