// The editor at rest costs nothing: the stand-alone program's window and the bundle's editor in a host
// window, each with a clip in sampler 0 and nothing playing, stop drawing once they have settled, as the X
// server sees it (its DAMAGE extension reports every rectangle any client draws). And with the deck
// playing, only the views that move ask the vertical blank for frames.
#include "sampler/player/SamplePlayer.h"
#include "support/BuiltBinaries.h"
#include "support/FivePlayingSamplers.h"
#include "support/HostWindow.h"
#include "support/PeerMouse.h"
#include "support/ScriptedPlayHead.h"
#include "support/TemporaryMakerFolders.h"
#include "support/UiReportFile.h"
#include "support/Vst3DeckRun.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "support/XDamageCounter.h"
#include "support/XScreenDriver.h"
#include "turntable/VantorelProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/sampler/SamplerPad.h"
#include "ui/sampler/WaveformViewer.h"
#include "ui/toolkit/SyncRepaintComponent.h"
#include "ui/toolkit/UiReport.h"
#include "ui/turntable/FreqBarDisplay.h"
#include "ui/turntable/TT_DiscUI.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"
#include "ui/turntable/VantorelEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace
{
constexpr int quietMs = 2000;
constexpr int settleBoundMs = 30000;

bool underCI() { return juce::SystemStats::getEnvironmentVariable("CI", {}) == "true"; }

double now() { return juce::Time::getMillisecondCounterHiRes(); }

// Waits for a stretch of quietMs in which nothing is drawn in the area, for at most boundMs. Returns
// whether one came, and what was drawn in the last stretch when none did.
struct Quiet
{
    bool reached = false;
    int lastStretchReports = 0;
    juce::Rectangle<int> lastStretchBounds;
};

Quiet waitForQuiet(XDamageCounter& damage, juce::Rectangle<int> area, int boundMs)
{
    damage.reset();
    const auto start = now();
    auto lastDrawn = start, recentStart = start;
    XDamageCounter::Count recent; // what was drawn in the last stretch of quietMs
    while (now() - start < boundMs)
    {
        PeerMouse::pump(50);
        const auto drawn = damage.countIn(area);
        const auto t = now();
        if (drawn.reports == 0)
        {
            if (t - lastDrawn >= quietMs)
                return { true, 0, {} };
            continue;
        }
        lastDrawn = t;
        if (t - recentStart > quietMs)
        {
            recent = {};
            recentStart = t;
        }
        recent.reports += drawn.reports;
        recent.bounds = recent.bounds.isEmpty() ? drawn.bounds : recent.bounds.getUnion(drawn.bounds);
    }
    return { false, recent.reports, recent.bounds };
}

// The share of pixels of the lower middle strip of two pads that differ clearly: a loaded pad draws its
// clip's waveform there, an empty one nothing.
double differingShare(const juce::Image& a, const juce::Image& b)
{
    const int w = juce::jmin(a.getWidth(), b.getWidth()), h = juce::jmin(a.getHeight(), b.getHeight());
    int differing = 0, all = 0;
    for (int y = h / 2; y < 3 * h / 4; ++y)
        for (int x = 4; x < w - 4; ++x, ++all)
            differing += std::abs(a.getPixelAt(x, y).getBrightness() - b.getPixelAt(x, y).getBrightness()) > 0.1f;
    return all > 0 ? (double) differing / all : 0.0;
}

// Pad 1 shows the clip where pad 2 shows none: the state's clip is in.
void expectClipShown(const XScreenDriver& driver, const UiReportFile& report)
{
    juce::Array<juce::Rectangle<int>> pads;
    for (const auto& line : report.lines)
        if (line.className == "SamplerPad" && line.showing)
            pads.add(line.screenBounds());
    ASSERT_GE(pads.size(), 2);
    std::sort(pads.begin(), pads.end(), [](auto& p, auto& q) { return p.getX() < q.getX(); });
    EXPECT_GT(differingShare(driver.grab(pads[0]), driver.grab(pads[1])), 0.05) << "pad 1 shows no clip";
}

#define REQUIRE_X_SERVER(driver, damage)                                                                               \
    if (! (driver).isAvailable() || ! (damage).isAvailable())                                                          \
    {                                                                                                                  \
        const auto why = (driver).isAvailable() ? (damage).getProblem() : (driver).getProblem();                       \
        if (underCI())                                                                                                 \
            FAIL() << why;                                                                                             \
        GTEST_SKIP() << why;                                                                                           \
    }
} // namespace

TEST(IdleEditor, TheProgramsWindowWithAClipLoadedStopsDrawingOnceSettled)
{
    XScreenDriver driver;
    XDamageCounter damage;
    REQUIRE_X_SERVER(driver, damage)

    // The program keeps its plug-in state in its settings, which it reads at start: sampler 0 names a clip.
    Vst3DeckRun::TemporaryHome home;
    const auto clip = Vst3DeckRun::writeQuadratureClip(home.getRoot(), 44100.0, 220.0, 8.0);
    ASSERT_TRUE(clip.existsAsFile());
    juce::String error;
    // The program keeps the plug-in's own bytes: the bundle's host state without JUCE's VST3 wrappings.
    const auto component = Vst3State::componentOf(Vst3DeckRun::stateWithPlayerClip(clip, error));
    ASSERT_GT(component.getSize(), Vst3State::wrapperSectionSize) << error;
    const juce::MemoryBlock state(component.getData(), component.getSize() - Vst3State::wrapperSectionSize);
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantorel";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    {
        juce::PropertiesFile settings(options);
        settings.setValue("filterState", state.toBase64Encoding());
        ASSERT_TRUE(settings.save());
    }

    const auto reports = home.getRoot().getChildFile("reports");
    ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess program;
    const bool started = program.start(juce::StringArray { BuiltBinaries::vantorelStandalone }, 0);
    ::unsetenv(UiReport::folderVariable);
    ASSERT_TRUE(started);

    const auto file = reports.getChildFile("main-screen.txt");
    const bool reported = UiReportFile::waitFor(file, 1, 30000);
    const auto report = UiReportFile::read(file);
    if (! reported || report.lines.isEmpty())
    {
        program.kill();
        FAIL() << "the program wrote no report of its main screen";
    }
    const auto window = report.lines[0].screenBounds();
    const auto quiet = waitForQuiet(damage, window, settleBoundMs);
    expectClipShown(driver, UiReportFile::read(file));
    program.kill();

    EXPECT_TRUE(quiet.reached) << "still drawing after " << settleBoundMs << " ms: " << quiet.lastStretchReports
                               << " rectangles in 2 s within " << quiet.lastStretchBounds.toString();
}

TEST(IdleEditor, TheBundlesEditorWithAClipLoadedStopsDrawingOnceSettled)
{
    XScreenDriver driver;
    XDamageCounter damage;
    REQUIRE_X_SERVER(driver, damage)
    if (juce::Desktop::getInstance().getGlobalScaleFactor() != 1.0f)
        GTEST_SKIP() << "needs a display at scale 1";

    Vst3DeckRun::TemporaryHome home;
    const auto clip = Vst3DeckRun::writeQuadratureClip(home.getRoot(), 44100.0, 220.0, 8.0);
    ASSERT_TRUE(clip.existsAsFile());
    const auto reports = home.getRoot().getChildFile("reports");
    ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);

    juce::String error;
    const auto state = Vst3DeckRun::stateWithPlayerClip(clip, error);
    ASSERT_GT(state.getSize(), 0u) << error;
    auto instance = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    instance->setStateInformation(state.getData(), (int) state.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    auto window = HostWindow::open(*editor, driver, 5000);
    ASSERT_NE(window, nullptr);

    const auto file = reports.getChildFile("AP_Editor.txt");
    ASSERT_TRUE(UiReportFile::waitFor(file, 1, 30000)) << "the bundle's editor wrote no report";
    const auto quiet = waitForQuiet(damage, window->getScreenBounds(), settleBoundMs);
    expectClipShown(driver, UiReportFile::read(file));

    window->clearContentComponent();
    editor.reset();
    window.reset();
    instance.reset();
    PeerMouse::pump(50);
    ::unsetenv(UiReport::folderVariable);

    EXPECT_TRUE(quiet.reached) << "still drawing after " << settleBoundMs << " ms: " << quiet.lastStretchReports
                               << " rectangles in 2 s within " << quiet.lastStretchBounds.toString();
}

// In this process, so that the views can be asked: sampler 0 plays through the deck while the others
// hold clips and stand still. Over 2 s the deck view and the playing pad ask for frames; the still pads,
// and every other view whose data does not move, ask for none.
TEST(IdleEditor, APlayingDeckRepaintsOnlyTheViewsThatMove)
{
    if (! PeerMouse::hasDisplay())
    {
        if (underCI())
            FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }
    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    ScriptedPlayHead head;
    head.bpm = 120.0;
    ASSERT_TRUE(FivePlayingSamplers::start(processor, head, 44100.0, 512));
    for (int i = 1; i < FivePlayingSamplers::count; ++i)
        processor.getSampler(i)->stop(0);

    std::atomic<bool> running { true };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // about the block's own length
        }
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);

    std::vector<SyncRepaintComponent*> views;
    std::function<void(juce::Component&)> collect = [&](juce::Component& c) {
        if (auto* view = dynamic_cast<SyncRepaintComponent*>(&c))
            views.push_back(view);
        for (auto* child : c.getChildren())
            collect(*child);
    };
    collect(*editor);
    ASSERT_FALSE(views.empty());

    // Once the stopped players' last frames have gone out (their pads stand still), count what each view asks
    // for until the deck view and the playing pad have drawn enough frames to show that they move.
    auto padOf = [&](int index) -> SamplerPad* {
        for (auto* v : views)
            if (auto* pad = dynamic_cast<SamplerPad*>(v);
                pad != nullptr && pad->getSampler() != nullptr && pad->getSampler()->getIndex() == index)
                return pad;
        return nullptr;
    };
    const auto settleStart = now();
    while (now() - settleStart < 30000.0)
    {
        bool stoppedStill = true;
        for (int i = 1; i < FivePlayingSamplers::count; ++i)
            if (auto* pad = padOf(i))
                stoppedStill = stoppedStill && pad->isStill();
        if (stoppedStill)
            break;
        PeerMouse::pump(50);
    }
    std::map<SyncRepaintComponent*, int> before;
    for (auto* v : views)
        before[v] = v->getFrameRequests();
    auto* screen = dynamic_cast<VantorelEditor*>(dynamic_cast<AP_Editor&>(*editor).layout.getContent());
    ASSERT_NE(screen, nullptr);
    auto* deckView = &screen->getDeckView();
    ASSERT_NE(deckView, nullptr);
    auto* playingPad = padOf(0);
    ASSERT_NE(playingPad, nullptr);
    const auto countStart = now();
    while (now() - countStart < 60000.0
           && (deckView->getFrameRequests() - before[deckView] < 10
               || playingPad->getFrameRequests() - before[playingPad] < 10 || now() - countStart < quietMs))
        PeerMouse::pump(20);
    running = false;
    audio.join();

    auto requested = [&](SyncRepaintComponent* v) { return v->getFrameRequests() - before[v]; };
    int deckFrames = 0;
    std::map<int, int> padFrames;
    juce::StringArray stillButDrawing;
    for (auto* v : views)
    {
        if (dynamic_cast<TT_LinearWaveDisplay*>(v) != nullptr)
            deckFrames += requested(v);
        else if (auto* pad = dynamic_cast<SamplerPad*>(v))
            padFrames[pad->getSampler() != nullptr ? pad->getSampler()->getIndex() : -1] += requested(v);
        // What follows the sound: the level meters, the platter, the deck's speed bar and the playing clip's
        // waveform.
        else if (dynamic_cast<AudioLevelIndicator*>(v) == nullptr && dynamic_cast<TT_DiscUI*>(v) == nullptr
                 && dynamic_cast<FreqBarDisplay*>(v) == nullptr && dynamic_cast<WaveformViewer*>(v) == nullptr
                 && requested(v) > 0)
            stillButDrawing.add(juce::String(typeid(*v).name()) + " " + v->getName() + ": "
                                + juce::String(requested(v)));
    }
    EXPECT_GE(deckFrames, 10) << "the deck view follows the playing deck";
    EXPECT_GE(padFrames[0], 10) << "the playing pad scrolls";
    for (int i = 1; i < FivePlayingSamplers::count; ++i)
        EXPECT_EQ(padFrames[i], 0) << "pad " << i << " stands still";
    EXPECT_TRUE(stillButDrawing.isEmpty()) << stillButDrawing.joinIntoString(", ");

    editor->removeFromDesktop();
    editor.reset();
    FivePlayingSamplers::finish(processor);
}
