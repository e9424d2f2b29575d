#pragma once

// The main processor's screen and its editor window: the engine asks for them through ViewMakers, and
// ViewHooks::install() sets the makers. Message thread.
namespace VantorelProcessorEditor
{
void installMakers();
}
