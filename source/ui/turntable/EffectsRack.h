/*
 * A placeholder panel that remembers the host it was built for as a plain pointer, which may be
 * null.
 */
#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class EffectsHost;

// The effects-rack panel of a chain.
class EffectsRack : public PlaceholderPanel
{
public:
    explicit EffectsRack(EffectsHost* target) : PlaceholderPanel("Effects Rack"), bound(target) {}
    EffectsHost* getBound() const noexcept { return bound; }

private:
    EffectsHost* bound = nullptr;
};
