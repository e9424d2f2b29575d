/*
 * Keeps a column of containers in step with the chain a referencer points at. A change message
 * leads to follow(), which matches the containers to the chain's control names, and resized() then
 * stacks the visible ones. The laying flag is shared by both, so that bounds changes made here do
 * not start another layout through childBoundsChanged().
 */
#include "ui/rack/ControlsView.h"

#include "ui/toolkit/RefreshReadiness.h"

ControlsView::ControlsView(EffectsReferencer* ref) : reference(ref)
{
    setName("controls view");
    if (ref != nullptr)
        ref->addChangeListener(this);
}

ControlsView::~ControlsView()
{
    if (auto* ref = reference.get())
        ref->removeChangeListener(this);
}

void ControlsView::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto* ref = reference.get();
    if (ref == nullptr || source != ref || ! RefreshReadiness::isReady(*this, true))
        return;
    if (ref->getEffectsHost() != shown.get())
        follow(ref->getEffectsHost());
}

void ControlsView::follow(EffectsHost* chain)
{
    shown = chain;
    const auto names = chain != nullptr ? chain->getListOfControls() : juce::StringArray();
    {
        const juce::ScopedValueSetter<bool> quiet(laying, true);
        // Containers are built on the chain they are first needed for and pointed at the followed one.
        while (containers.size() < names.size())
            addChildComponent(containers.add(new ControlsContainer(chain)));
        // Surplus containers are hidden, not deleted: going from five names to three leaves two
        // hidden for a later chain to reuse.
        for (int i = 0; i < containers.size(); ++i)
        {
            auto* container = containers.getUnchecked(i);
            if (i >= names.size())
            {
                container->setVisible(false);
                continue;
            }
            if (auto* own = container->getEffectsReferencer())
                own->setEffectsHost(chain);
            container->setControlToView(i);
            container->setVisible(true);
            if (i > 0)
                container->setSize(container->getWidth(), 20);
        }
    }
    // Must stay outside the scope above, where laying is still true and the call would return at
    // once.
    resized();
}

void ControlsView::resized()
{
    if (laying)
        return;
    const juce::ScopedValueSetter<bool> quiet(laying, true);
    int y = 0;
    for (auto* container : containers)
    {
        if (! container->isVisible())
            continue;
        // Height is the container's own; only position and width are imposed.
        container->setBounds(gap, y, getWidth() - 2 * gap, container->getHeight());
        y = container->getBottom() + gap;
    }
}
