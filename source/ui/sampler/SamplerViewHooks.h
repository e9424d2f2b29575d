#pragma once

// Installs the sample players' view hooks (the panel, icons and the online browser); ViewHooks::install
// calls it. Message thread.
namespace SamplerViewHooks
{
void install();
}
