// A track in the main processor's first sample player, shown by its transport panel in a desktop window:
// a click on the waveform plays from there on "Out", and a cue moved by its handle survives the processor's
// state restored into the built VST3 bundle.
#include "sampler/player/SamplePlayer.h"
#include "support/MessagePump.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/SineWavFile.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "turntable/VantorelProcessor.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

int countPoints(const juce::Path& path)
{
    int n = 0;
    for (juce::Path::Iterator i(path); i.next();)
        ++n;
    return n;
}

// The frequency of a tone from its upward zero crossings after the sample given.
double crossingRate(const std::vector<float>& y, size_t from)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            first = crossings == 0 ? i : first;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (double) (last - first) : 0.0;
}
} // namespace

TEST(SamplerWaveformEndToEnd, AClickOnATrackPlaysFromThereAndAMovedCueSurvivesTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    ProcessorFixture fixture(processor);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_TRUE(waitForStateLoad(processor));
    auto& player = *processor.getSampler(0);
    ASSERT_TRUE(waitForStateLoad(player));
    // The deck the players follow runs at normal speed: in automation mode it takes the host's "Scratch".
    processor.setToUseAutomation(true);
    processor.getMidiParam(1)->setParamValue(1.0f);

    const auto file = writeSineWav(folders.getRoot().getChildFile("track90.wav"), rate, 90.0);
    player.loadAudio(file);
    ASSERT_TRUE(pumpMessagesUntil([&] { return player.hasSamples() && ! player.getClip().isLoading(); }, 10000));
    ASSERT_TRUE(player.isTrack());

    std::unique_ptr<juce::Component> panel(player.createNativeUI());
    auto* transport = dynamic_cast<SamplePlayerUI*>(panel.get());
    ASSERT_NE(transport, nullptr);
    panel->setBounds(100, 100, 600, 200);
    panel->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    panel->setVisible(true);
    auto& view = transport->getWaveform();
    ASSERT_TRUE(pumpMessagesUntil([&] { return RefreshReadiness::isReady(view, true); }, 10000));
    view.refreshUI();
    pumpMessagesUntil([&] { return countPoints(view.getPath()) > 500; }, 2000);

    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 110));
    EXPECT_TRUE(view.getNavigator()->isVisible());
    EXPECT_GT(countPoints(view.getPath()), 500);

    // The deck comes up to speed from the start of the clip first; then the click moves the play position.
    player.play(0, 1.0f, false);
    fixture.processBlocks(20);
    const auto click = juce::Point<float>((float) view.getWidth() / 2.0f, 40.0f);
    view.mouseDown(ToolkitEvents::at(view, click));
    view.mouseUp(ToolkitEvents::at(view, click));
    std::vector<float> out;
    auto play = [&](int blocks) {
        fixture.processBlocks(blocks, {}, [&](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    };
    play(1);
    const double seconds = (double) (player.getPlayPosition() / player.clipLength()) * 90.0;
    EXPECT_NEAR(seconds, 45.0, blockSize / rate);
    play(2);
    EXPECT_NEAR(crossingRate(out, blockSize), 1000.0, 50.0);
    EXPECT_NEAR(Meters::peakDb(out, 0), -12.0, 0.3);

    // Cue 2's handle dragged to 0.3 of the view.
    player.getCues().setCuePoint(2, 0.5f);
    view.resized();
    auto* handle = view.getIndicator(2);
    ASSERT_TRUE(handle->isVisible());
    const auto target = view.localPointToGlobal(juce::Point<float>(0.3f * (float) view.getWidth(), 50.0f));
    handle->mouseDrag(ToolkitEvents::at(*handle, handle->getLocalPoint(nullptr, target)));
    EXPECT_NEAR(player.getCues().getCuePoint(2), 0.3f, 0.002f);
    panel.reset();

    juce::String error;
    auto bundle = Vst3Host::createInstance(rate, blockSize, error);
    ASSERT_NE(bundle, nullptr) << error;
    const auto state = Vst3State::asHostState(processor, *bundle);
    bundle->setStateInformation(state.getData(), (int) state.getSize());
    ProcessorFixture hosted(*bundle);
    ASSERT_TRUE(hosted.prepare(rate, blockSize));
    double restored = -1.0;
    pumpMessagesUntil(
        [&] {
            hosted.processBlocks(1);
            const auto v = Vst3State::findProperty(Vst3State::findNode(Vst3State::treeOf(*bundle), "Sampler0"),
                                                   "playPoint2");
            restored = v.isVoid() ? -1.0 : (double) v;
            return std::abs(restored - 0.3) < 0.002;
        },
        10000);
    EXPECT_NEAR(restored, 0.3, 0.002);
}
