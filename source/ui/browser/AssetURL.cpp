/*
 * Reads the asset child's link first and the row's own link last, so that a later find overwrites
 * the earlier one and the row wins.
 */
#include "ui/browser/AssetURL.h"

juce::URL getAssetURL(juce::ValueTree& row)
{
    juce::URL url;
    const auto asset = row.getChildWithName("asset");
    if (asset.isValid())
    {
        if (asset.hasProperty("download_link"))
            url = juce::URL(asset["download_link"].toString());
        else if (asset.hasProperty("preview_link"))
            url = juce::URL(asset["preview_link"].toString());
    }
    if (row.hasProperty("preview_link"))
        url = juce::URL(row["preview_link"].toString());
    return url;
}
