#pragma once

#include "modulation/sources/AutoMod.h"

// Creates modulation sources by kind. Each kind's class is added to the creation switch when it lands;
// a kind without a class yet comes as a base source carrying the kind's number, which produces nothing.
// Tests and tools may install a creator for a kind in its place.
class ModFactory
{
public:
    using Creator = AutoMod* (*) ();

    // Null for kinds outside 0..8.
    static AutoMod::Ptr create(int kind);

    // Replaces the creation of one kind (null restores the built-in one). Message thread.
    static void setCreator(AutoMod::MOD_TYPE kind, Creator creator);
};
