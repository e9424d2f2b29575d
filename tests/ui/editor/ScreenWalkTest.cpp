// Every screen and window the program opens, each shown on the display at the size it opens at, checked as a
// person would look at it: no text too long for its place, no control outside the panel that holds it, no
// close button too small to hit. All offenders are listed at once.
#include "EditorFixture.h"
#include "ScreenWalkAllowance.h"

#include "framework/fx/EffectsHost.h"
#include "support/LayoutOffenders.h"
#include "support/MessagePump.h"
#include "turntable/VantorelProcessor.h"
#include "ui/account/AccountUI.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/PresetSavePanel.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/toolkit/UiReport.h"
#include "ui/turntable/MidiControlUI.h"
#include "ui/turntable/VL_VinylControlPanel.h"

namespace
{
constexpr int rackRowHeight = 150;

// A component in a window of its own size on the display, with no title bar.
struct Shown
{
    explicit Shown(juce::Component& c) : content(c)
    {
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        window.setContentNonOwned(&c, true);
        window.setTopLeftPosition(20, 20);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
    }
    ~Shown() { window.clearContentComponent(); }

    juce::Component& content;
    juce::DocumentWindow window { "walk", juce::Colours::black, 0, false };
};

class ScreenWalk : public EditorTest
{
protected:
    // Lets the shown tree lay itself out and draw once, then adds what is wrong with it.
    void check(juce::Component& root, const juce::String& name)
    {
        pumpMessagesUntil([&] { return root.isShowing(); }, 5000);
        pump(100);
        offenders.addArray(LayoutOffenders::find(UiReportFile::parse(UiReport::describeTree(root)), name));
        ++checked;
    }

    void checkAlone(juce::Component* panel, const juce::String& name)
    {
        std::unique_ptr<juce::Component> owned(panel);
        if (panel->getWidth() == 0 || panel->getHeight() == 0)
            panel->setSize(400, 300);
        Shown shown(*panel);
        check(*panel, name);
    }

    juce::StringArray offenders;
    int checked = 0;
};
} // namespace

// Fails on any offender the allowance does not list, and on any listed one that is gone, so that the
// allowance only shrinks as screens are mended.
TEST_F(ScreenWalk, NoScreenCutsItsTextOrHidesAControlBeyondTheKnownOnes)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "the walk shows every screen on the display";

    VantorelProcessor processor;
    processor.setAsMasterProcessor(true);
    {
        // The main window, then with each of the deck's panels in its control list.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        Shown shown(*editor);
        check(*editor, "main window");
        juce::Array<ControlsContainer*> containers;
        std::function<void(juce::Component&)> collect = [&](juce::Component& c) {
            if (auto* container = dynamic_cast<ControlsContainer*>(&c); container != nullptr && container->isShowing())
                containers.add(container);
            for (auto* child : c.getChildren())
                collect(*child);
        };
        collect(*editor);
        ASSERT_FALSE(containers.isEmpty()) << "no control list on the main window";
        for (auto* container : containers)
            if (auto* host = container->getEffectsHost())
            {
                const auto names = host->getListOfControls();
                for (int i = 0; i < names.size(); ++i)
                {
                    container->setControlToView(i);
                    check(*editor, "main window with " + names[i]);
                }
                container->clearUI();
            }
    }

    checkAlone(new AccountUI(&processor), "My Account");
    checkAlone(new AudioSettingsLayout(&shared->getDeviceManager()), "Audio & Midi");
    checkAlone(new VL_VinylControlPanel(&processor), "Vinyl Control");
    if (auto* deck = processor.getDeck())
        checkAlone(new MidiControlUI(deck), "Midi Control");
    checkAlone(new PresetBrowserLayout(&processor), "Presets");
    checkAlone(new PresetSavePanel(&processor), "Save Preset");

    // Each built-in effect: its window, and its panel at the height of a rack row.
    for (int type = 0; type < 64; ++type)
    {
        if (! InternalPlugin::isBuiltInType(type))
            continue;
        std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(type));
        ASSERT_NE(effect, nullptr) << type;
        const auto name = effect->getName();
        if (auto* window = PluginWindow::getWindowFor(effect.get(), false))
        {
            check(*window, name + " window");
            PluginWindow::closeCurrentlyOpenWindowsFor(effect.get());
        }
        if (auto* panel = effect->createNativeUI())
        {
            panel->setSize(juce::jmax(1, panel->getWidth()), rackRowHeight);
            checkAlone(panel, name + " in the rack");
        }
    }

    EXPECT_GT(checked, 40);
    juce::StringArray unlisted, mended;
    const auto& known = ScreenWalkAllowance::knownOffenders();
    for (const auto& offender : offenders)
        if (! known.contains(offender))
            unlisted.add(offender);
    for (const auto& offender : known)
        if (! offenders.contains(offender))
            mended.add(offender);
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.size() << " new offenders:\n" << unlisted.joinIntoString("\n");
    EXPECT_TRUE(mended.isEmpty()) << mended.size() << " offenders are gone; take them out of the allowance:\n"
                                  << mended.joinIntoString("\n");
}
