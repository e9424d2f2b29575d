/*
 * Connects hooks declared by lower layers to the view classes that serve them, so that those
 * layers need not include any view. The three lambdas written here capture nothing, so they stay
 * valid for as long as the hooks hold them. The other calls leave it to each view class to
 * register itself.
 */
#include "ui/toolkit/ViewHooks.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "ui/editor/InternalPluginEditor.h"
#include "ui/editor/VantorelProcessorEditor.h"
#include "ui/effects/EffectViewHooks.h"
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/AudioModUI.h"
#include "ui/modulation/CurveModUI.h"
#include "ui/modulation/EnvFollModUI.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/SeqModUI.h"
#include "ui/modulation/WaveGenModUI.h"
#include "ui/online/ScanForAudioWindow.h"
#include "ui/rack/EffectsHostRack.h"
#include "ui/sampler/SamplerViewHooks.h"
#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/turntable/TurntableDebugView.h"
#include "ui/turntable/TurntableEffectsHostPanels.h"

namespace ViewHooks
{
void install()
{
    // Only the installer is handed over here; the style sheet is not installed by this line
    // itself.
    MySharedData::setStyleSheetInstaller([] { StyleSheet::installAsDefault(); });
    // The window deletes itself when it has faded out.
    MessageWindow::setOpener([](const juce::String& message) { new DisplayWindow(message, true); });
    InternalPluginEditor::installMakers();
    VantorelProcessorEditor::installMakers();
    TurntableDebugView::installMakers();
    EffectsHostRack::installMakers();
    TurntableEffectsHostPanels::installMakers();
    ScanForAudioWindow::installMakers();
    EffectViewHooks::install();
    SamplerViewHooks::install();
    ModLinkViewer::installOpener();
    ADSRModUI::installMakers();
    AudioModUI::installMakers();
    CurveModUI::installMakers();
    EnvFollModUI::installMakers();
    SeqModUI::installMakers();
    WaveGenModUI::installMakers();
    // The library's load menus show the style sheet's icons, copied so the menu may own them.
    LibraryManager::setMenuIconMaker([](LibraryManager::MenuIcon icon) -> std::unique_ptr<juce::Drawable> {
        // Looked up each time an icon is asked for, so the style sheet may become the default
        // after install has run.
        auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
        // With another look-and-feel as the default there is no icon to copy, and the caller gets
        // null.
        if (sheet == nullptr)
            return nullptr;
        // Every kind other than list gets the play icon.
        return (icon == LibraryManager::MenuIcon::list ? sheet->listIcon : sheet->playIcon).createCopy();
    });
}
} // namespace ViewHooks
