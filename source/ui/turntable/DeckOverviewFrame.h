#pragma once

#include "ui/toolkit/FrameSignature.h"

class Turntable;

// What the deck's overview (Turntable::updateArray) would hold for a view of numPoints points over the
// given number of measures, told from the few values it is computed from: which players sound, where they
// stand (to an eighth of a point), their clips and modes, the measure, and the live stream's heads. The deck
// view and the platter fold it into their frame signatures, so a stopped deck asks for no frame.
namespace DeckOverviewFrame
{
void describe(FrameSignature& frame, Turntable& deck, int numPoints, float measures);
}
