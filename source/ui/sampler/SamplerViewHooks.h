#pragma once

// Installs the sample players' view hooks (icons and the online browser); ViewHooks::install
// calls it. Message thread.
namespace SamplerViewHooks
{
void install();
}
