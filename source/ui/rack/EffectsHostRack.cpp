// The effects chain's part in the rack: the rows it builds and the row layout it keeps. The chain declares
// these; they are defined here, beside the rows, so that the engine never includes its views.
#include "ui/rack/EffectsHostRack.h"

#include "framework/fx/EffectsHost.h"
#include "framework/fx/RackViews.h"

#include "ui/rack/ControlsContainer.h"
#include "ui/rack/EffectsMixUI.h"

namespace
{
juce::Identifier widthKey(int row) { return "width" + juce::String(row); }
juce::Identifier controlNameKey(int row) { return "controlName" + juce::String(row); }
} // namespace

void EffectsHostRack::installMakers()
{
    ViewMakers<RackViews::Rows>::set<EffectsHost>([](EffectsHost& chain) {
        juce::Array<juce::Component*> rows;
        rows.add(new EffectsHost::EffectsMixUI());
        rows.add(new ControlsContainer(&chain));
        for (int i = 0; i < chain.getNumSlots(); ++i)
            if (auto slot = chain.getPluginRef(i))
                rows.add(slot->getEffectRowItem());
        return rows;
    });
}

juce::Array<juce::Component*> EffectsHost::getUIArray()
{
    auto rows = buildUIArray();
    reloadUIState(rows);
    return rows;
}

juce::Component* EffectsHost::getControlComp(int index)
{
    // The chain's own row at that position, so that a deck's or a sampler's panel torn off is that panel,
    // not the base chain's.
    if (index < 0)
        return nullptr;
    auto rows = buildUIArray();
    juce::Component* chosen = nullptr;
    for (int i = 0; i < rows.size(); ++i)
    {
        if (i == index)
            chosen = rows.getUnchecked(i);
        else
            delete rows.getUnchecked(i);
    }
    return chosen;
}

void EffectsHost::saveUIState(juce::Array<juce::Component*> rows)
{
    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows.getUnchecked(i);
        if (row == nullptr)
            continue;
        uiState.setProperty(widthKey(i), row->getWidth(), nullptr);
        if (auto* container = dynamic_cast<ControlsContainer*>(row))
            uiState.setProperty(controlNameKey(i), container->getName(), nullptr);
    }
}

void EffectsHost::reloadUIState(juce::Array<juce::Component*> rows)
{
    for (int i = 0; rows[i] != nullptr; ++i)
    {
        auto* row = rows.getUnchecked(i);
        row->setSize((int) uiState.getProperty(widthKey(i), row->getWidth()), row->getHeight());
        if (auto* container = dynamic_cast<ControlsContainer*>(row);
            container != nullptr && uiState.hasProperty(controlNameKey(i)))
            container->setControlToView(uiState[controlNameKey(i)].toString());
    }
}

juce::Component* EffectsHost::createControlWithName(const juce::String& controlName)
{
    const int index = getListOfControls().indexOf(controlName);
    return index >= 0 ? createCustomControl(index) : nullptr;
}
