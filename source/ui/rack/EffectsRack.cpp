/*
 * Shows the leading slots of one effects chain as panels side by side, reaching the chain through
 * a reference-counted referencer. A change message from the referencer only queues an asynchronous
 * update, which runs refreshUI() to hand the panels their slots again. Panels are added and
 * dropped at the end, so panel i stands for slot i.
 */
#include "ui/rack/EffectsRack.h"

#include "ui/toolkit/RefreshReadiness.h"

EffectsRack::EffectsRack(EffectsHost* host) : reference(new EffectsReferencer())
{
    reference->setEffectsHost(host);
    setName("Effects Rack");
    setComponentID("EffectsRack");
    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(false);
    setInterceptsMouseClicks(false, true);
    setNumEffectsToView(defaultPanels);
    reference->addChangeListener(this);
    refreshUI();
    setSize(400, 200);
}

EffectsRack::~EffectsRack()
{
    cancelPendingUpdate();
    reference->removeChangeListener(this);
}

void EffectsRack::setEffectHost(EffectsHost* host)
{
    reference->setEffectsHost(host);
    refreshUI();
}

void EffectsRack::setNumEffectsToView(int n)
{
    n = juce::jlimit(0, EffectsHost::maxSlots, n);
    auto* host = reference->getEffectsHost();
    while (panels.size() < n)
    {
        // The size is read before the add, so it is the new panel's own index: with two panels
        // present, the third gets slot 2.
        auto* panel = panels.add(new EffectPanel(host != nullptr ? host->getPluginRef(panels.size()) : nullptr));
        addAndMakeVisible(panel);
    }
    while (panels.size() > n)
        panels.removeLast();
    resized();
}

void EffectsRack::refreshUI()
{
    auto* host = reference->getEffectsHost();
    if (host == nullptr || ! RefreshReadiness::isReady(*this, true))
        return;
    for (int i = panels.size(); --i >= 0;)
        panels.getUnchecked(i)->setPluginReferencer(host->getPluginRef(i).get());
}

void EffectsRack::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == reference.get())
        triggerAsyncUpdate();
}

void EffectsRack::resized()
{
    const int n = panels.size();
    if (n == 0)
        return;
    const double w = getWidth();
    // Left edges come from the full width, so rounding does not add up: 402 pixels over four
    // panels gives 0, 100, 201 and 301.
    for (int i = 0; i < n; ++i)
        panels.getUnchecked(i)->setBounds((int) (i * w / n), 0, (int) (w / n), getHeight());
}
