#pragma once

// A plain effects chain's rack rows (the mix row, the control-panel row, one row per slot): views, so they
// are made here and reach the chain through the RackViews tables.
namespace EffectsHostRack
{
void installMakers();
}
