// The slider on the plug-in's own processor, created in this process as the entry point creates it.
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/ToolkitEvents.h"

// Returns a raw pointer that the caller owns, which is why both tests put it straight into a
// unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using ToolkitEvents::at;

namespace
{
// Finds the first MidiParam with this display name and skips parameters of other types. Returns
// null when there is none, so callers assert before using it; the processor keeps ownership.
MidiParam* parameterNamed(juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (auto* m = dynamic_cast<MidiParam*>(p); m != nullptr && m->getDisplayName() == name)
            return m;
    return nullptr;
}

// Counts the host's notifications for one parameter index and ignores the rest. Until watched is
// set it is -1, which matches no parameter.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (index == watched)
            ++changes;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        // The comparison adds 1 for the watched index and 0 otherwise.
        begins += index == watched;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ends += index == watched;
    }

    int watched = -1, changes = 0, begins = 0, ends = 0;
};
} // namespace

TEST(QV_SliderOnTheProcessor, ADragIsOneHostGestureAndFocusLossEndsAnOpenOne)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* crossfade = parameterNamed(*processor, "Crossfade");
    ASSERT_NE(crossfade, nullptr);

    GestureLog log;
    log.watched = crossfade->getParameterIndex();
    processor->addListener(&log);

    QV_Slider bar(crossfade);
    bar.setSize(200, 20);
    const juce::Point<float> start(20, 10);
    bar.mouseDown(at(bar, start));
    for (float x : { 60.0f, 100.0f, 150.0f })
        bar.mouseDrag(at(bar, { x, 10 }, juce::ModifierKeys::leftButtonModifier, start));
    bar.mouseUp(at(bar, { 150, 10 }, juce::ModifierKeys::leftButtonModifier, start));

    EXPECT_EQ(log.begins, 1);
    EXPECT_EQ(log.ends, 1);
    // One change comes from the press, which already moves the bar, and three from the drags. The
    // release at the last drag position adds none, and 150 of 200 px leaves 0.75.
    EXPECT_EQ(log.changes, 4);
    EXPECT_NEAR(crossfade->getValue(), 0.75f, 1e-6);

    bar.mouseDown(at(bar, { 40, 10 }));
    // No mouseUp follows this press, so the loss of focus has to close the gesture and keep begins
    // and ends equal.
    bar.focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(log.begins, 2);
    EXPECT_EQ(log.ends, 2);
    processor->removeListener(&log);
}

// Under Xvfb: a bar on a desktop window follows a host-side change, which sends no change message.
TEST(QV_SliderOnTheProcessor, AShownBarFollowsTheHostsValue)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* crossfade = parameterNamed(*processor, "Crossfade");
    ASSERT_NE(crossfade, nullptr);

    // Records the value of every paint the window asks for.
    struct WatchedBar : QV_Slider
    {
        using QV_Slider::QV_Slider;
        void paint(juce::Graphics& g) override
        {
            QV_Slider::paint(g);
            painted = getMidiParam()->getValue();
        }
        // Lies outside the 0 to 1 range, so a bar that was never painted cannot pass for one that
        // was.
        float painted = -1.0f;
    } bar(crossfade);
    bar.setSize(200, 20);
    bar.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    bar.setVisible(true);
    ProcessorFixture::pumpMessages(300);
    EXPECT_FLOAT_EQ(bar.painted, 0.5f);

    // Nothing here asks for a repaint: the bar has to notice the new value by itself while
    // messages are pumped.
    crossfade->setValue(0.8f);
    ProcessorFixture::pumpMessages(200);
    EXPECT_FLOAT_EQ(bar.painted, 0.8f);

    const auto shot = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
    // At 0.8 the right end is still unfilled, so this pixel gives the background. The scan then
    // runs left to the first differing pixel, expected near 0.8 * 200 = 160; filledTo staying 0
    // means none has been found yet.
    const auto background = shot.getPixelAt(198, 10);
    int filledTo = 0;
    for (int x = 197; x > 0 && filledTo == 0; --x)
        if (shot.getPixelAt(x, 10) != background)
            filledTo = x;
    EXPECT_NEAR(filledTo, 160, 3);
    bar.removeFromDesktop();
}
