// Drawing steps in the sequencer's graph with the mouse, and what the graph paints.
#include "ui/modulation/ModEditorFixture.h"
#include "ui/modulation/SeqModUI.h"

#include <cmath>

namespace
{
// A pointer event at a float position of c, through its window's peer.
void sendAt(juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
{
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    // The peer takes positions relative to its own component, so the point is converted from c
    // first. It stays a float, which keeps fractions of a pixel.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                           peer->getComponent().getLocalPoint(&c, local), mods, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, PeerMouse::nextTime());
}

// How far apart two hues are round the colour circle.
float hueDistance(float a, float b)
{
    // Hue runs from 0 to 1 and wraps, so 0.98 and 0.01 differ by 0.97 one way but only 0.03 the
    // other; the shorter way counts.
    const float d = std::abs(a - b);
    return juce::jmin(d, 1.0f - d);
}
} // namespace

// Opens the sequencer's editor on a fresh SeqMod for each test. The helpers go through ui, so they
// are valid only once SetUp has opened it.
class SeqModUITest : public ModEditorFixture
{
protected:
    void SetUp() override
    {
        ui = open<SeqModUI>(*source);
        ASSERT_NE(ui, nullptr);
        if (! showOnDesktop())
            GTEST_SKIP() << "no display";
        // The tests count on these figures: 234 px over 16 steps gives 14.625 px a step, and 111
        // rows put the middle at y 55.
        ASSERT_EQ(ui->getGraph().getBounds(), juce::Rectangle<int>(4, 0, 234, 111));
        ASSERT_EQ(static_cast<int>(seq().getStepsParam().getParamValue()), 16);
    }

    SeqMod& seq() { return *ui->getSource(); }
    juce::Component& graph() { return ui->getGraph(); }
    // Position runs from 0 to 1 over the whole sequence. The sequence's own lookup finds the key,
    // so a test need not know how many points make up a step.
    float keyValueAt(float position) { return seq().getPoint(seq().getKeyIndexForPerc(position)); }

    // One block of the sequence, so that its play position is published.
    void play(int numSamples)
    {
        state->numSamples = numSamples;
        seq().processAutomation(state);
    }

    AutoMod::Ptr source { new SeqMod() };
    AutoMod::ModState::Ptr state { new AutoMod::ModState() };
    SeqModUI* ui = nullptr;
};

TEST_F(SeqModUITest, APressWritesTheLevelUnderThePointerOverTheFullHeight)
{
    struct Case
    {
        float x, y, level;
    };
    // The three presses fall in steps 1, 6 and 13, so none overwrites another. Rows 0, 55 and 110
    // are the top, middle and bottom of the 111.
    for (const auto& c : { Case { 20.0f, 0.0f, 1.0f }, Case { 100.0f, 55.0f, 0.0f }, Case { 200.0f, 110.0f, -1.0f } })
    {
        SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y));
        sendAt(graph(), { c.x, c.y }, {});
        sendAt(graph(), { c.x, c.y }, juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE(seq().isGesturing());
        sendAt(graph(), { c.x, c.y }, {});
        EXPECT_FALSE(seq().isGesturing());
        // The tolerance covers a level reckoned over 111 px as well as over 110: 1 - 2 * 110 / 111
        // is about -0.982, within 0.02 of -1.
        EXPECT_NEAR(keyValueAt(c.x / 234.0f), c.level, 0.02f);
    }
}

TEST_F(SeqModUITest, AFastStrokeLeavesNoGapAndTheSavedSequenceReadsIt)
{
    sendAt(graph(), { 0.0f, 0.0f }, {});
    sendAt(graph(), { 0.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier);
    // Eight moves cross 16 steps, about 29 px or two steps at a time, so the steps jumped over
    // must be filled in between events.
    for (int i = 1; i <= 8; ++i)
    {
        sendAt(graph(), { 233.0f * static_cast<float>(i) / 8.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE(seq().isGesturing()) << i;
    }
    sendAt(graph(), { 233.0f, 0.0f }, {});
    EXPECT_FALSE(seq().isGesturing());

    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(keyValueAt((static_cast<float>(k) + 0.5f) / 16.0f), 1.0f) << "step " << k;

    juce::ValueTree scene("MOD");
    seq().saveScene(scene);
    // The scene holds the points as one string, separated by spaces and with four decimals. Step k
    // begins at token k * defaultNumPoints / 16.
    const auto points = juce::StringArray::fromTokens(scene[SeqMod::autoDataId].toString(), " ", "");
    ASSERT_EQ(points.size(), SeqMod::defaultNumPoints);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(points[k * SeqMod::defaultNumPoints / 16], "1.0000") << "step " << k;
}

TEST_F(SeqModUITest, APressOnAKnobClearsTheRecordedMarkAndTheClearButtonZeroesEveryStep)
{
    seq().setWasRecorded(true);
    PeerMouse::click(ui->getDivisionsKnob(), { 18, 30 });
    EXPECT_FALSE(seq().hasBeenRecorded());

    // Filled with a value other than zero first, so that the zeroes found later can only come from
    // the button.
    seq().clearAutomation(0.7f);
    ui->getClearButton().triggerClick();
    PeerMouse::pump(20);
    for (int i = 0; i < seq().getNumPoints(); ++i)
        ASSERT_EQ(seq().getPoint(i), 0.0f) << i;
    EXPECT_EQ(ui->getClearButton().getButtonText(), "X");
}

TEST_F(SeqModUITest, HoverBarsAreTwiceAsBrightUnderThePointer)
{
    seq().clearAutomation(0.0f);
    const int h = graph().getHeight();
    const float stepWidth = 234.0f / 16.0f;
    // The middle of step 3, at x 51 and y 83. That is well below both the pointer's row at 40 and
    // the level 0 at mid height.
    const juce::Point<int> sample(static_cast<int>(3.5f * stepWidth), 3 * h / 4);
    const auto pixelWithPointerAt = [&](std::optional<float> x) {
        if (x.has_value())
            sendAt(graph(), { *x, 40.0f }, {});
        else
            sendAt(host, { 2.0f, 2.0f }, {});
        return snapshot(graph()).getPixelAt(sample.x, sample.y);
    };
    // Three readings of the same pixel: b with the pointer off the graph, p2 with it on the
    // pixel's own step, p1 with it on step 8. Subtracting b leaves what the hover bars add.
    const auto b = pixelWithPointerAt(std::nullopt);
    const auto p2 = pixelWithPointerAt(3.5f * stepWidth);
    const auto p1 = pixelWithPointerAt(8.5f * stepWidth);
    for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
    {
        const float base = (b.*channel)();
        // A difference above 4 also keeps the division below away from zero and from the rounding
        // of 8-bit channels.
        ASSERT_GT((p1.*channel)() - base, 4.0f) << "the unhovered bars show";
        EXPECT_NEAR(((p2.*channel)() - base) / ((p1.*channel)() - base), 2.0f, 0.2f);
    }
}

TEST_F(SeqModUITest, ThePlayDotIsOrangeRedWhileRecordingAndAbsentWhenDisabled)
{
    seq().clearAutomation(0.0f);
    sendAt(host, { 2.0f, 2.0f }, {});
    play(20000);
    const float t = seq().getShownPosition();
    ASSERT_GT(t, 0.05f);
    ASSERT_LT(t, 0.95f);
    const auto w = static_cast<float>(graph().getWidth()), h = static_cast<float>(graph().getHeight());
    // The dot's range is inset by 4 px at the sides and 8 px at top and bottom, and level 0 is
    // half way down. At t = 0.5 the centre would be x = 4 + 0.5 * 226 = 117.
    const auto centre = juce::Point<float>(4.0f + t * (w - 8.0f), 8.0f + 0.5f * (h - 16.0f)).roundToInt();

    // The most saturated pixel near the dot, and how saturated it is.
    const auto dotPixel = [&] {
        const auto image = snapshot(graph());
        // Starts as a colour of saturation 0, so an area with no dot gives a low result. Taking
        // the most saturated pixel avoids the dot's blended edge and allows for rounding of the
        // centre.
        juce::Colour best;
        for (int y = centre.y - 3; y <= centre.y + 3; ++y)
            for (int x = centre.x - 3; x <= centre.x + 3; ++x)
                if (const auto c = image.getPixelAt(x, y); c.getSaturation() > best.getSaturation())
                    best = c;
        return best;
    };

    MidiParam target("target", juce::NormalisableRange<float>(0.0f, 1.0f));
    struct Case
    {
        const char* what;
        bool recording, gesturing;
        float hue;
    };
    // The nearest two hues, 0.0 and 0.045, are more than twice the 0.02 tolerance apart, so no dot
    // can pass for another case's colour.
    for (const auto& c : { Case { "orange", false, false, 0.108f }, Case { "red", true, true, 0.0f },
                           Case { "orangered", true, false, 0.045f } })
    {
        SCOPED_TRACE(c.what);
        seq().setRecording(c.recording ? &target : nullptr);
        seq().setGesturing(c.gesturing);
        const auto dot = dotPixel();
        EXPECT_GT(dot.getSaturation(), 0.5f);
        EXPECT_LT(hueDistance(dot.getHue(), c.hue), 0.02f) << dot.getHue();
    }
    seq().setGesturing(false);
    // The sequence was given a pointer to the local target, so it is taken back before target goes
    // out of scope.
    seq().setRecording(nullptr);

    seq().enabled = false;
    EXPECT_LT(dotPixel().getSaturation(), 0.5f);
}
