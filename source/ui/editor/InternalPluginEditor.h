#pragma once

// Every plug-in object's editor window, made around the object's own screen: the engine asks for it
// through ViewMakers, and ViewHooks::install() sets the maker. Message thread.
namespace InternalPluginEditor
{
void installMakers();
}
