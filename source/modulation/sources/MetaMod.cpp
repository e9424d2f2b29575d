/*
 * Fills each processed block with one percentage parameter scaled to -1..1, so that 50 gives 0.5,
 * then passes the state on for the display.
 */
#include "modulation/sources/MetaMod.h"

#include "modulation/sources/ModBlock.h"

MetaMod::MetaMod()
{
    meta = ModBlock::newParam("Meta");
    meta->setRange(-100.0f, 100.0f);
    meta->setUnits("%");
    meta->setDefaultValue(0.0f, false);
    meta->setParamValue(0.0f);
    meta->setProcessorParameter(true);
    setType(META);
}

MetaMod::~MetaMod() = default;

void MetaMod::processAutomation(ModState::Ptr state)
{
    if (state == nullptr)
        return;
    ModBlock::fill(*state, meta->getParamValue() / 100.0f);
    updateQueue(state);
}
