#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_graphics/juce_graphics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>

// A graphics context that draws nothing: painted through it, a view does all of its own work (its
// pictures, paths and images) while the renderer's does none. What a view allocates while painting into
// it is the view's own, apart from JUCE's renderer, which allocates its clip regions for every fill and
// image it draws. Its clip is the whole area it was made for, at a pixel scale of 1.
class NullGraphicsContext : public juce::LowLevelGraphicsContext
{
public:
    explicit NullGraphicsContext(juce::Rectangle<int> area) : clip(area) {}

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int> o) override { clip = clip.translated(-o.x, -o.y); }
    void addTransform(const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle(const juce::Rectangle<int>& r) override
    {
        clip = clip.getIntersection(r);
        return ! clip.isEmpty();
    }
    bool clipToRectangleList(const juce::RectangleList<int>& list) override
    {
        clip = clip.getIntersection(list.getBounds());
        return ! clip.isEmpty();
    }
    void excludeClipRectangle(const juce::Rectangle<int>&) override {}
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override { return clip.intersects(r); }
    juce::Rectangle<int> getClipBounds() const override { return clip; }
    bool isClipEmpty() const override { return clip.isEmpty(); }
    // A fixed depth of saved clips: saving allocates nothing either.
    void saveState() override
    {
        if (depth < (int) saved.size())
            saved[(size_t) depth] = clip;
        ++depth;
    }
    void restoreState() override
    {
        if (depth > 0 && --depth < (int) saved.size())
            clip = saved[(size_t) depth];
    }
    void beginTransparencyLayer(float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }
    void setFill(const juce::FillType&) override {}
    void setOpacity(float) override {}
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int>&, bool) override {}
    void fillRect(const juce::Rectangle<float>&) override {}
    void fillRectList(const juce::RectangleList<float>&) override {}
    void fillPath(const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage(const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine(const juce::Line<float>&) override {}
    void setFont(const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph(int, const juce::AffineTransform&) override {}

private:
    juce::Rectangle<int> clip;
    std::array<juce::Rectangle<int>, 64> saved;
    int depth = 0;
    juce::Font font;
};
