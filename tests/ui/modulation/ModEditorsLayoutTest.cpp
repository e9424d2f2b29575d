// Where the step sequencer, ADSR and envelope follower editors place their parts in a strip container.
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/EnvFollModUI.h"
#include "ui/modulation/ModEditorFixture.h"
#include "ui/modulation/SeqModUI.h"

namespace
{
using R = juce::Rectangle<int>;

using ModEditorLayout::expectPlaced;
using ModEditorLayout::Placed;
} // namespace

using ModEditorsLayout = ModEditorFixture;

// Opens the three editors one after another in the same host and compares each child's bounds with
// a table. Each open() destroys the editor before it, so s is not to be used once a is open, nor a
// once e is open.
TEST_F(ModEditorsLayout, TheThreeEditorsAtTheStripsSize)
{
    AutoMod::Ptr seq(new SeqMod()), adsr(new ADSRMod()), env(new EnvFollMod());

    auto* s = open<SeqModUI>(*seq);
    ASSERT_NE(s, nullptr);
    // The knob row starts 4 px below the graph (111 + 4 = 115) and ends at the editor's bottom
    // edge (115 + 71 = 186). Column starts step by 37 except from 148 to 186, which fits a
    // fractional column width of about 37.2 cut to whole pixels. Sync and range share the last
    // column, 35 px each.
    expectPlaced({
        { "graph", &s->getGraph(), R(4, 0, 234, 111) },
        { "length", &s->getLengthKnob(), R(0, 115, 37, 71) },
        { "divisions", &s->getDivisionsKnob(), R(37, 115, 37, 71) },
        { "anchor", &s->getAnchorKnob(), R(74, 115, 37, 71) },
        { "amount", &s->getAmountKnob(), R(111, 115, 37, 71) },
        { "shape", &s->getShapeKnob(), R(148, 115, 37, 71) },
        { "shape control", &s->getShapeControlKnob(), R(186, 115, 37, 71) },
        { "sync", &s->getSyncKnob(), R(223, 115, 18, 35) },
        { "range", &s->getRangeKnob(), R(223, 150, 18, 35) },
        { "clear", &s->getClearButton(), R(0, 0, 0, 0) },
    });
    EXPECT_TRUE(s->getLengthKnob().labelMode && s->getAnchorKnob().labelMode && s->getShapeKnob().labelMode);
    EXPECT_FALSE(s->getDivisionsKnob().labelMode || s->getAmountKnob().labelMode);
    EXPECT_TRUE(s->getGraph().isEdgeFadeEnabled());

    auto* a = open<ADSRModUI>(*adsr);
    ASSERT_NE(a, nullptr);
    // The four knobs span exactly the graph's width: 4 x 55 = 220, from 22 to the right edge at
    // 242.
    expectPlaced({
        { "meter", &a->getTriggerLevel(), R(2, 22, 12, 160) },
        { "graph", &a->getGraph(), R(22, 0, 220, 111) },
        { "A", &a->getAttackKnob(), R(22, 115, 55, 71) },
        { "D", &a->getDecayKnob(), R(77, 115, 55, 71) },
        { "S", &a->getSustainKnob(), R(132, 115, 55, 71) },
        { "R", &a->getReleaseKnob(), R(187, 115, 55, 71) },
    });
    // Empty bounds would also be true of a knob that was not added at all, so the parent is
    // checked as well; the attack slope knob is that other case.
    EXPECT_TRUE(a->getSyncKnob().getBounds().isEmpty()) << "the sync knob is a child without a place";
    EXPECT_EQ(a->getSyncKnob().getParentComponent(), a);
    EXPECT_EQ(a->getAttackSlopeKnob().getParentComponent(), nullptr);
    EXPECT_EQ(a->getAttackKnob().getName(), "A");

    auto* e = open<EnvFollModUI>(*env);
    ASSERT_NE(e, nullptr);
    // Each slope knob is centred under its time knob: 35 + 25 = 48 + 12 = 60 for attack, and 89 +
    // 25 = 102 + 12 = 114 for release.
    expectPlaced({
        { "range", &e->getRangeTrigger(), R(5, 22, 20, 146) },
        { "history", &e->getHistGraph(), R(45, 0, 197, 93) },
        { "attack", &e->getAttackKnob(), R(35, 97, 50, 50) },
        { "release", &e->getReleaseKnob(), R(89, 97, 50, 50) },
        { "hold", &e->getHoldKnob(), R(143, 97, 50, 50) },
        { "attack slope", &e->getAttackSlopeKnob(), R(48, 151, 24, 24) },
        { "release slope", &e->getReleaseSlopeKnob(), R(102, 151, 24, 24) },
    });
    // isVisible() reports a component's own flag, so the label is asked separately.
    EXPECT_FALSE(e->getSyncKnob().isVisible());
    EXPECT_FALSE(e->getSyncKnob().getLabel().isVisible());
}

// Drops the test's own counted reference while the editor is open and watches the source through a
// weak one: it must outlive the inner block and go with the editor.
TEST_F(ModEditorsLayout, EachEditorKeepsItsSourceAliveUntilItGoes)
{
    juce::WeakReference<AutoMod> weak;
    for (auto* made : std::initializer_list<AutoMod*> { new SeqMod(), new ADSRMod(), new EnvFollMod() })
    {
        SCOPED_TRACE(made->getName().toStdString());
        {
            // The raw pointer gets its first owner here; from now on the reference count decides
            // when the source is deleted.
            AutoMod::Ptr source(made);
            weak = made;
            ASSERT_NE(open<AutoModUI>(*source), nullptr);
        }
        ASSERT_NE(weak.get(), nullptr);
        EXPECT_EQ(dynamic_cast<AutoModUI*>(editor.get())->getMod(), weak.get());
        // Painting here runs with the editor as the source's remaining owner.
        snapshot(*editor);
        host.removeAllChildren();
        editor.reset();
        EXPECT_EQ(weak.get(), nullptr);
    }
}

TEST_F(ModEditorsLayout, ASmallSequencerPlacesOnlyItsGraphAndAGraphWithoutAreaIgnoresPresses)
{
    AutoMod::Ptr source(new SeqMod());
    auto* s = open<SeqModUI>(*source);
    ASSERT_NE(s, nullptr);
    // Taken at full size, so the later comparison shows that the small layout left the knob where
    // it was instead of giving it new or empty bounds.
    const auto before = s->getLengthKnob().getBounds();
    s->setSize(30, 40); // kw = 8.6: below 10
    EXPECT_EQ(s->getGraph().getBounds(), R(4, 0, 22, 24));
    EXPECT_EQ(s->getLengthKnob().getBounds(), before);

    auto* seq = s->getSource();
    // A known level in the points, so that any value written by the press would show up in point
    // 0.
    seq->clearAutomation(0.5f);
    s->getGraph().setSize(0, 0);
    // Built by hand and passed straight to mouseDown(), because a component without area cannot be
    // hit by a real pointer.
    juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           &s->getGraph(), &s->getGraph(), juce::Time::getCurrentTime(), {},
                           juce::Time::getCurrentTime(), 1, false);
    s->getGraph().mouseDown(press);
    EXPECT_FLOAT_EQ(seq->getPoint(0), 0.5f);
    // A gesture begun by the ignored press would still be open here, as no mouse-up follows.
    EXPECT_FALSE(seq->isGesturing());
    snapshot(*s);
}
