// The "Cues" panel of a sampler's chain as a person opens it: a real window, real clicks.
#include "ui/sampler/WaveformTestKit.h"

#include "framework/fx/EffectsHost.h"
#include "support/MessagePump.h"
#include "support/PeerMouse.h"
#include "support/XScreenDriver.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/sampler/CueControlUI.h"

#include <set>

namespace
{
// The container alone in a window at a known place on the shared server.
struct ContainerWindow
{
    explicit ContainerWindow(ControlsContainer& container)
    {
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        window.setContentNonOwned(&holder, false);
        holder.addAndMakeVisible(container);
        holder.setSize(900, 220);
        container.setTopLeftPosition(10, 10);
        window.setSize(900, 220);
        window.setTopLeftPosition(60, 60);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
    }
    ~ContainerWindow()
    {
        holder.removeAllChildren();
        window.clearContentComponent();
    }

    juce::DocumentWindow window { "Cues", juce::Colours::black, 0, false };
    juce::Component holder;
};

juce::Point<int> centreOnScreen(const juce::Component& c) { return c.getScreenBounds().getCentre(); }

// The number of distinct colours in an area of the screen: a drawn waveform has many, an empty view one.
int coloursIn(const juce::Image& image)
{
    std::set<juce::uint32> seen;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            seen.insert(image.getPixelAt(x, y).getARGB());
    return (int) seen.size();
}
} // namespace

TEST_F(WaveformTest, TheCuesPanelOpensAtItsWidthWithTheClipsWaveformAndItsCloseButtonGoesBack)
{
    XScreenDriver driver;
    if (! PeerMouse::hasDisplay() || ! driver.isAvailable())
        GTEST_SKIP() << (driver.isAvailable() ? juce::String("no display") : driver.getProblem());
    load(sine(200000, 0.5f, 3.0f));
    player.getCues().setCuePoint(0, 0.25f);

    ASSERT_NE(player.getEffectsHost(), nullptr);
    ControlsContainer container(player.getEffectsHost());
    container.setSize(ControlsContainer::listWidth, 190);
    ContainerWindow shown(container);
    ASSERT_TRUE(pumpMessagesUntil(
        [&] {
            return container.isShowing() && driver.hasTopLevelWindowAt({ 60, 60 });
        },
        10000));

    juce::TextButton* cuesButton = nullptr;
    for (auto* child : container.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == "Cues")
            cuesButton = b;
    ASSERT_NE(cuesButton, nullptr);
    ASSERT_TRUE(driver.click(centreOnScreen(*cuesButton)));

    CueControlUI* panel = nullptr;
    ASSERT_TRUE(pumpMessagesUntil(
        [&] {
            for (auto* child : container.getChildren())
                if (auto* p = dynamic_cast<CueControlUI*>(child))
                    panel = p;
            return panel != nullptr;
        },
        10000));
    EXPECT_GE(container.getWidth(), CueControlUI::defaultWidth) << "not a sliver";
    EXPECT_GE(panel->getWaveform().getWidth(), 200);
    EXPECT_EQ(panel->getWaveform().getSampler(), &player);
    EXPECT_EQ(panel->getCueButton(0)->getMidiParam(), player.getMidiParam(SamplePlayer::firstCueParam));

    // The waveform of the clip shows on the screen, not an empty view.
    const auto area = panel->getWaveform().getScreenBounds().reduced(4);
    ASSERT_TRUE(pumpMessagesUntil([&] { return coloursIn(driver.grab(area)) > 8; }, 10000))
        << "the cue view shows no waveform";

    // The close button in the corner takes the container back to its list.
    ASSERT_TRUE(driver.click(centreOnScreen(container.getLoadButton())));
    EXPECT_TRUE(pumpMessagesUntil([&] { return container.getName() == "Control"; }, 10000)) << container.getName();
}
