/*
 * Checks how a synthesiser hands notes to voices that are still ringing. In poly mode, new notes
 * are collected by the slide manager while its window is open; closing it pairs them with released
 * voices, which glide from their old pitch to the new one. In mono mode voice 0 glides from note
 * to note, helped by the instrument's note stack. Fake voices record glides and starts, and a fake
 * owner supplies the mode, glide amount and wheel position. The synthesiser listens to the owner's
 * instrument, so it has to be destroyed before the owner.
 */
#include "sampler/mpe/QV_GlideVoice.h"
#include "sampler/mpe/QV_MPEInstrument.h"
#include "sampler/mpe/QV_SynthAP.h"
#include "sampler/mpe/QV_Synthesiser.h"
#include "sampler/mpe/SlideManager.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// A voice that writes down its glides and starts, and rings on after its key is released.
struct FakeVoice : QV_GlideVoice
{
    // Room is reserved up front so that recording a glide or start does not allocate inside the
    // test that counts allocations.
    FakeVoice()
    {
        monoGlides.reserve(16);
        slides.reserve(16);
        started.reserve(16);
    }

    void setMonoGlide(float target, float previous) override { monoGlides.emplace_back(target, previous); }
    void setSlideTarget(float start, float target) override { slides.emplace_back(start, target); }
    void noteStarted() override { started.push_back(getCurrentlyPlayingNote().initialNote); }
    void noteStopped(bool allowTailOff) override
    {
        // A release with a tail keeps the current note, so the voice stays active and can be
        // picked up for a glide. Clearing it here in every case would leave no ringing voices to
        // test.
        if (! allowTailOff)
            clearCurrentNote();
    }
    void notePressureChanged() override {}
    void notePitchbendChanged() override {}
    void noteTimbreChanged() override {}
    void noteKeyStateChanged() override {}
    void renderNextBlock(juce::AudioBuffer<float>&, int, int) override {}

    std::vector<std::pair<float, float>> monoGlides, slides;
    std::vector<int> started;
};

struct FakeSynthOwner : QV_SynthAP
{
    bool isPolyMode() const override { return poly; }
    float getGlideAmount() const override { return glide; }
    float getPitchWheelPosition() const override { return wheel; }
    void setPitchWheelPosition(float p) override
    {
        wheel = p;
        // Counts calls, because a repeated report of the same position could not be seen from the
        // value.
        ++wheelReports;
    }
    juce::MPEInstrument& getMpeInstrument() override { return instrument; }
    SlideManager& getSlideManager() override { return slides; }

    bool poly = true;
    float glide = 0.5f;
    float wheel = 0.5f;
    int wheelReports = 0;
    QV_MPEInstrument instrument;
    SlideManager slides;
};

struct SynthRig
{
    explicit SynthRig(int numVoices, bool poly = true)
    {
        owner.poly = poly;
        owner.instrument.enableLegacyMode();
        // The note stack works in mono mode only; in poly mode a release must not replay an older
        // key.
        owner.instrument.setStackBypassed(poly);
        for (int i = 0; i < numVoices; ++i)
        {
            // The rig keeps these pointers just to inspect the voices and does not delete them.
            voices.push_back(new FakeVoice());
            synth.addVoice(voices.back());
        }
        owner.slides.setSynthesiser(&synth);
    }

    void press(int note) { synth.handleMidiEvent(juce::MidiMessage::noteOn(1, note, 1.0f)); }
    void release(int note) { synth.handleMidiEvent(juce::MidiMessage::noteOff(1, note)); }
    // Presses every key before releasing any, so each note takes its own voice and all are left
    // ringing at known pitches. The starts are then cleared, so later checks see new ones only.
    void pressAndRelease(std::initializer_list<int> notes)
    {
        for (int n : notes)
            press(n);
        for (int n : notes)
            release(n);
        for (auto* v : voices)
            v->started.clear();
    }
    // Moves time on by a whole window, which places the collected notes without waiting for a real
    // timer.
    void closeWindow() { owner.slides.moveTimer(SlideManager::defaultWindow); }

    FakeSynthOwner owner;
    // Declared after the owner, whose address it takes, and therefore destroyed before it.
    QV_Synthesiser synth { &owner };
    std::vector<FakeVoice*> voices;
};

using Glides = std::vector<std::pair<float, float>>;
} // namespace

TEST(QV_Synthesiser, MonoNotesGlideVoiceZeroFromTheLastNote)
{
    SynthRig rig(2, false);
    rig.press(60);
    rig.press(64);
    // A previous pitch of -1 marks the first note, which has nothing to glide from.
    EXPECT_EQ(rig.voices[0]->monoGlides, (Glides { { 60.0f, -1.0f }, { 64.0f, 60.0f } }));
    EXPECT_EQ(rig.voices[0]->started, (std::vector<int> { 60, 64 }));
    EXPECT_TRUE(rig.voices[1]->started.empty());

    rig.release(64);
    // Releasing 64 makes the stack replay 60, so the glide's target is 60 and its previous pitch
    // 64.
    EXPECT_EQ(rig.voices[0]->monoGlides.back(), std::make_pair(60.0f, 64.0f)) << "the held note glides back";
}

TEST(QV_Synthesiser, ReleasedVoicesGlideLowWithLowAndHighWithHigh)
{
    SynthRig rig(2);
    rig.pressAndRelease({ 60, 64 });
    rig.press(62);
    rig.press(67);
    EXPECT_TRUE(rig.voices[0]->started.empty()) << "nothing starts while the window is open";

    rig.closeWindow();
    EXPECT_EQ(rig.voices[0]->slides, (Glides { { 60.0f, 62.0f } }));
    EXPECT_EQ(rig.voices[1]->slides, (Glides { { 64.0f, 67.0f } }));
    EXPECT_EQ(rig.voices[0]->started, std::vector<int> { 62 });
    EXPECT_EQ(rig.voices[1]->started, std::vector<int> { 67 });
    EXPECT_FALSE(rig.owner.slides.isCollecting());
}

TEST(QV_Synthesiser, AVoiceAlreadyAtANewNoteRestartsWithoutGliding)
{
    SynthRig rig(2);
    rig.pressAndRelease({ 60, 64 });
    // Note 64 matches voice 1's pitch and claims that voice first. That leaves voice 0 to travel
    // from 60 to 69, although voice 1 at 64 was nearer.
    rig.press(64);
    rig.press(69);
    rig.closeWindow();

    EXPECT_TRUE(rig.voices[1]->slides.empty());
    EXPECT_EQ(rig.voices[1]->started, std::vector<int> { 64 });
    EXPECT_EQ(rig.voices[0]->slides, (Glides { { 60.0f, 69.0f } }));
    // The note that stayed in place is not counted as a trajectory.
    ASSERT_EQ(rig.owner.slides.getTrajectories().size(), 1u);
}

TEST(QV_Synthesiser, ANoteReleasedInsideTheWindowIsNotPlaced)
{
    SynthRig rig(2);
    rig.pressAndRelease({ 60, 64 });
    rig.press(62);
    rig.press(67);
    rig.release(67);
    rig.closeWindow();

    EXPECT_EQ(rig.voices[0]->slides, (Glides { { 60.0f, 62.0f } }));
    EXPECT_TRUE(rig.voices[1]->started.empty());
}

TEST(QV_Synthesiser, ALoneVoiceTakesOnlyTheLowestNote)
{
    // In neither chord is 62 pressed first, so a choice by order of arrival instead of pitch would
    // fail.
    for (const auto& chord : { std::vector<int> { 67, 62 }, std::vector<int> { 65, 62, 67 } })
    {
        SynthRig rig(1);
        rig.pressAndRelease({ 60 });
        for (int n : chord)
            rig.press(n);
        rig.closeWindow();
        EXPECT_EQ(rig.voices[0]->slides, (Glides { { 60.0f, 62.0f } })) << chord.size() << " notes";
        EXPECT_EQ(rig.voices[0]->started, std::vector<int> { 62 });
    }
}

TEST(QV_Synthesiser, WithoutReleasedVoicesOrWithFullGlideNotesStartAtOnce)
{
    SynthRig rig(2);
    rig.press(60);
    EXPECT_EQ(rig.voices[0]->started, std::vector<int> { 60 }) << "no voice is ringing on";

    SynthRig full(2);
    full.owner.glide = 1.0f;
    full.pressAndRelease({ 60 });
    full.press(62);
    EXPECT_FALSE(full.owner.slides.isCollecting());
    // Adding both counts accepts a start on either voice; what matters is that it came without
    // waiting for the window.
    EXPECT_EQ(full.voices[0]->started.size() + full.voices[1]->started.size(), 1u);
}

TEST(SlideManager, MoreNotesThanVoicesCrowdOntoTheInnerVoices)
{
    SlideManager slides;
    // Voice index, current pitch, and a flag that is true for all three.
    const std::vector<SlideManager::VoiceState> voices { { 0, 40.0f, true }, { 1, 50.0f, true }, { 2, 60.0f, true } };
    std::vector<SlideManager::IncomingNote> notes;
    for (int n : { 41, 45, 48, 52, 61 })
        notes.push_back({ juce::MPENote(), static_cast<float>(n) });
    slides.computeGlideTrajectories(voices, notes);

    std::vector<std::pair<int, float>> pairs;
    for (const auto& t : slides.getTrajectories())
        pairs.emplace_back(t.voiceIndex, t.targetPitch);
    // The outer voices take the chord's lowest and highest notes first. The three notes between
    // them, 45, 48 and 52, all fall to the middle voice.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, float>> {
                         { 0, 41.0f }, { 2, 61.0f }, { 1, 45.0f }, { 1, 48.0f }, { 1, 52.0f } }));

    // The voices span 20 semitones; a chord that spans 1 differs by 19.
    const std::vector<SlideManager::IncomingNote> narrow { { juce::MPENote(), 50.0f }, { juce::MPENote(), 51.0f } };
    EXPECT_TRUE(slides.checkBreadthGate(voices, notes));
    EXPECT_TRUE(slides.checkBreadthGate(voices, narrow));
    // The difference of 19 passes under the default tolerance but not under 18. Without any voices
    // there is no span to compare, and the gate lets the chord through.
    slides.breadthTolerance = 18.0f;
    EXPECT_FALSE(slides.checkBreadthGate(voices, narrow));
    EXPECT_TRUE(slides.checkBreadthGate({}, narrow));
}

TEST(QV_Synthesiser, PitchWheelMovesOfAWholeStepOnAMasterChannelReachTheOwner)
{
    struct Case
    {
        bool legacy;
        int channel;
        float ownerPosition;
        int wheel;
        bool reported;
    };
    const Case cases[] = {
        { false, 1, 0.5f, 8192, false }, // 0.50003: less than a step from 0.5
        { false, 1, 0.5f, 8193, true },   { false, 1, 8192.0f / 16383.0f, 8193, true }, // exactly one step
        { false, 2, 0.5f, 16383, false }, // a member channel bends its own note
        { true, 2, 0.5f, 0, true },
    };
    for (const auto& c : cases)
    {
        FakeSynthOwner owner;
        if (! c.legacy)
        {
            juce::MPEZoneLayout layout;
            // Gives the lower zone 15 member channels, so channel 1 is the master and channel 2 a
            // member. Legacy mode has no such split, which is why channel 2 is reported there.
            layout.setLowerZone(15);
            owner.instrument.setZoneLayout(layout);
        }
        else
            owner.instrument.enableLegacyMode();
        owner.wheel = c.ownerPosition;
        QV_Synthesiser synth(&owner);

        synth.handleMidiEvent(juce::MidiMessage::pitchWheel(c.channel, c.wheel));
        EXPECT_EQ(owner.wheelReports, c.reported ? 1 : 0) << "channel " << c.channel << " wheel " << c.wheel;
        if (c.reported)
        {
            EXPECT_FLOAT_EQ(owner.wheel, static_cast<float>(c.wheel / 16383.0));
        }
    }
}

TEST(SlideManager, CollectingAndPlacingAChordNeverAllocates)
{
    SynthRig rig(4);
    rig.pressAndRelease({ 48, 55, 60, 64 });
    auto& slides = rig.owner.slides;
    const std::vector<SlideManager::VoiceState> voices {
        { 0, 48.0f, true }, { 1, 55.0f, true }, { 2, 60.0f, true }, { 3, 64.0f, true }
    };

    AllocationCounter::Scope scope;
    slides.updateActiveVoices(voices);
    for (int n : { 50, 55, 57, 62, 65, 69 })
    {
        juce::MPENote note(1, n, juce::MPEValue::maxValue(), juce::MPEValue::centreValue(),
                           juce::MPEValue::centreValue(), juce::MPEValue::centreValue());
        // The ID is set to the key number, so the noteOff(69) below refers to the last note added.
        note.noteID = static_cast<juce::uint16>(n);
        slides.noteOn(note);
    }
    slides.noteOff(69);
    slides.moveTimer(10.0f);
    slides.moveTimer(10.0f);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(rig.voices[1]->started, std::vector<int> { 55 }) << "the common tone";
    // Without 69 five notes remain. Note 55 stays on voice 1, and the other four become
    // trajectories for the three remaining voices.
    EXPECT_EQ(slides.getTrajectories().size(), 4u);
}

TEST(QV_Synthesiser, TheOwnersInstrumentCanOutliveIt)
{
    FakeSynthOwner owner;
    owner.instrument.enableLegacyMode();
    {
        QV_Synthesiser synth(&owner);
        synth.addVoice(new FakeVoice());
        owner.instrument.processNextMidiEvent(juce::MidiMessage::noteOn(1, 60, 1.0f));
    }
    // Without unregistering, the instrument would call the destroyed synthesiser here.
    owner.instrument.processNextMidiEvent(juce::MidiMessage::noteOff(1, 60));
    owner.instrument.processNextMidiEvent(juce::MidiMessage::noteOn(1, 62, 1.0f));
    EXPECT_EQ(owner.instrument.getNumPlayingNotes(), 1);
}
