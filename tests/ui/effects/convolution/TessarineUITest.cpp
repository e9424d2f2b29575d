/*
 * Checks what the reverb's editor shows and where: the controls behind the two toggles, the extra
 * views for administrators, the notice for a vanished response and the feedback alert. The layout
 * tests compare exact pixel bounds at 920 by 460, so a changed margin shows up in several of them.
 * The last test leaves the layout and runs noise through the effect, to prove that a response
 * chosen in the editor really reaches the audio.
 */
#include "ui/effects/convolution/TessarineUIFixture.h"

#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <cmath>

namespace
{
using Bounds = juce::Rectangle<int>;
using T = TessarineProcessor;

// Starts at an index so that a settling phase can be left out. That index must be below the size,
// otherwise the division is by zero.
double rms(const std::vector<float>& y, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += (double) y[i] * (double) y[i];
    return std::sqrt(sum / (double) (y.size() - from));
}
} // namespace

TEST_F(TessarineUITest, OnlyThePictureAndTheTwoTogglesShowUntilTheyAreSwitchedOn)
{
    auto& editor = open();
    ASSERT_EQ(editor.getBounds(), Bounds(0, 0, 920, 460));
    juce::Array<juce::Component*> shown;
    for (auto* child : editor.getChildren())
        if (child->isVisible())
            shown.add(child);
    // The count and the three lookups together prove that exactly these children show; either
    // check alone would miss a swapped or an extra one.
    EXPECT_EQ(shown.size(), 3);
    for (juce::Component* c :
         { (juce::Component*) &editor.getImageBox(), (juce::Component*) &editor.getControlsButton(),
           (juce::Component*) &editor.getBrowserButton() })
        EXPECT_TRUE(shown.contains(c));
    EXPECT_EQ(editor.getImageBox().getBounds(), Bounds(0, 0, 920, 460));

    // The synchronous notification runs the button's listeners before this call returns, so the
    // layout can be checked without pumping.
    editor.getControlsButton().setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(editor.getParamPanel().isVisible());
    EXPECT_TRUE(editor.getMeter().isVisible());
    // The column spans x 4 to 119 and the meter starts 4 pixels further on, at 123. The column
    // ends at 33 + 423 = 456, which leaves the same margin of 4 below.
    EXPECT_EQ(editor.getParamPanel().getBounds(), Bounds(4, 33, 115, 423));
    EXPECT_EQ(editor.getMeter().getBounds(), Bounds(123, 306, 25, 149));
    ASSERT_NE(editor.getMeter().getSlider(), nullptr);
    EXPECT_EQ(editor.getMeter().getSlider()->getMidiParam(), effect.getMidiParam(T::outIndex));
    EXPECT_EQ(editor.getMeter().getSlider()->getName(), "V");

    // The column: three knobs across, the four bands below; "Out" lives on the meter.
    auto& panel = editor.getParamPanel();
    ASSERT_EQ(panel.getNumSliders(), T::numParams);
    // The large knobs are 65 high with gaps of 4, which gives y 0, 69 and 138, and the bands start
    // at 207. Bands follow each other every 52 pixels: 207, 259, then 311, which the table leaves
    // out, and 363.
    const std::pair<int, Bounds> knobs[] = {
        { T::mixIndex, { 4, 0, 107, 65 } },        { T::pushIndex, { 4, 69, 107, 65 } },
        { T::preDelayIndex, { 4, 138, 107, 65 } }, { T::hiIndex, { 31, 207, 52, 52 } },
        { T::midHiIndex, { 31, 259, 52, 52 } },    { T::loIndex, { 31, 363, 52, 52 } }
    };
    for (const auto& [index, bounds] : knobs)
        EXPECT_EQ(panel.getSlider(index).getBounds(), bounds) << index;
    // The panel does have a slider for this parameter, as the count above shows; it is given no
    // area.
    EXPECT_TRUE(panel.getSlider(T::outIndex).getBounds().isEmpty());

    editor.getBrowserButton().setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(editor.getBrowser().isVisible());
    EXPECT_TRUE(editor.getLoadButton().isVisible());
    // The browser ends at the right edge, 644 + 276 = 920. It starts at 28, below the load
    // button's 20 pixels and a margin of 4 on either side.
    EXPECT_EQ(editor.getBrowser().getBounds(), Bounds(644, 28, 276, 428));
    EXPECT_EQ(editor.getLoadButton().getBounds(), Bounds(644, 4, 20, 20));
    EXPECT_FALSE(editor.getArtButton().isVisible());
}

TEST_F(TessarineUITest, AdministratorsSeeThePictureButtonAndTheMembersViewsOnlyWithShowDebug)
{
    // Administrator without debug: the views exist, as the null checks show, but stay hidden.
    setAdmin(true, false);
    ASSERT_TRUE(effect.getSharedData().isUserAdmin());
    auto& editor = open();
    ASSERT_NE(editor.getEqualiserView(), nullptr);
    EXPECT_FALSE(editor.getArtButton().isVisible());
    EXPECT_FALSE(editor.getEqualiserView()->isVisible());
    ASSERT_NE(editor.getCurveView(), nullptr);
    EXPECT_FALSE(editor.getCurveView()->isVisible());

    effect.getSharedData().debugMode = true;
    // Writing the flag directly tells the editor nothing, so the layout is run by hand.
    editor.resized();
    EXPECT_TRUE(editor.getArtButton().isVisible());
    EXPECT_EQ(editor.getArtButton().getBounds(), Bounds(320, 426, 30, 30));
    EXPECT_EQ(editor.getEqualiserView()->getBounds(), Bounds(300, 50, 300, 300));
    EXPECT_TRUE(editor.getCurveView()->isVisible());
    EXPECT_EQ(editor.getCurveView()->getBounds(), Bounds(100, 360, 100, 100));
}

TEST_F(TessarineUITest, AResponseWhoseFileVanishedShowsNotLoadedAndNoPicture)
{
    auto& editor = open();
    EXPECT_FALSE(editor.isResponseMissing()) << "no file at all shows nothing";

    const auto file = unitImpulse("gone.wav");
    // Loaded through the effect, not the editor, and the result is asserted: without a response in
    // place, deleting the file would prove nothing.
    ASSERT_TRUE(effect.loadImpulseFromFile(file).wasOk());
    const auto picture = writeImage(folders.getRoot().getChildFile("hall.png"), 16, 16);
    editor.getImageBox().setImageFile(picture);
    ASSERT_TRUE(editor.getImageBox().getImage().isValid());
    EXPECT_FALSE(editor.isResponseMissing());

    file.deleteFile();
    // The answer changes as soon as the file is gone, with no refresh in between.
    EXPECT_TRUE(editor.isResponseMissing());
    // The snapshot makes the editor paint. It is taken at scale 1, so the component's coordinates
    // can be used directly as pixel positions below.
    const auto shot = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    EXPECT_FALSE(editor.getImageBox().getImage().isValid());
    // Dark orange is (255, 140, 0) and meets all three limits. They are loose enough to count
    // softened edges of the letters too.
    int orange = 0;
    const auto area = editor.getNotLoadedArea();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = shot.getPixelAt(x, y); p.getRed() > 200 && p.getGreen() > 90 && p.getBlue() < 60)
                ++orange;
    EXPECT_GT(orange, 40) << "the words in dark orange";
}

TEST_F(TessarineUITest, TheFeedbackAlertShowsWithinATickAndAClickClearsIt)
{
    auto& editor = open();
    auto& alert = editor.getFeedbackAlert();
    EXPECT_FALSE(alert.isVisible());
    EXPECT_EQ(alert.getBounds(), editor.getLocalBounds());

    effect.raiseFeedbackDetected();
    // The alert is raised on the processor and noticed on a timer. Two ticks allow for a flag that
    // is set just after one has passed.
    EXPECT_TRUE(pumpMessagesUntil([&alert] { return alert.isVisible(); }, 2 * TessarineUI::FeedbackAlert::tickMs));
    alert.mouseDown(ToolkitEvents::at(alert, { 100, 100 }));
    EXPECT_FALSE(alert.isVisible());
    // The click must also reset the processor's flag, not merely hide the overlay.
    EXPECT_FALSE(effect.isFeedbackDetected());
}

TEST_F(TessarineUITest, AUnitImpulseLoadedFromDiskGivesAnEighthOfTheInput)
{
    auto& editor = open();
    editor.loadImpulseFile(unitImpulse("unit.wav"));
    ASSERT_EQ(effect.getEngine().getCurrentFile().getFileName(), "unit.wav");
    // Mix at 100 with push and output at 0 leaves the convolution's own gain as the thing being
    // measured.
    effect.getMidiParam(T::mixIndex)->setParamValue(100.0f);
    effect.getMidiParam(T::pushIndex)->setParamValue(0.0f);
    effect.getMidiParam(T::outIndex)->setParamValue(0.0f);

    EffectHarness harness(effect);
    harness.prepare(48000.0, 512);
    std::vector<float> in, out;
    harness.processBlocks(
        94,
        [&](juce::AudioBuffer<float>& b, int i) {
            // The seed changes with the block, otherwise the same 512 samples would repeat and the
            // input would no longer be noise.
            Signals::whiteNoise(b, i + 100, 0.01f); // -40 dBFS
            in.insert(in.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        },
        [&](const juce::AudioBuffer<float>& b, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    // An eighth is 20 * log10(0.125) = -18.06 dB. Comparing the second halves leaves out the first
    // half second, in which delay and gliding parameters would distort the ratio.
    EXPECT_NEAR(20.0 * std::log10(rms(out, out.size() / 2) / rms(in, in.size() / 2)), -18.06, 0.5);
}
