// The sample players' views that the engine reaches through hooks: the player's panel, the style sheet's pad
// and menu icons and the online browser.
#include "ui/sampler/SamplerViewHooks.h"

#include "sampler/player/SamplePlayer.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/editor/Screen.h"
#include "ui/sampler/SamplePlayerEffectsHostPanels.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The result points into the style sheet, which keeps ownership. The switch has no default, so a
// compiler that checks enum switches can report an icon left out.
juce::DrawablePath* iconOf(StyleSheet& sheet, SamplePlayer::Icon which)
{
    using Icon = SamplePlayer::Icon;
    switch (which)
    {
        case Icon::record: return &sheet.recordOnIcon;
        case Icon::recordArmed: return &sheet.recordIcon;
        case Icon::folder: return &sheet.folderShapeIcon;
        case Icon::loopPlaying: return &sheet.loopActiveIcon;
        case Icon::loopIdle: return &sheet.loopIcon;
        case Icon::playing: return &sheet.playOnIcon;
        case Icon::idle: return &sheet.playIcon;
        case Icon::track: return &sheet.stopIcon;
        case Icon::samples: return &sheet.soundIcon;
        case Icon::tracks: return &sheet.noteIcon;
        case Icon::loadFile: return &sheet.fileIcon;
        case Icon::scan: return &sheet.searchIcon;
        case Icon::browse: return &sheet.globeIcon;
    }
    return nullptr;
}

// Hands the caller its own copy, so colouring or stroking it leaves the style sheet's icon
// unchanged. The result is empty when the default look and feel is not a StyleSheet.
std::unique_ptr<juce::DrawablePath> copyOfIcon(SamplePlayer::Icon which)
{
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    auto* icon = sheet != nullptr ? iconOf(*sheet, which) : nullptr;
    if (icon == nullptr)
        return {};
    // createCopy() returns the base type; copying a DrawablePath yields another, so the cast
    // holds, and release() passes ownership to the new pointer.
    return std::unique_ptr<juce::DrawablePath>(static_cast<juce::DrawablePath*>(icon->createCopy().release()));
}

void openBrowser(SamplePlayer& player)
{
    Screen::show(new PresetBrowserLayout(&player), player.getName() + " Presets");
}

} // namespace

namespace SamplerViewHooks
{
// Registers functions only and builds no view, so it can run before any player exists. It has to
// run before the engine asks for these views.
void install()
{
    SamplePlayerUI::installMakers();
    SamplePlayerEffectsHostPanels::installMakers();
    SamplePlayer::setIconSource(copyOfIcon);
    SamplePlayer::setOnlineBrowserOpener(openBrowser);
}
} // namespace SamplerViewHooks
