/*
 * Ties a panel to one chain slot and answers questions about it: its effect, its chain and its
 * position. Slot and chain are weak references, so each query looks them up afresh and copes with
 * either being gone. Painting falls to the base class unless the slot holds an instrument.
 */
#include "ui/rack/PluginRow.h"

#include "framework/fx/EffectsHost.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/StyleSheet.h"

PluginRow::PluginRow(juce::String name, PluginReferencer* s) : DynamicControl(name), slot(s)
{
    setName(name);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::focusContainer);
    setSize(20, 150);
    setBaseColorShift(-0.02f, 1.0f);
    if (s != nullptr)
        s->addChangeListener(this);
}

PluginRow::~PluginRow()
{
    // Drops a queued refresh, then leaves the slot's listeners, provided the slot still exists; a
    // dead slot reads as null here.
    cancelPendingUpdate();
    if (auto* s = slot.get())
        s->removeChangeListener(this);
}

PluginEffect* PluginRow::getEffect() const
{
    auto* s = slot.get();
    return s != nullptr ? s->getEffect() : nullptr;
}

// Reports no chain when the slot is gone or has no effect, even if setChain() was given one.
EffectsHost* PluginRow::getEffectsHost() { return getEffect() != nullptr ? owningChain.get() : nullptr; }

int PluginRow::getSlotPosition() const
{
    auto* chain = owningChain.get();
    auto* s = slot.get();
    if (chain == nullptr || s == nullptr)
        return -1;
    // Finds the slot by identity, so the position is right even after slots change places.
    for (int i = 0; i < chain->getNumSlots(); ++i)
        if (chain->getPluginRef(i).get() == s)
            return i;
    return -1;
}

bool PluginRow::isInstrument(const PluginEffect* effect)
{
    // The order matters: the description is read only once the effect is known to exist and to be
    // loaded.
    return effect != nullptr && effect->isLoaded() && effect->getLoadedPluginDesc().isInstrument;
}

void PluginRow::paint(juce::Graphics& g)
{
    // While folding or unfolding, only the children show.
    if (getAnimator().isAnimating(this))
        return;
    refreshColors();
    if (! isInstrument(getEffect()))
    {
        DynamicControl::paint(g);
        return;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    // The hue shift grows with the width: 300 pixels turn it by 0.02 of the colour circle.
    const float hueTurn = w / 15000.0f;
    const auto background = PanelColours::find(*this, StyleSheet::backgroundColorId);
    const auto outline = PanelColours::find(*this, StyleSheet::outlineColorId);
    g.setGradientFill(juce::ColourGradient::vertical(
        background, 0.0f, background.withMultipliedBrightness(0.75f).withRotatedHue(hueTurn), h));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill(juce::ColourGradient::vertical(
        outline, 0.0f, outline.withMultipliedBrightness(1.2f).withRotatedHue(hueTurn), h));
    g.drawRoundedRectangle(0.75f, 0.75f, w - 1.5f, h - 1.5f, 4.0f, 1.5f);
}
