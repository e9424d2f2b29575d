#include "ui/rack/ControlsContainer.h"

ControlsContainer::ControlsContainer(EffectsHost* chain) : host(chain) {}

ControlsContainer::~ControlsContainer() = default;

void ControlsContainer::setControlToView(const juce::String& controlName)
{
    shown.reset();
    setName({});
    auto* chain = host.get();
    if (chain == nullptr)
        return;

    const int index = chain->getListOfControls().indexOf(controlName, true);
    if (index < 0)
        return;
    shown.reset(chain->createCustomControl(index));
    setName(controlName);
    if (shown != nullptr)
    {
        addAndMakeVisible(*shown);
        shown->setBounds(getLocalBounds());
    }
}

void ControlsContainer::resized()
{
    if (shown != nullptr)
        shown->setBounds(getLocalBounds());
}
