// Picking a kind in a blank container of the plug-in's own editor hosts that kind's editor on its source.
#include "support/PeerMouse.h"
#include "ui/editor/AP_Editor.h"
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/AudioModUI.h"
#include "ui/modulation/BlankModUI.h"
#include "ui/modulation/CurveModUI.h"
#include "ui/modulation/EnvFollModUI.h"
#include "ui/modulation/ModStripFixture.h"
#include "ui/modulation/SeqModUI.h"
#include "ui/modulation/WaveGenModUI.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// True when the container's editor has the expected type and both of its accessors return the
// container's own source. A missing editor gives false, since the cast of a null pointer is null.
template <typename Editor>
bool hosts(ModRow::ModContainer& c)
{
    auto* editor = dynamic_cast<Editor*>(c.getEditor());
    return editor != nullptr && editor->getMod() == c.getSource() && editor->getSource() == c.getSource();
}
} // namespace

using ModEditorsWiring = ModStripFixture;

// Runs six kinds through container 0 of a real editor window: empty the container if it is taken,
// find the kind's button by its text, click it, and check what the container then hosts.
TEST_F(ModEditorsWiring, PickingAKindInTheEditorsStripHostsItsEditor)
{
    StyleSheet::installAsDefault();
    std::unique_ptr<juce::AudioProcessorEditor> window(processor->createEditor());
    auto* frame = dynamic_cast<AP_Editor*>(window.get());
    ASSERT_NE(frame, nullptr);
    frame->setTopLeftPosition(30, 30);
    frame->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    frame->setVisible(true);
    frame->layout.setModBarVisible(true);
    settle();

    auto& row = frame->layout.getModRow();
    ASSERT_GE(row.getNumContainers(), 1);
    struct Case
    {
        const char* text;
        // The instantiations of hosts share one signature, so a table row can carry its editor
        // type as a function pointer.
        bool (*check)(ModRow::ModContainer&);
    };
    // The texts are compared with the buttons' case-sensitively, so "adsr" and "Curve" must stay
    // spelled as the buttons have them.
    for (const auto& c : { Case { "Seq", &hosts<SeqModUI> }, Case { "adsr", &hosts<ADSRModUI> },
                           Case { "env fol", &hosts<EnvFollModUI> }, Case { "lfo", &hosts<WaveGenModUI> },
                           Case { "Curve", &hosts<CurveModUI> }, Case { "Audio", &hosts<AudioModUI> } })
    {
        SCOPED_TRACE(c.text);
        auto* container = row.getContainer(0);
        // From the second pass on, the container holds the kind picked before. Setting it to NONE
        // brings the blank editor with its buttons back.
        if (container->getSource()->getType() != AutoMod::NONE)
        {
            plugin->setMod(0, AutoMod::NONE);
            settle(150);
            // Fetched again after each change of source, here and after the click, instead of
            // relying on the earlier pointer.
            container = row.getContainer(0);
        }
        auto* blank = dynamic_cast<BlankModUI*>(container->getEditor());
        ASSERT_NE(blank, nullptr);
        BlankModUI::ModTypeSelector* selector = nullptr;
        for (int i = 0; i < blank->getNumSelectors(); ++i)
            if (blank->getSelector(i)->getButtonText() == c.text)
                selector = blank->getSelector(i);
        // Stays null when no button has the text, which ends the test before the click.
        ASSERT_NE(selector, nullptr);
        click(*selector);
        settle(150);
        container = row.getContainer(0);
        EXPECT_TRUE(c.check(*container));
        EXPECT_EQ(container->getEditor()->getParentComponent(), container);
        EXPECT_TRUE(container->hasValidEditor());
        EXPECT_EQ(container->getEditor()->getWidth(), 242);
    }
    // The window goes before the fixture's processor, which an AudioProcessorEditor must not
    // outlive; frame points to the same object and is dead after the reset.
    frame->removeFromDesktop();
    window.reset();
}
