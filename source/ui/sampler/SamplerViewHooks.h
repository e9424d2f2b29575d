#pragma once

// Installs the sample players' view hooks (icons, online browser, folder chooser); ViewHooks::install
// calls it. Message thread.
namespace SamplerViewHooks
{
void install();
}
