// The main processor's editor in a desktop window, with sampler 0 holding a 1 kHz clip named by a restored
// state: pad 1 shows the clip and plays it, the details row follows the press to the sampler's chain, whose
// transport panel shows the clip's level and stops it. Then the editor repaints five playing samplers while
// a second thread runs the blocks.
#include "framework/util/SanitizerBuild.h"
#include "sampler/player/SamplePlayer.h"
#include "support/MessagePump.h"
#include "support/AllocationCounter.h"
#include "support/FivePlayingSamplers.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "support/ReviewImages.h"
#include "support/SineWavFile.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/sampler/PadsContainer.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/sampler/SamplerPad.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"
#include "ui/turntable/VantorelEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <functional>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// The processor's own fresh state with sampler 0's file named in it, and nothing else changed.
juce::MemoryBlock stateNamingPlayerPath(juce::AudioProcessor& processor, const juce::File& clip)
{
    juce::MemoryBlock own;
    processor.getStateInformation(own);
    auto tree = juce::ValueTree::readFromData(own.getData(), own.getSize());
    std::function<juce::ValueTree(const juce::ValueTree&, const juce::Identifier&)> find =
        [&find](const juce::ValueTree& node, const juce::Identifier& type) {
            if (node.hasType(type))
                return node;
            for (const auto& child : node)
                if (auto found = find(child, type); found.isValid())
                    return found;
            return juce::ValueTree();
        };
    auto player = find(find(tree, "Sampler0"), "samplePlayer");
    EXPECT_TRUE(player.isValid()) << "no sampler 0 in the state";
    player.setProperty("path", clip.getFullPathName(), nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// The share of the strip's pixels (inside the frame) that differ clearly from the same place of another pad.
double differingShare(const juce::Image& a, const juce::Image& b, int top, int bottom)
{
    int differing = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 4; x < a.getWidth() - 4; ++x, ++all)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            differing += std::abs(p.getBrightness() - q.getBrightness()) > 0.1f ? 1 : 0;
        }
    return all > 0 ? (double) differing / all : 0.0;
}

// An editor window of the processor on the desktop, ready to refresh.
struct EditorWindow
{
    explicit EditorWindow(VantorelProcessor& processor) : editor(processor.createEditor())
    {
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        screen = dynamic_cast<VantorelEditor*>(dynamic_cast<AP_Editor&>(*editor).layout.getContent());
    }
    ~EditorWindow()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    VantorelEditor* screen = nullptr;
};
} // namespace

TEST(MainScreenEndToEnd, Sampler0FromARestoredStatePlaysFromItsPadAndItsTransportShowsAndStopsIt)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    TemporaryMakerFolders folders;
    std::unique_ptr<juce::AudioProcessor> made(createPluginFilter());
    auto* processor = dynamic_cast<VantorelProcessor*>(made.get());
    ASSERT_NE(processor, nullptr);
    ProcessorFixture fixture(*processor);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    fixture.getPlayHead().bpm = 120.0;
    ASSERT_TRUE(waitForStateLoad(*processor));
    auto& player = *processor->getSampler(0);

    const auto clip = writeSineWav(folders.getRoot().getChildFile("tone-1k.wav"), rate, 10.0, 1000.0, 0.25f);
    const auto state = stateNamingPlayerPath(*processor, clip);
    processor->setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_TRUE(waitForStateLoad(*processor, 10000));
    ASSERT_TRUE(pumpMessagesUntil([&] { return player.hasSamples() && ! player.getClip().isLoading(); }, 10000))
        << "the restored state's clip never loaded";
    // The deck the players follow runs at normal speed: in automation mode it takes the host's "Scratch".
    processor->setToUseAutomation(true);
    processor->getMidiParam(1)->setParamValue(1.0f);
    player.setPlayMode(SamplePlayer::OneShot);

    EditorWindow window(*processor);
    ASSERT_NE(window.screen, nullptr);
    auto& screen = *window.screen;
    ASSERT_TRUE(pumpMessagesUntil([&] { return RefreshReadiness::isReady(screen, true); }, 10000));
    auto* pads = dynamic_cast<PadsContainer*>(screen.getDeckView().getDeckViews().getView(0));
    ASSERT_NE(pads, nullptr);
    auto& pad = *pads->getPad(0);
    ASSERT_EQ(pad.getSampler(), &player);

    // The pad's lower strip holds the clip's waveform, where the empty pad beside it shows none.
    const int h = pad.getHeight();
    EXPECT_GT(differingShare(paintOf(pad), paintOf(*pads->getPad(1)), h / 2, 3 * h / 4), 0.05);

    std::vector<float> out;
    auto play = [&](int blocks) {
        fixture.processBlocks(blocks, {}, [&](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    };
    play(20); // the deck comes up to speed
    out.clear();

    // A real press in the launch area, through the window.
    juce::Point<int> launch { 8, 8 };
    ASSERT_TRUE(pad.isInLaunchArea(launch.toFloat()));
    ASSERT_TRUE(PeerMouse::press(pad, launch));
    play(3);
    ASSERT_TRUE(PeerMouse::release(pad, launch));
    EXPECT_NEAR(Meters::peakDb(out, 0), -12.0, 0.3);
    EXPECT_NEAR(Meters::dominantFrequency(out, rate).first, 1000.0, 10.0);
    out.clear();
    play(4);
    EXPECT_TRUE(player.isPlaying()) << "a shot plays on after the release";
    EXPECT_NEAR(Meters::peakDb(out, 0), -12.0, 0.3);

    // The press focused the sampler; the details row follows at its next tick.
    EXPECT_TRUE(player.isFocused());
    auto& details = screen.getDetailsRow();
    details.timerCallback();
    EXPECT_EQ(details.getRow().getEffectsHost(), player.getEffectsHost());

    ControlsContainer* controls = nullptr;
    for (auto* c : details.getRow().getChildren())
        if (auto* found = dynamic_cast<ControlsContainer*>(c))
            controls = found;
    ASSERT_NE(controls, nullptr) << "no controls container in the sampler's row";
    juce::TextButton* transportButton = nullptr;
    for (int i = 0; i < controls->getNumSelectorButtons(); ++i)
        if (controls->getSelectorButton(i)->getButtonText() == "Transport")
            transportButton = controls->getSelectorButton(i);
    ASSERT_NE(transportButton, nullptr);
    ASSERT_TRUE(PeerMouse::click(*transportButton, transportButton->getLocalBounds().getCentre()));
    PeerMouse::pump(50);
    auto* transport = dynamic_cast<SamplePlayerUI*>(controls->getShownControl());
    ASSERT_NE(transport, nullptr) << "the transport panel is not shown";

    // The outline stands at the clip's level: RMS 0.177, (20 log10 0.177 + 48) / 51 = 0.646 of the half
    // height, inside the view's 4 px margin (and above the navigator when it shows).
    auto& view = transport->getWaveform();
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! view.getPath().isEmpty(); }, 3000));
    const auto fh = (float) view.getHeight();
    const bool navigator = view.getNavigator() != nullptr && view.getNavigator()->isVisible();
    const float navigatorHeight = navigator ? (float) view.getNavigator()->getHeight() : 0.0f;
    const float sy = navigator ? ((fh - 8.0f) - navigatorHeight / 2.0f) / fh : (fh - 8.0f) / fh;
    const float ty = navigator ? 4.0f - navigatorHeight / 4.0f : 4.0f;
    EXPECT_NEAR(view.getPath().getBounds().getY(), (fh / 2.0f - 0.646f * fh / 2.0f) * sy + ty, 1.5f);

    // The stop button ends the shot within 50 ms.
    auto& stop = transport->getStopButton();
    ASSERT_TRUE(PeerMouse::press(stop, stop.getLocalBounds().getCentre()));
    play((int) (0.05 * rate) / blockSize + 1);
    ASSERT_TRUE(PeerMouse::release(stop, stop.getLocalBounds().getCentre()));
    out.clear();
    play(1);
    EXPECT_LT(Meters::peakDb(out, 0), -100.0);
}

TEST(MainScreenThreads, TheOpenEditorRepaintsFivePlayingSamplersWhileBlocksRunOnAnotherThread)
{
    TemporaryMakerFolders folders;
    const bool onDesktop = PeerMouse::hasDisplay();
    std::optional<RefreshReadiness::ScopedForce> forced;
    if (! onDesktop)
        forced.emplace();

    VantorelProcessor processor;
    ScriptedPlayHead head;
    head.bpm = 120.0;
    ASSERT_TRUE(FivePlayingSamplers::start(processor, head, rate, blockSize));
    processor.getSampler(0)->focus();

    EditorWindow window(processor);
    ASSERT_NE(window.screen, nullptr);
    if (! onDesktop)
        window.editor->removeFromDesktop();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<size_t> allocations { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            AllocationCounter::start();
            processor.processBlock(buffer, midi);
            allocations += AllocationCounter::stop();
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    juce::Image image(juce::Image::ARGB, window.editor->getWidth(), window.editor->getHeight(), true);
    // At least 2 s, and until both sides have done enough rounds. Under ThreadSanitizer every pixel the
    // screen fills is instrumented: a round, one repaint of the whole window, has taken 10 s alone and
    // minutes among fifteen such tests. There one whole repaint while blocks run is enough.
    const int rounds = SanitizerBuild::thread ? 1 : 6;
    const juce::uint32 boundMs = SanitizerBuild::thread ? 600000 : 240000;
    const auto start = juce::Time::getMillisecondCounter();
    const auto enough = [&](int paintsSoFar) {
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        return elapsed > boundMs || (elapsed > 2000 && paintsSoFar >= rounds && blocks.load() > 50);
    };
    int paints = 0;
    while (! enough(paints))
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (! onDesktop)
        {
            juce::Graphics g(image);
            window.editor->paintEntireComponent(g, false);
        }
        ++paints;
    }
    running = false;
    audio.join();

    EXPECT_GT(blocks.load(), 50);
    EXPECT_GE(paints, rounds);
    EXPECT_EQ(allocations.load(), 0u);
    for (int i = 0; i < FivePlayingSamplers::count; ++i)
        EXPECT_TRUE(processor.getSampler(i)->isPlaying()) << i;

    // For review: the whole editor with five loaded samplers playing.
    ReviewImages::write(paintOf(*window.editor), "MainScreen_FivePlayingSamplers");
    window.editor.reset();
    FivePlayingSamplers::finish(processor);
}

TEST(MainScreenReview, TheWholeFrameWithFiveLoadedSamplersTwoOfThemPlaying)
{
    TemporaryMakerFolders folders;
    const RefreshReadiness::ScopedForce ready;
    VantorelProcessor processor;
    ScriptedPlayHead head;
    ASSERT_TRUE(FivePlayingSamplers::start(processor, head, rate, blockSize));
    for (int i = 2; i < FivePlayingSamplers::count; ++i)
        processor.getSampler(i)->stop(0);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    EXPECT_TRUE(processor.getSampler(1)->isPlaying());
    EXPECT_FALSE(processor.getSampler(4)->isPlaying());

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& frame = dynamic_cast<AP_Editor&>(*editor).layout;
    ASSERT_EQ(frame.getWidth(), 1108);
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ReviewImages::write(paintOf(frame), "MainScreen_Frame_TwoOfFivePlaying");
    editor.reset();
    FivePlayingSamplers::finish(processor);
}
