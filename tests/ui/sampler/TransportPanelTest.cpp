/*
 * Tests the transport panel: its layout, the launch button's icon and blinking, the mode toggle,
 * and the play and stop faces. The tests set the player's state directly and then ask the controls
 * what they would show, mostly without painting. Blinking depends on time, so it is driven by a
 * hand-set clock or by the play head of the fixture. Further tests leave the panel without a
 * player, or with a host that gives no position.
 */
#include "ui/sampler/WaveformTestKit.h"

#include "support/ReviewImages.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
using R = juce::Rectangle<int>;
using ToolkitEvents::at;

// The cast to a reference throws if the default look is not a StyleSheet, so the style sheet must
// be installed before this is called.
StyleSheet& sheet() { return dynamic_cast<StyleSheet&>(juce::LookAndFeel::getDefaultLookAndFeel()); }

// The time in milliseconds that the launch button sees; it moves only when a test sets it.
juce::uint32 fakeNow = 0;
juce::uint32 fakeClock() { return fakeNow; }

// Installs the hand-set clock at time zero for one scope and gives the button its former clock
// back at the end, as the clock is shared by all launch buttons.
struct ScopedClock
{
    ScopedClock() : previous(LaunchButton::setClock(fakeClock)) { fakeNow = 0; }
    ~ScopedClock() { LaunchButton::setClock(previous); }
    LaunchButton::Clock previous;
};

struct TransportTest : WaveformTest
{
    // A loop of one bar (at 120 bpm and 44.1 kHz) ready to play.
    void loadBar() { load(sine(88200, 0.25f)); }

    const juce::DrawablePath* launchIcon(SamplePlayerUI& ui, bool* darkRed = nullptr)
    {
        // The button reports its dark red flag through a reference, so a local takes it for
        // callers that only want the icon.
        bool red = false;
        auto* icon = ui.getLaunchButton().chooseIcon(red);
        if (darkRed != nullptr)
            *darkRed = red;
        return icon;
    }
};
} // namespace

TEST_F(TransportTest, LaysOutTheWaveformButtonsAndToggleAndHidesOnlyTheWaveformWhenNarrow)
{
    SamplePlayerUI ui(&player);
    EXPECT_EQ(ui.getBounds(), R(0, 0, 300, 180));
    EXPECT_EQ(ui.getName(), "Transport");
    EXPECT_EQ(ui.getWaveform().getBounds(), R(0, 0, 300, 100));
    EXPECT_EQ(ui.getModeToggle().getBounds(), R(225, 134, 75, 36));
    // The launch button fills the bottom left 60 pixels of the 180 high panel. The four small
    // buttons form a block of two by two to its right, from x 60 and y 134 in steps of 20.
    EXPECT_EQ(ui.getLaunchButton().getBounds(), R(0, 120, 60, 60));
    EXPECT_EQ(ui.getPlayButton().getBounds(), R(60, 134, 20, 20));
    EXPECT_EQ(ui.getStopButton().getBounds(), R(80, 134, 20, 20));
    EXPECT_EQ(ui.getRecordButton().getBounds(), R(60, 154, 20, 20));
    EXPECT_EQ(ui.getStackButton().getBounds(), R(80, 154, 20, 20));
    EXPECT_FALSE(ui.getSaveButton().isVisible());

    // The buttons are bound to the player's parameters 0 to 4.
    EXPECT_EQ(ui.getLaunchButton().getMidiParam(), player.getMidiParam(SamplePlayer::launchParam));
    EXPECT_EQ(ui.getRecordButton().getMidiParam(), player.getMidiParam(SamplePlayer::recordParam));
    EXPECT_EQ(ui.getPlayButton().getMidiParam(), player.getMidiParam(SamplePlayer::playParam));
    EXPECT_EQ(ui.getStopButton().getMidiParam(), player.getMidiParam(SamplePlayer::stopParam));
    EXPECT_EQ(ui.getStackButton().getMidiParam(), player.getMidiParam(SamplePlayer::stackParam));

    // At this width the toggle at x 225 lies beyond the panel's right edge; its visible flag stays
    // set all the same, and only the waveform's is cleared.
    ui.setSize(99, 180);
    EXPECT_FALSE(ui.getWaveform().isVisible());
    for (juce::Component* c : { (juce::Component*) &ui.getLaunchButton(), (juce::Component*) &ui.getPlayButton(),
                                (juce::Component*) &ui.getStopButton(), (juce::Component*) &ui.getRecordButton(),
                                (juce::Component*) &ui.getStackButton(), (juce::Component*) &ui.getModeToggle() })
        EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(ui.getModeToggle().getBounds(), R(225, 134, 75, 36)) << "the toggle keeps its place";
}

TEST_F(TransportTest, TheLaunchIconFollowsThePlayersState)
{
    auto& s = sheet();
    {
        // With no player at all the button falls back to the loop icon, whereas an empty player
        // gives the outlined play icon.
        SamplePlayerUI orphan(nullptr);
        EXPECT_EQ(launchIcon(orphan), &s.loopIcon);
    }
    SamplePlayerUI ui(&player);
    EXPECT_EQ(launchIcon(ui), &s.playOutlineIcon);
    player.setArmToRecord(true);
    EXPECT_EQ(launchIcon(ui), &s.recordIcon);
    player.setArmToRecord(false);

    player.recordNewClip();
    player.setPlayState(SamplePlayer::Playing);
    ASSERT_TRUE(player.isRecording());
    EXPECT_EQ(launchIcon(ui), &s.recordOnIcon);
    player.stopRecording();
    // Drops what was just recorded, so that the cases below start from the loaded bar alone.
    player.clear();

    loadBar();
    struct Case
    {
        SamplePlayer::PlayMode mode;
        SamplePlayer::SamplerState state;
        bool stacking;
        const juce::DrawablePath* icon;
        bool darkRed;
    };
    // Stacking changes a playing loop to the record icon, but in Gated mode the active loop icon
    // stays and the dark red flag is raised instead.
    const Case cases[] = {
        { SamplePlayer::Loop, SamplePlayer::Stopped, false, &s.loopIcon, false },
        { SamplePlayer::Loop, SamplePlayer::Playing, false, &s.loopActiveIcon, false },
        { SamplePlayer::Loop, SamplePlayer::Playing, true, &s.recordOnIcon, false },
        { SamplePlayer::OneShot, SamplePlayer::Playing, false, &s.playOnIcon, false },
        { SamplePlayer::OneShot, SamplePlayer::Stopped, false, &s.playIcon, false },
        { SamplePlayer::Gated, SamplePlayer::Playing, true, &s.loopActiveIcon, true },
    };
    for (const auto& c : cases)
    {
        player.setPlayMode(c.mode);
        player.setPlayState(c.state);
        player.setStacking(c.stacking, false);
        bool red = false;
        EXPECT_EQ(launchIcon(ui, &red), c.icon) << "mode " << c.mode << " state " << c.state;
        EXPECT_EQ(red, c.darkRed);
        player.setStacking(false, false);
    }

    // The dark red outline is the drawing's own: the style sheet's icon keeps its colours.
    const auto strokeBefore = s.loopActiveIcon.getStrokeFill().colour;
    player.setPlayMode(SamplePlayer::Gated);
    player.setStacking(true, false);
    juce::Image image(juce::Image::ARGB, 60, 60, true);
    juce::Graphics g(image);
    // The player is still Playing from the last case, so Gated with stacking makes this paint take
    // the dark red path.
    ui.getLaunchButton().paint(g);
    EXPECT_EQ(s.loopActiveIcon.getStrokeFill().colour, strokeBefore);
    player.setStacking(false, false);

    // The rate is lowered only now, because it changes the clip's length: 88200 samples at 1000 Hz
    // last 88.2 seconds, which would upset the cases above.
    player.getSharedData().setInternalSampleRate(1000.0f); // the clip becomes a track of 88 s
    player.setPlayMode(SamplePlayer::Track);
    player.setPlayState(SamplePlayer::Playing);
    ASSERT_TRUE(player.isTrack());
    EXPECT_EQ(launchIcon(ui), &s.stopIcon);
}

TEST_F(TransportTest, TheLaunchButtonBlinksOnItsClockOrOnTheHostsQuarterNotes)
{
    ScopedClock clock;
    loadBar();
    SamplePlayerUI ui(&player);
    auto& launch = ui.getLaunchButton();
    const auto panel = launch.findColour(StyleSheet::panelColorId);
    const auto green = juce::Colours::lightgreen.withAlpha(0.5f);

    // The player's own setter keeps a head once it has one; the processor's clears it.
    player.juce::AudioProcessor::setPlayHead(nullptr);
    // The state is passed as a number; the check on isBlinking shows that the button treats it as
    // a waiting one.
    player.setPlayState((SamplePlayer::SamplerState) 7);
    EXPECT_EQ(launch.firstColour(), panel);
    EXPECT_TRUE(launch.isBlinking());
    // Without a play head the clock alone sets the phase: the panel colour at 0, green at 300 and
    // the panel colour again at 600.
    fakeNow = 300;
    EXPECT_EQ(launch.firstColour(), green);
    fakeNow = 600;
    EXPECT_EQ(launch.firstColour(), panel);

    // With a host, the whole quarter notes set the phase.
    player.setPlayHead(&head);
    // A quarter note at 120 bpm and 44.1 kHz is 22050 samples, so this is 3.5 quarters in; the
    // whole part 3 is odd and gives green, while 4 is even and gives the panel colour. The clock
    // still stands at 600, which would have given the panel colour, so green proves that the host
    // decides.
    head.timeInSamples = (juce::int64)(3.5 * 22050.0);
    EXPECT_EQ(launch.firstColour(), green);
    head.timeInSamples = (juce::int64)(4.5 * 22050.0);
    EXPECT_EQ(launch.firstColour(), panel);

    // Recording or stacking blinks dark red.
    head.timeInSamples = (juce::int64)(3.5 * 22050.0);
    player.setStacking(true, false);
    EXPECT_EQ(launch.firstColour(), juce::Colours::darkred.withAlpha(0.7f));
    player.setStacking(false, false);

    // Outside the waiting states the timer stops itself and the state colour shows.
    player.setPlayState(SamplePlayer::Playing);
    // Called by hand, so the test need not wait for the real timer to notice the new state.
    launch.timerCallback();
    EXPECT_FALSE(launch.isBlinking());
    EXPECT_EQ(launch.firstColour(), player.getStateColour());
}

TEST_F(TransportTest, AHostWithoutAPositionShowsNoBlinkColour)
{
    struct NoPosition : juce::AudioPlayHead
    {
        // An empty optional is how a JUCE play head says that it has no position, which leaves no
        // quarter note to count.
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    } silentHost;
    SamplePlayerUI ui(&player);
    player.setPlayHead(&silentHost);
    player.setPlayState((SamplePlayer::SamplerState) 7);
    EXPECT_EQ(ui.getLaunchButton().firstColour(), ui.getLaunchButton().findColour(StyleSheet::panelColorId));
}

TEST_F(TransportTest, TheModeToggleStepsThroughTheModesAndATrackStaysATrack)
{
    loadBar();
    player.setPlayMode(SamplePlayer::Loop);
    SamplePlayerUI ui(&player);
    auto& toggle = ui.getModeToggle();
    EXPECT_EQ(toggle.symbolIcon(), &sheet().loopPlainIcon);
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i)
    {
        toggle.mouseDown(at(toggle, { 10.0f, 10.0f }));
        modes.push_back(player.getPlayMode());
    }
    // The third press wraps round to mode 0.
    EXPECT_EQ(modes, std::vector<int>({ 1, 2, 0 }));

    player.getSharedData().setInternalSampleRate(1000.0f); // 88 s: a track
    player.refreshMode();
    player.setPlayMode(SamplePlayer::Track);
    // Three presses make a full round of the ordinary modes, so a track that could be switched
    // would show another icon on the way.
    for (int i = 0; i < 3; ++i)
    {
        toggle.mouseDown(at(toggle, { 10.0f, 10.0f }));
        EXPECT_EQ(toggle.symbolIcon(), &sheet().listIcon);
    }
}

TEST_F(TransportTest, PlayAndStopFacesFollowThePlayerNotTheirParameters)
{
    loadBar();
    SamplePlayerUI ui(&player);
    EXPECT_FALSE(ui.getPlayButton().isShownOn());
    EXPECT_TRUE(ui.getStopButton().isShownOn());
    // Only the state is set and no parameter is touched, so the change of both faces must come
    // from the player.
    player.setPlayState(SamplePlayer::Playing);
    EXPECT_TRUE(ui.getPlayButton().isShownOn());
    EXPECT_FALSE(ui.getStopButton().isShownOn());
}

TEST_F(TransportTest, ThePanelOutlivingItsPlayerPaintsItsIdleLook)
{
    auto doomed = std::make_unique<RecordingPlayer>();
    SamplePlayerUI ui(doomed.get());
    // From here on the panel holds controls whose player is dead; painting, a press and a new
    // layout must each cope with that.
    doomed.reset();
    auto image = paintInto(ui);
    EXPECT_TRUE(image.isValid());
    ui.getModeToggle().mouseDown(at(ui.getModeToggle(), { 5.0f, 5.0f })); // ignored
    ui.resized();
}
