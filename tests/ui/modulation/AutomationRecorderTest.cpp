// The automation recorder on the plug-in's own processor, created in this process as the entry point creates
// it. Clicks go through the window peer under Xvfb; paints go into images.
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "modulation/sources/SeqMod.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "support/ReviewImages.h"
#include "ui/editor/EditorFixture.h"
#include "ui/modulation/AutomationRecorder.h"
#include "ui/modulation/ModRow.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>

// The plug-in's JUCE entry function, declared by hand here. The caller owns the processor it
// returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using R = juce::Rectangle<int>;

// Finds a parameter by its display name; the first match wins, and null means that no MidiParam
// has that name.
MidiParam* parameterNamed(juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (auto* m = dynamic_cast<MidiParam*>(p); m != nullptr && m->getDisplayName() == name)
            return m;
    return nullptr;
}

// Paints the component with its children onto a transparent image of its own size, so pictures of
// equal-sized components can be compared pixel by pixel.
juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Sizes are compared first, so the pixel loop reads inside both images.
bool sameImages(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

int countKind(const juce::ValueTree& node, int kind)
{
    // The property is checked for first because a missing one converts to 0 and could be counted
    // as the kind whose number is 0. The node itself counts as well as everything below it.
    int n = node.hasProperty(AutoMod::modTypeId) && static_cast<int>(node[AutoMod::modTypeId]) == kind ? 1 : 0;
    for (const auto& child : node)
        n += countKind(child, kind);
    return n;
}

// Owns one processor, the fixture that drives its blocks, and at most one recorder at a time. The
// plugin pointer is a second view of the processor and owns nothing.
class AutomationRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StyleSheet::installAsDefault();
        processor.reset(createPluginFilter());
        plugin = dynamic_cast<InternalPlugin*>(processor.get());
        ASSERT_NE(plugin, nullptr);
        fixture = std::make_unique<ProcessorFixture>(*processor);
        ASSERT_TRUE(fixture->prepare(44100.0, 512));
    }

    // The recorder and the fixture both refer to the processor, so they go first. The last pump
    // lets messages still queued run while the shared data is alive.
    void TearDown() override
    {
        recorder.reset();
        fixture.reset();
        processor.reset();
        ProcessorFixture::pumpMessages(20);
    }

    // Replaces the recorder of an earlier call, so a reference kept from that call is dangling
    // afterwards.
    AutomationRecorder& makeRecorder(int w, int h)
    {
        recorder = std::make_unique<AutomationRecorder>(plugin);
        recorder->setSize(w, h);
        return *recorder;
    }

    // Puts the recorder in a desktop window of its own, which the peer clicks need, and pumps
    // messages so the window is up before the first click.
    AutomationRecorder& showRecorder(int w, int h)
    {
        auto& r = makeRecorder(w, h);
        r.setTopLeftPosition(60, 60);
        r.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        r.setVisible(true);
        PeerMouse::pump(50);
        return r;
    }

    // The general list as the given kinds, each sequencer with its recorded flag.
    void setSources(const std::vector<std::pair<AutoMod::MOD_TYPE, bool>>& kinds)
    {
        // The list gets its length first, so that every index set below exists. The flag has no
        // effect on a source that is not a SeqMod.
        plugin->setNumMods(static_cast<int>(kinds.size()));
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            plugin->setMod(static_cast<int>(i), kinds[i].first);
            if (auto* seq = dynamic_cast<SeqMod*>(plugin->getModSource(static_cast<int>(i))))
                seq->setWasRecorded(kinds[i].second);
        }
        PeerMouse::pump(30);
    }

    // Puts the shared host position at the quarter note by processing one block there.
    void hostAtQuarterNote(double ppq)
    {
        auto& head = fixture->getPlayHead();
        // Quarter notes become seconds, then samples: at 120 bpm and 44100 Hz, quarter note 6 is 3
        // s, or sample 132300. The position must be set before the block that reads it.
        head.timeInSamples = static_cast<juce::int64>(ppq * 60.0 / head.bpm * head.sampleRate);
        fixture->processBlock();
    }

    // Declared first so that it is destroyed last, after whatever the other members still need it
    // for.
    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    std::unique_ptr<juce::AudioProcessor> processor;
    InternalPlugin* plugin = nullptr;
    std::unique_ptr<ProcessorFixture> fixture;
    std::unique_ptr<AutomationRecorder> recorder;
};
} // namespace

TEST_F(AutomationRecorderTest, LaysOutOneRowWhenWideAndAGridWhenTall)
{
    struct Case
    {
        int w, h;
        R rec, clear, length, sync;
    };
    // At 200 x 30 the squares are 28 high, the height less one pixel above and below. At 60 x 80
    // the cells are 40, half the height, so the second column ends at 80, past the panel's right
    // edge.
    for (const auto& c :
         { Case { 200, 30, { 12, 1, 28, 28 }, { 40, 1, 28, 28 }, { 69, 1, 28, 28 }, { 98, 1, 28, 28 } },
           Case { 60, 80, { 0, 0, 40, 40 }, { 40, 0, 40, 40 }, { 0, 40, 40, 40 }, { 40, 40, 40, 40 } } })
    {
        auto& r = makeRecorder(c.w, c.h);
        SCOPED_TRACE(juce::String(c.w) + " x " + juce::String(c.h));
        EXPECT_EQ(r.getRecButton().getBounds(), c.rec);
        EXPECT_EQ(r.getClearButton().getBounds(), c.clear);
        EXPECT_EQ(r.getLengthSlider().getBounds(), c.length);
        EXPECT_EQ(r.getSyncSlider().getBounds(), c.sync);
        // Neither of these layouts leaves room for the view button.
        EXPECT_TRUE(r.getViewButton().getBounds().isEmpty());
    }
    // These checks use the recorder made for the last case.
    EXPECT_EQ(recorder->getLengthSlider().getName(), "Len");
    EXPECT_EQ(recorder->getSyncSlider().getName(), "sync");
    EXPECT_EQ(recorder->getLengthSlider().getMidiParam(), &plugin->getRecordLengthParam());
    EXPECT_EQ(recorder->getSyncSlider().getMidiParam(), &plugin->getRecordSyncParam());
    EXPECT_TRUE(recorder->isAlwaysOnTop());
}

TEST_F(AutomationRecorderTest, RecTurnsCaptureOnSoAHostGestureRecordsASequencerAndOffDisarmsIt)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& r = showRecorder(200, 30);
    auto& rec = r.getRecButton();
    PeerMouse::click(rec, rec.getLocalBounds().getCentre());
    PeerMouse::pump(30);
    ASSERT_TRUE(plugin->isRecordingMods());
    EXPECT_TRUE(rec.getToggleState());

    auto* crossfade = parameterNamed(*processor, "Crossfade");
    ASSERT_NE(crossfade, nullptr);
    // Recording follows a host gesture: begin, eight values from 0 to 0.875 with one block after
    // each, end, then two more blocks so the processor sees the gesture finish.
    crossfade->beginChangeGesture();
    for (int i = 0; i < 8; ++i)
    {
        crossfade->setValueNotifyingHost(static_cast<float>(i) / 8.0f);
        fixture->processBlocks(1);
    }
    crossfade->endChangeGesture();
    fixture->processBlocks(2);

    // Searches the list rather than a fixed position, and asks for the recorded flag so that a
    // plain sequencer cannot pass as the take.
    SeqMod* take = nullptr;
    for (int i = 0; i < plugin->getNumModSources(); ++i)
        if (auto* seq = dynamic_cast<SeqMod*>(plugin->getModSource(i));
            seq != nullptr && seq->getType() == AutoMod::STEP_SEQUENCER && seq->hasBeenRecorded())
            take = seq;
    ASSERT_NE(take, nullptr) << "no recorded sequencer after the gesture";
    // The take stays armed after the gesture ends, until the button is switched off below.
    EXPECT_TRUE(take->isRecordArmed());

    PeerMouse::click(rec, rec.getLocalBounds().getCentre());
    PeerMouse::pump(30);
    EXPECT_FALSE(plugin->isRecordingMods());
    EXPECT_FALSE(take->isRecordArmed());

    // The button shows the flag however it was set.
    plugin->setRecordMods(true);
    // No click happens here, so the button has to pick up the flag by itself within this wait.
    PeerMouse::pump(250);
    EXPECT_TRUE(rec.getToggleState());
    plugin->setRecordMods(false);
    r.removeFromDesktop();
}

TEST_F(AutomationRecorderTest, TheRingShowsThePlaceInFourBeatsOnlyWhileThereIsASequencer)
{
    auto& r = makeRecorder(200, 62);
    auto& rec = r.getRecButton();
    // A height of 62 gives a 60 pixel button, large enough to sample the ring at known pixels.
    ASSERT_EQ(rec.getBounds(), R(12, 1, 60, 60));
    // Quarter note 6 is two beats into its group of four, so the phase is 2 / 4 = 0.5.
    hostAtQuarterNote(6.0);
    EXPECT_NEAR(rec.getPhase(), 0.5f, 1e-4);

    // Without a sequencer: exactly what a plain button with the same icons draws.
    setSources({ { AutoMod::LFO, false } });
    // The reference button gets the same icons and size, so any trace of a ring would show up as a
    // differing pixel.
    juce::DrawableButton plain("Rec", juce::DrawableButton::ImageFitted);
    auto& sheet = dynamic_cast<StyleSheet&>(juce::LookAndFeel::getDefaultLookAndFeel());
    plain.setImages(&sheet.recordIcon, nullptr, nullptr, nullptr, &sheet.recordOnIcon);
    plain.setSize(60, 60);
    EXPECT_TRUE(sameImages(paintOf(rec), paintOf(plain)));

    setSources({ { AutoMod::LFO, false }, { AutoMod::STEP_SEQUENCER, false } });
    // At phase 0.5 the ring covers the right half and not the left. Pixels 55 and 4 have their
    // centres 25.5 from the middle, so both lie at the same radius on opposite sides.
    const int right = 30 + 25, left = 30 - 26, y = 30; // 5/6 of the radius either side of the centre
    struct Case
    {
        bool recording;
        float hue, saturationAtLeast, brightness;
    };
    // Recording draws the ring in orange at brightness 0.6, otherwise it is a grey of 0.4. The
    // zeros for hue and saturation in the second case are not used.
    for (const auto& c :
         { Case { true, juce::Colours::orange.getHue(), 0.9f, 0.6f }, Case { false, 0.0f, 0.0f, 0.4f } })
    {
        plugin->setRecordMods(c.recording);
        const auto image = paintOf(rec);
        const auto ring = image.getPixelAt(right, y), other = image.getPixelAt(left, y);
        SCOPED_TRACE(c.recording ? "recording" : "not recording");
        EXPECT_NEAR(ring.getBrightness(), c.brightness, 0.05f) << ring.toDisplayString(true);
        if (c.recording)
        {
            EXPECT_NEAR(ring.getHue(), c.hue, 0.02f);
            EXPECT_GE(ring.getSaturation(), c.saturationAtLeast);
            // The left pixel may share one trait with the ring, but not hue, saturation and
            // brightness together.
            EXPECT_FALSE(std::abs(other.getHue() - c.hue) < 0.02f && other.getSaturation() > 0.5f
                         && std::abs(other.getBrightness() - 0.6f) < 0.1f)
                << other.toDisplayString(true);
        }
        else
        {
            EXPECT_LT(ring.getSaturation(), 0.05f);
            EXPECT_NE(other, ring);
        }
    }
    plugin->setRecordMods(false);
}

TEST_F(AutomationRecorderTest, ClearRemovesOnlyRecordedSequencersAndEmptiesALastOne)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& r = showRecorder(200, 30);
    setSources({ { AutoMod::NONE, false },
                 { AutoMod::STEP_SEQUENCER, true },
                 { AutoMod::STEP_SEQUENCER, false },
                 { AutoMod::STEP_SEQUENCER, true } });
    // The pointers are kept to show that the same objects survive, not just sources of the same
    // type.
    auto* blank = plugin->getModSource(0);
    auto* kept = plugin->getModSource(2);

    auto& clear = r.getClearButton();
    PeerMouse::click(clear, clear.getLocalBounds().getCentre());
    PeerMouse::pump(30);
    // Sources 1 and 3 carry the recorded flag and go; the unrecorded sequencer moves from index 2
    // to 1.
    ASSERT_EQ(plugin->getNumModSources(), 2);
    EXPECT_EQ(plugin->getModSource(0), blank);
    EXPECT_EQ(plugin->getModSource(1), kept);

    juce::MemoryBlock bytes;
    // The saved state must agree with the live list: one sequencer is left anywhere in the tree.
    processor->getStateInformation(bytes);
    const auto tree = juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(countKind(tree, AutoMod::STEP_SEQUENCER), 1);

    // Takes next to each other: walking from the end, removing one never skips the next.
    setSources({ { AutoMod::STEP_SEQUENCER, true }, { AutoMod::STEP_SEQUENCER, true }, { AutoMod::LFO, false } });
    // Both takes ahead of it are removed, so this source ends up at index 0.
    auto* lfo = plugin->getModSource(2);
    PeerMouse::click(clear, clear.getLocalBounds().getCentre());
    PeerMouse::pump(30);
    ASSERT_EQ(plugin->getNumModSources(), 1);
    EXPECT_EQ(plugin->getModSource(0), lfo);

    setSources({ { AutoMod::STEP_SEQUENCER, true } });
    PeerMouse::click(clear, clear.getLocalBounds().getCentre());
    PeerMouse::pump(30);
    // When the last source is a take, the list keeps one entry, which becomes a blank source
    // without links.
    ASSERT_EQ(plugin->getNumModSources(), 1);
    EXPECT_EQ(plugin->getModSource(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin->getModSource(0)->getNumLinks(), 0);
    r.removeFromDesktop();
}

TEST_F(AutomationRecorderTest, ReviewImagesOfBothLayoutsWithTheRingHalfWay)
{
    // The ring needs a sequencer in the list, and quarter note 6 puts it at half way.
    setSources({ { AutoMod::STEP_SEQUENCER, true } });
    plugin->setRecordMods(true);
    hostAtQuarterNote(6.0);
    for (const auto& [w, h] : { std::pair { 200, 30 }, std::pair { 60, 80 } })
    {
        juce::Component background;
        background.setSize(w, h);
        auto& r = makeRecorder(w, h);
        background.addAndMakeVisible(r);
        // The grid of a narrow panel reaches past its right edge: the picture shows all of it.
        auto shown = r.getLocalBounds();
        // For 60 x 80 the union grows to 80 x 80, so the doubled image is 160 x 160. The empty
        // bounds of a hidden button add nothing.
        for (auto* child : r.getChildren())
            shown = shown.getUnion(child->getBounds());
        juce::Image image(juce::Image::ARGB, shown.getWidth() * 2, shown.getHeight() * 2, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff202428));
        g.addTransform(juce::AffineTransform::scale(2.0f));
        // The children are painted one at a time, each with the origin moved to its position; the
        // saved state undoes that move before the next one.
        for (auto* child : r.getChildren())
            if (child->isVisible())
            {
                juce::Graphics::ScopedSaveState state(g);
                g.setOrigin(child->getPosition());
                child->paintEntireComponent(g, false);
            }
        EXPECT_TRUE(ReviewImages::write(image, "automation-recorder-" + juce::String(w) + "x" + juce::String(h))
                        .existsAsFile());
        // The recorder belongs to the fixture and outlives this background, so it is taken out
        // before the background goes.
        background.removeChildComponent(&r);
    }
    plugin->setRecordMods(false);
}

// "view" inside the editor frame opens the modulation bar; outside one it does nothing.
using AutomationRecorderInFrame = EditorTest;

TEST_F(AutomationRecorderInFrame, ViewOpensTheModulationBarOfTheEnclosingFrame)
{
    AutomationRecorder loose(&plugin);
    // A triggered click is delivered as a message, so the pump is needed before its effect, here
    // none, can be judged.
    loose.getViewButton().triggerClick();
    pump(20);

    auto* content = new Content(300, 200);
    AP_Layout frame(content, &plugin);
    AutomationRecorder recorder(&plugin);
    content->addAndMakeVisible(recorder);
    // Both must start closed, or the checks after the click would prove nothing.
    ASSERT_FALSE(frame.getAutomationButton().getToggleState());
    ASSERT_FALSE(frame.getModRow().isVisible());
    const int closedHeight = frame.getHeight();

    recorder.getViewButton().triggerClick();
    pump(30);
    EXPECT_TRUE(frame.getAutomationButton().getToggleState());
    EXPECT_TRUE(frame.getModRow().isVisible());
    EXPECT_GT(frame.getHeight(), closedHeight);
    // The recorder is a local object, so it leaves its parent before either is destroyed.
    content->removeChildComponent(&recorder);
}
