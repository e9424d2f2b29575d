#pragma once

#include <juce_core/juce_core.h>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Helpers of the analysis view tests.
namespace AnalysisTestSupport
{
// Runs the message loop for the given time.
inline void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

inline juce::Image blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// The row of the most opaque pixel of a column.
inline int mostOpaqueRow(const juce::Image& image, int x)
{
    int best = 0, bestAlpha = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(x, y).getAlpha() > bestAlpha)
        {
            bestAlpha = image.getPixelAt(x, y).getAlpha();
            best = y;
        }
    return best;
}
} // namespace AnalysisTestSupport
