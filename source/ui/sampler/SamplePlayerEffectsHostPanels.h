#pragma once

// A sample player chain's control panels and rack rows: views, so they are made here and reach the chain
// through the RackViews tables.
namespace SamplePlayerEffectsHostPanels
{
void installMakers();
}
