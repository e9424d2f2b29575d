#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A frame that lays a light over everything inside it keeps that light as one image in physical pixels. An
// opaque view that shows a picture of its own may compose the light into that picture once, where the frame
// would blend it over the view at every paint; the frame then leaves the view's own area (not its children's)
// out of its pass. Message thread.
class FrameOverlaySource
{
public:
    virtual ~FrameOverlaySource() = default;

    // The light at the frame's size, in physical pixels of a context at `scale` from the frame's top left,
    // built when needed, and a number that changes whenever its pixels do. An invalid image when the frame
    // draws no light at that scale.
    virtual const juce::Image& frameOverlayAt(float scale, int& version) = 0;

    // Whether the picture `view` shows holds the light, but for the `numKept` areas of `kept` (in the view's
    // coordinates: what is drawn over it). The frame then leaves the rest of the view's area out.
    static constexpr int maxKept = 32;
    virtual void setShowsFrameOverlay(juce::Component& view, bool shows, const juce::Rectangle<int>* kept = nullptr,
                                      int numKept = 0) = 0;

    // The rectangles (in the frame's coordinates) the frame leaves out for a view at `viewArea` with those
    // kept areas (in the frame's coordinates too). The view composes the light into the pixels these cover
    // whole, which are the ones the renderer leaves out of the clip, and no others.
    static void areasLeftOut(juce::Rectangle<int> viewArea, const juce::Rectangle<int>* kept, int numKept,
                             juce::RectangleList<int>& out)
    {
        juce::RectangleList<int> all(viewArea);
        for (int i = 0; i < numKept; ++i)
            all.subtract(kept[i]);
        // Each rectangle left out costs the renderer a pass over its rows of the clip: slivers are not worth it.
        out.clear();
        for (const auto& r : all)
            if (r.getWidth() * r.getHeight() >= minLeftOutArea)
                out.addWithoutMerging(r);
    }
    static constexpr int minLeftOutArea = 4096;
};
