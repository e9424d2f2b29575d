#pragma once

// Gives the engine the makers of every built-in effect's panel and editor window; ViewHooks::install
// calls it. Message thread.
namespace EffectViewHooks
{
void install();
}
