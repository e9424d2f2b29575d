#include "ui/toolkit/UncoveredRepaint.h"

namespace
{
// Owned by the window it watches: it deletes itself with that window.
class Watcher : private juce::ComponentListener
{
public:
    explicit Watcher(juce::Component& window) { window.addComponentListener(this); }

private:
    void componentVisibilityChanged(juce::Component& c) override
    {
        if (! c.isVisible())
            UncoveredRepaint::repaintUnder(c);
    }

    void componentBeingDeleted(juce::Component& c) override
    {
        UncoveredRepaint::repaintUnder(c);
        c.removeComponentListener(this);
        delete this;
    }
};
} // namespace

namespace UncoveredRepaint
{
void repaintUnder(const juce::Component& window)
{
    // A window already taken off the desktop (a tooltip hides so) still has its screen place as its bounds.
    if (! window.isOnDesktop() && window.getParentComponent() != nullptr)
        return;
    const auto covered = window.getScreenBounds();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* other = desktop.getComponent(i);
        if (other == nullptr || other == &window || ! other->isShowing())
            continue;
        const auto local = other->getLocalArea(nullptr, covered).getIntersection(other->getLocalBounds());
        if (! local.isEmpty())
            other->repaint(local);
    }
}

void watch(juce::Component& window) { new Watcher(window); }
} // namespace UncoveredRepaint
