#include <gtest/gtest.h>

#include "framework/shared/SettingsFile.h"
#include "framework/state/PresetFiles.h"
#include "framework/util/Folders.h"
#include "support/BuiltBinaries.h"
#include "modulation/sources/AutoMod.h"
#include "support/HostWindow.h"
#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "support/UiReportFile.h"
#include "support/Vst3DeckRun.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "support/XScreenDriver.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/UiReport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace
{
bool pumpUntil(const std::function<bool()>& done, int maxMs)
{
    for (int waited = 0;; waited += 20)
    {
        if (done())
            return true;
        if (waited >= maxMs)
            return false;
        PeerMouse::pump(20);
    }
}

// The frame's background as the main processor's editor builds it: seagreen at brightness 0.12.
juce::Colour frameBackground()
{
    StyleSheet sheet;
    sheet.buildColors(juce::Colours::seagreen.withBrightness(0.12f));
    return sheet.findColour(StyleSheet::backgroundColorId);
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The share of the pixels of an area of the screen image that show the colour (within a small tolerance,
// for the frame's grain).
double shareOf(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    area = area.getIntersection(image.getBounds());
    int matching = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            matching += near(image.getPixelAt(x, y), colour, 10) ? 1 : 0;
    return area.isEmpty() ? 0.0 : (double) matching / (double) (area.getWidth() * area.getHeight());
}

// The main screen in a report of the editor around it: the deck, the details row, the pads, the crossfader
// and the mode controls of the toolbar row, "DAW" only inside a host.
void expectMainScreen(const UiReportFile& report, bool withDaw)
{
    EXPECT_NE(report.find("VantorelEditor", "Container"), nullptr);
    EXPECT_NE(report.find("TT_LinearWaveDisplay"), nullptr);
    EXPECT_NE(report.find("PadDetailsRow"), nullptr);
    EXPECT_NE(report.find("PadsContainer", "Samplers"), nullptr);
    int pads = 0;
    for (const auto& line : report.lines)
        pads += line.className == "SamplerPad" ? 1 : 0;
    EXPECT_EQ(pads, 5);
    EXPECT_NE(report.find("QV_Slider", "Crossfade"), nullptr);
    EXPECT_NE(report.find("CrossfaderCurveGraph"), nullptr);
    EXPECT_NE(report.find("QV_Button", "Sync"), nullptr);
    EXPECT_NE(report.find("juce::Label", "Control"), nullptr);
    EXPECT_NE(report.find("juce::TextButton", "Vinyl"), nullptr);
    EXPECT_NE(report.find("juce::TextButton", "Midi"), nullptr);
    EXPECT_EQ(report.find("juce::TextButton", "DAW") != nullptr, withDaw);
    // The mode controls stand in the toolbar row, which the frame draws above its content.
    const auto* vinyl = report.find("juce::TextButton", "Vinyl");
    const auto* container = report.find("VantorelEditor", "Container");
    if (vinyl != nullptr && container != nullptr)
    {
        EXPECT_EQ(vinyl->depth, container->depth);
    }
}

// The bundle in a host window on the X server, with a fresh home and the UI report switched on.
class Vst3EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay() || juce::Desktop::getInstance().getGlobalScaleFactor() != 1.0f
            || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale != 1.0)
            GTEST_SKIP() << "needs a display at scale 1";
        if (! driver.isAvailable())
            GTEST_SKIP() << driver.getProblem();

        reports = home->getRoot().getChildFile("reports").getNonexistentChildFile("run", {}, false);
        ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);

        juce::String error;
        instance = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
    }

    void TearDown() override
    {
        close();
        instance.reset();
        PeerMouse::pump(50);
        ::unsetenv(UiReport::folderVariable);
    }

    // The bundle finds its folders once for the process: one home serves every test of the suite.
    static void SetUpTestSuite() { home = std::make_unique<Vst3DeckRun::TemporaryHome>(); }
    static void TearDownTestSuite() { home.reset(); }

    bool open()
    {
        editor.reset(instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        window = HostWindow::open(*editor, driver, 5000);
        return window != nullptr;
    }

    void close()
    {
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
        PeerMouse::pump(50);
    }

    juce::File reportFile() const { return reports.getChildFile("AP_Editor.txt"); }

    // The next report of the editor, once the bundle has written it.
    UiReportFile nextReport(int number)
    {
        EXPECT_TRUE(UiReportFile::waitFor(reportFile(), number, 15000)) << "no report " << number;
        return UiReportFile::read(reportFile());
    }

    bool clickOn(const UiReportFile::Line& line) { return driver.click(line.screenBounds().getCentre()); }

    // Presses the type button of the opened bar's blank container and waits for the reports until one
    // shows the editor of that class: its line in report, or null (with a failure when there was no button).
    const UiReportFile::Line* pickModType(UiReportFile& report, const juce::String& type,
                                          const juce::String& editorClass)
    {
        const UiReportFile::Line* button = nullptr;
        for (auto& l : report.lines)
            if (l.className == "BlankModUI::ModTypeSelector" && l.name == type && l.showing)
                button = &l;
        if (button == nullptr)
        {
            ADD_FAILURE() << "no blank container in the opened bar";
            return nullptr;
        }
        const int before = report.number();
        if (! clickOn(*button))
        {
            ADD_FAILURE() << "the click on " << type << " did not go out";
            return nullptr;
        }
        const UiReportFile::Line* editorLine = nullptr;
        for (int n = before + 1; editorLine == nullptr && n < before + 5; ++n)
        {
            report = nextReport(n);
            editorLine = report.find(editorClass);
        }
        return editorLine;
    }

    XScreenDriver driver;
    static inline std::unique_ptr<Vst3DeckRun::TemporaryHome> home;
    juce::File reports;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F(Vst3EditorFixture, TheBundleReportsAnEditorWhoseScreenShowsTheFrameColourInTheToolbarRow)
{
    EXPECT_TRUE(instance->hasEditor());
    ASSERT_TRUE(open());

    const auto report = nextReport(1);
    ASSERT_FALSE(report.lines.isEmpty());
    const auto& top = report.lines.getReference(0);
    EXPECT_EQ(top.className, "AP_Editor");
    EXPECT_EQ(top.bounds.getWidth(), editor->getWidth());
    // Where the bundle says its editor is on screen is where the host put it.
    EXPECT_EQ(top.screen, editor->getScreenPosition());

    // What the X server shows there: the frame's colour between the toolbar's buttons.
    const auto screen = driver.grab(editor->getScreenBounds());
    ASSERT_TRUE(screen.isValid());
    EXPECT_GT(shareOf(screen, { 0, 2, editor->getWidth(), 18 }, frameBackground()), 0.25);
}

TEST_F(Vst3EditorFixture, TheBundlesEditorOpensAt1100x400)
{
    ASSERT_TRUE(open());
    const auto report = nextReport(1);
    ASSERT_FALSE(report.lines.isEmpty());
    EXPECT_EQ(report.lines.getReference(0).bounds.getWidth(), 1100);
    EXPECT_EQ(report.lines.getReference(0).bounds.getHeight(), 400);
    EXPECT_EQ(editor->getWidth(), 1100);
    EXPECT_EQ(editor->getHeight(), 400);
    // The frame around the main screen, scaled by 1100 / 1108: 399 * 1100 / 1108 + 4 is the height above.
    const auto* frame = report.find("AP_Layout");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->bounds, juce::Rectangle<int>(0, 0, 1108, 399));
}

TEST_F(Vst3EditorFixture, TheMainScreensReportListsTheDeckTheDetailsRowAndTheModeControls)
{
    ASSERT_TRUE(open());
    const auto file = reports.getChildFile("main-screen.txt");
    ASSERT_TRUE(UiReportFile::waitFor(file, 1, 15000)) << "no main-screen report";
    const auto report = UiReportFile::read(file);
    EXPECT_TRUE(report.malformed.isEmpty());
    expectMainScreen(report, true);
    EXPECT_TRUE(reports.getChildFile("main-screen.png").existsAsFile());
}

TEST_F(Vst3EditorFixture, RealPointerEventsAtReportedPositionsReachTheBundlesEditor)
{
    ASSERT_TRUE(open());
    auto report = nextReport(1);
    const auto* favorites = report.find({}, "favorites");
    const auto* menu = report.find({}, "menu");
    ASSERT_NE(favorites, nullptr);
    ASSERT_NE(menu, nullptr);

    // Favourites open a row of 37 px of the frame above the content, scaled as the frame is.
    const auto before = report.lines.getReference(0).bounds;
    const auto scale = (double) before.getWidth() / 1108.0;
    ASSERT_TRUE(clickOn(*favorites));
    report = nextReport(2);
    EXPECT_NEAR(report.lines.getReference(0).bounds.getHeight() - before.getHeight(), 37.0 * scale, 1.0);
    EXPECT_TRUE(pumpUntil([&] { return editor->getHeight() == report.lines.getReference(0).bounds.getHeight(); }, 3000))
        << "the host kept " << editor->getHeight();

    const auto windowsBefore = driver.countTopLevelWindows();
    menu = report.find({}, "menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(clickOn(*menu));
    EXPECT_TRUE(pumpUntil([&] { return driver.countTopLevelWindows() > windowsBefore; }, 5000))
        << "no menu window opened";
    driver.typeKey("Escape");
    PeerMouse::pump(200);
}

TEST_F(Vst3EditorFixture, AWidthSetByTheHostIsStoredAndTheEditorReopensAtIt)
{
    ASSERT_TRUE(open());
    nextReport(1);
    // A host keeps the editor's aspect: a height a little above it lets the width stand.
    editor->setSize(1650, 1650 * editor->getHeight() / editor->getWidth() + 10);
    ASSERT_TRUE(pumpUntil([&] { return editor->getWidth() == 1650; }, 5000)) << editor->getWidth();
    close();

    ASSERT_TRUE(open());
    EXPECT_TRUE(pumpUntil([&] { return editor->getWidth() == 1650; }, 3000)) << editor->getWidth();
    close();

    // The master writes the product settings as it goes.
    instance.reset();
    PeerMouse::pump(100);
    const auto settings = SettingsFile::read(SettingsFile::forProduct("Vantorel"));
    ASSERT_TRUE(settings.isValid()) << SettingsFile::forProduct("Vantorel").getFullPathName();
    EXPECT_EQ((int) settings.getProperty("width"), 1650);
}

TEST_F(Vst3EditorFixture, OpensColdAndWarmWhileBlocksRunAndAnotherThreadSetsTheState)
{
    juce::MemoryBlock state;
    instance->getStateInformation(state);

    // Both threads stop and are joined however the openings below end. The host side sets a state under the
    // message manager's lock, so the message loop runs until the setter has left.
    struct Threads
    {
        std::atomic<bool> running { true }, setterLeft { false };
        std::thread audio, stateSetter;
        ~Threads()
        {
            running.store(false);
            while (stateSetter.joinable() && ! setterLeft.load())
                PeerMouse::pump(10);
            for (auto* t : { &audio, &stateSetter })
                if (t->joinable())
                    t->join();
        }
    } threads;

    threads.audio = std::thread([this, &threads] {
        juce::AudioBuffer<float> buffer(
            juce::jmax(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        while (threads.running.load())
        {
            buffer.clear();
            instance->processBlock(buffer, midi);
        }
    });
    threads.stateSetter = std::thread([this, &threads, &state] {
        while (threads.running.load())
        {
            instance->setStateInformation(state.getData(), (int) state.getSize());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        threads.setterLeft.store(true);
    });

    int firstWidth = 0;
    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE(opening == 0 ? "cold" : "warm");
        ASSERT_TRUE(open());
        if (opening == 0)
            firstWidth = editor->getWidth();
        EXPECT_GT(editor->getWidth(), 300);
        EXPECT_EQ(editor->getWidth(), firstWidth);
        PeerMouse::pump(opening == 0 ? 1500 : 300);
        close();
    }
}

TEST_F(Vst3EditorFixture, AStrokeDrawnWithTheRealPointerInANewSequencerReachesTheHostState)
{
    ASSERT_TRUE(open());
    auto report = nextReport(1);
    const auto* bar = report.find({}, "Automation Tools");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->showing);
    ASSERT_TRUE(clickOn(*bar));
    report = nextReport(report.number() + 1);

    const auto* graph = pickModType(report, "Seq", "SeqModUI::ModGraph");
    ASSERT_NE(graph, nullptr) << "no sequencer editor in the container";
    const auto area = graph->screenBounds();
    ASSERT_GT(area.getWidth(), 20);

    // From the top-left corner, 5 px above the graph and on to its right edge: every level clamps to +1. The
    // press goes 2 px inside, since the scaled editor's edge pixel may round to its neighbour.
    ASSERT_TRUE(driver.movePointer(area.getTopLeft() + juce::Point<int>(2, 2)));
    PeerMouse::pump(30);
    ASSERT_TRUE(driver.pressButton());
    PeerMouse::pump(30);
    for (int i = 0; i <= 8; ++i)
    {
        driver.movePointer({ area.getX() + (area.getWidth() - 1) * i / 8, area.getY() - 5 });
        PeerMouse::pump(30);
    }
    ASSERT_TRUE(driver.releaseButton());
    PeerMouse::pump(100);

    juce::ValueTree sequencer;
    for (int wait = 0; wait < 50 && ! sequencer.isValid(); ++wait)
    {
        juce::MemoryBlock out;
        instance->getStateInformation(out);
        const auto component = Vst3State::componentOf(out);
        ASSERT_GT(component.getSize(), Vst3State::wrapperSectionSize);
        const auto tree = juce::ValueTree::readFromData(component.getData(),
                                                        component.getSize() - Vst3State::wrapperSectionSize);
        std::function<void(const juce::ValueTree&)> search = [&](const juce::ValueTree& node) {
            if (static_cast<int>(node[AutoMod::modTypeId]) == AutoMod::STEP_SEQUENCER && node.hasProperty("autoData"))
                sequencer = node;
            for (const auto& child : node)
                if (! sequencer.isValid())
                    search(child);
        };
        search(tree);
        if (! sequencer.isValid())
            PeerMouse::pump(20);
    }
    ASSERT_TRUE(sequencer.isValid()) << "no sequencer record in the host state";
    // Every key of the 16 steps reads +1; the points between keys follow the new source's slope shape.
    const auto points = juce::StringArray::fromTokens(sequencer["autoData"].toString(), " ", "");
    ASSERT_EQ(points.size() % 16, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(points[k * points.size() / 16], "1.0000") << "step " << k << ": " << sequencer["autoData"].toString();
}

TEST_F(Vst3EditorFixture, ANodeAddedAndDraggedWithTheRealPointerInANewCurveReachesTheHostState)
{
    ASSERT_TRUE(open());
    auto report = nextReport(1);
    const auto* bar = report.find({}, "Automation Tools");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(clickOn(*bar));
    report = nextReport(report.number() + 1);

    const auto* graph = pickModType(report, "Curve", "CurveEditor");
    ASSERT_NE(graph, nullptr) << "no curve editor in the container";
    const auto area = graph->screenBounds();
    ASSERT_GT(area.getHeight(), 20);

    // A double click on the centre adds a node there; after a pause, so that no third click joins it, a drag
    // takes the node up to a quarter of the editor's height from its top.
    const auto centre = area.getCentre();
    ASSERT_TRUE(driver.click(centre));
    PeerMouse::pump(40);
    ASSERT_TRUE(driver.click(centre));
    PeerMouse::pump(1000);
    ASSERT_TRUE(driver.movePointer(centre));
    PeerMouse::pump(30);
    ASSERT_TRUE(driver.pressButton());
    PeerMouse::pump(30);
    const int targetY = area.getY() + area.getHeight() / 4;
    for (int i = 1; i <= 6; ++i)
    {
        driver.movePointer({ centre.x, centre.y + (targetY - centre.y) * i / 6 });
        PeerMouse::pump(30);
    }
    ASSERT_TRUE(driver.releaseButton());
    // The pointer is the display's, shared with the other test processes: it leaves their windows' area.
    driver.movePointer({ 0, 999 });
    PeerMouse::pump(100);

    juce::ValueTree curve;
    for (int wait = 0; wait < 50 && ! curve.isValid(); ++wait)
    {
        juce::MemoryBlock out;
        instance->getStateInformation(out);
        const auto component = Vst3State::componentOf(out);
        ASSERT_GT(component.getSize(), Vst3State::wrapperSectionSize);
        const auto tree = juce::ValueTree::readFromData(component.getData(),
                                                        component.getSize() - Vst3State::wrapperSectionSize);
        std::function<void(const juce::ValueTree&)> search = [&](const juce::ValueTree& node) {
            if (static_cast<int>(node[AutoMod::modTypeId]) == AutoMod::CURVE)
                if (const auto child = node.getChildWithName("curve"); (int) child["numPts"] == 3)
                    curve = child;
            for (const auto& c : node)
                if (! curve.isValid())
                    search(c);
        };
        search(tree);
        if (! curve.isValid())
            PeerMouse::pump(20);
    }
    ASSERT_TRUE(curve.isValid()) << "no curve record of three nodes in the host state";
    const auto middle = curve.getChildWithName("pt1");
    EXPECT_NEAR((float) middle["x"], 0.5f, 0.03f);
    EXPECT_NEAR((float) middle["y"], 0.75f, 0.03f);
}

TEST_F(Vst3EditorFixture, AFilledFavouriteSlotPressedInTheEditorLoadsItsPreset)
{
    // A preset on disk made of the bundle's own state, and a host state that names it as the current one.
    const juce::String presetName { "Quick One" };
    auto preset = Vst3State::treeOf(*instance);
    ASSERT_TRUE(preset.isValid());
    preset.setProperty("name", presetName, nullptr);
    preset.setProperty("preset_name", presetName, nullptr);
    const auto file = PresetFiles::pluginFolder(presetDir(), "Vantorel")
                          .getChildFile("User")
                          .getChildFile(PresetFiles::fileNameFor(presetName));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(preset.createXml()->toString()));
    const auto currentName = [this] { return Vst3State::treeOf(*instance)["name"].toString(); };
    const auto setCurrentName = [this, &currentName](const juce::String& name) {
        const auto state = Vst3State::edited(*instance, [&name](juce::ValueTree& root) {
            // A saved state names its preset twice: in its metadata, and in the node a load takes it from.
            root.setProperty("name", name, nullptr);
            for (auto node : root)
                if (node.hasProperty("loaded_preset"))
                    node.setProperty("loaded_preset", name, nullptr);
        });
        instance->setStateInformation(state.getData(), (int) state.getSize());
        return pumpUntil([&] { return currentName() == name; }, 5000);
    };
    ASSERT_TRUE(setCurrentName(presetName)) << currentName();

    ASSERT_TRUE(open());
    auto report = nextReport(1);
    const auto* favorites = report.find({}, "favorites");
    ASSERT_NE(favorites, nullptr);
    ASSERT_TRUE(clickOn(*favorites));
    report = nextReport(2);
    const UiReportFile::Line* firstSlot = nullptr;
    for (auto& line : report.lines)
        if (line.className == "PresetQuickLaunch::PresetButton" && line.showing
            && (firstSlot == nullptr || line.screen.x < firstSlot->screen.x))
            firstSlot = &line;
    ASSERT_NE(firstSlot, nullptr) << "no favourites row in the report";

    // An empty slot takes the current preset; once the host has moved on, the filled slot brings it back.
    ASSERT_TRUE(clickOn(*firstSlot));
    PeerMouse::pump(200);
    ASSERT_TRUE(setCurrentName("Elsewhere")) << currentName();
    ASSERT_TRUE(clickOn(*firstSlot));
    EXPECT_TRUE(pumpUntil([&] { return currentName() == presetName; }, 5000)) << currentName();
}

namespace
{
// The built program, started with a fresh home and a report folder, both of which it inherits.
struct ReportingProgram
{
    Vst3DeckRun::TemporaryHome home;
    juce::File reports = home.getRoot().getChildFile("reports");
    juce::ChildProcess process;

    // A check that stops early leaves no program behind on the X server.
    ~ReportingProgram()
    {
        if (process.isRunning())
            process.kill();
    }

    bool start()
    {
        ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);
        const bool started = process.start(juce::StringArray { BuiltBinaries::vantorelStandalone }, 0);
        ::unsetenv(UiReport::folderVariable);
        return started;
    }
};
} // namespace

TEST(StandaloneEditor, TheProgramsWindowShowsTheFrameColourInItsToolbarRow)
{
    XScreenDriver driver;
    if (! PeerMouse::hasDisplay() || ! driver.isAvailable())
        GTEST_SKIP() << (driver.isAvailable() ? juce::String("no display") : driver.getProblem());

    ReportingProgram program;
    ASSERT_TRUE(program.start());

    const auto file = program.reports.getChildFile("AP_Editor.txt");
    const bool reported = UiReportFile::waitFor(file, 1, 30000);
    const auto report = UiReportFile::read(file);
    const auto screen = report.lines.isEmpty() ? juce::Image() : driver.grab(report.lines[0].screenBounds());
    program.process.kill();

    ASSERT_TRUE(reported) << "the program's editor wrote no report";
    ASSERT_TRUE(screen.isValid());
    EXPECT_EQ(report.lines[0].className, "AP_Editor");
    EXPECT_GT(shareOf(screen, { 0, 2, screen.getWidth(), 18 }, frameBackground()), 0.25);
}

TEST(StandaloneEditor, TheProgramShowsTheMainScreenWithoutDawAsItsSnapshotShowsIt)
{
    XScreenDriver driver;
    if (! PeerMouse::hasDisplay() || ! driver.isAvailable())
        GTEST_SKIP() << (driver.isAvailable() ? juce::String("no display") : driver.getProblem());

    ReportingProgram program;
    ASSERT_TRUE(program.start());

    const auto file = program.reports.getChildFile("main-screen.txt");
    const bool reported = UiReportFile::waitFor(file, 1, 30000);
    const auto report = UiReportFile::read(file);
    const auto snapshot = juce::ImageFileFormat::loadFrom(program.reports.getChildFile("main-screen.png"));
    const auto* top = report.lines.isEmpty() ? nullptr : &report.lines.getReference(0);
    const auto screen = top != nullptr ? driver.grab(top->screenBounds()) : juce::Image();
    program.process.kill();

    ASSERT_TRUE(reported) << "the program wrote no main-screen report";
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->className, "AP_Editor");
    expectMainScreen(report, false);
    ASSERT_TRUE(snapshot.isValid());
    ASSERT_TRUE(screen.isValid());
    ReviewImages::write(screen, "StandaloneMainScreen_Grab");
    if (report.header["scale"].getDoubleValue() != 1.0)
        GTEST_SKIP() << "the snapshot is not at the screen's scale";

    // Where nothing moves: the toolbar row's first 90 px and the details row's left edge.
    const auto* details = report.find("PadDetailsRow");
    ASSERT_NE(details, nullptr);
    const auto detailsArea = details->screenBounds().translated(-top->screen.x, -top->screen.y);
    const juce::Rectangle<int> areas[] = { { 0, 0, 90, 20 }, detailsArea.withWidth(20).reduced(0, 2) };
    for (const auto& area : areas)
    {
        int worst = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = screen.getPixelAt(x, y), b = snapshot.getPixelAt(x, y);
                worst = juce::jmax(worst, std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                   std::abs(a.getBlue() - b.getBlue()));
            }
        EXPECT_LE(worst, 8) << area.toString();
    }
}

TEST_F(Vst3EditorFixture, AnLfoLinkedToTheCrossfaderWithTheRealPointerReachesTheHostState)
{
    ASSERT_TRUE(open());
    auto report = nextReport(1);
    const auto* bar = report.find({}, "Automation Tools");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(clickOn(*bar));
    report = nextReport(report.number() + 1);
    ASSERT_NE(pickModType(report, "lfo", "WaveGenModUI"), nullptr) << "no LFO editor in the container";

    const UiReportFile::Line* link = nullptr;
    const UiReportFile::Line* fader = nullptr;
    for (auto& l : report.lines)
    {
        if (l.className == "juce::DrawableButton" && l.name == "link")
            link = &l;
        if (l.className == "QV_Slider" && l.name == "Crossfade" && l.showing)
            fader = &l;
    }
    ASSERT_NE(link, nullptr);
    ASSERT_NE(fader, nullptr);
    auto* crossfade = instance->getParameters()[0];
    const float before = crossfade->getValue();

    // The header buttons show while the pointer is over the container.
    ASSERT_TRUE(driver.movePointer(link->screenBounds().getCentre()));
    PeerMouse::pump(100);
    ASSERT_TRUE(clickOn(*link));
    PeerMouse::pump(100);
    ASSERT_TRUE(clickOn(*fader));
    PeerMouse::pump(200);

    juce::ValueTree lfo;
    for (int wait = 0; wait < 50 && ! lfo.getChildWithName("modLinks").isValid(); ++wait)
    {
        juce::MemoryBlock out;
        instance->getStateInformation(out);
        const auto component = Vst3State::componentOf(out);
        ASSERT_GT(component.getSize(), Vst3State::wrapperSectionSize);
        const auto tree = juce::ValueTree::readFromData(component.getData(),
                                                        component.getSize() - Vst3State::wrapperSectionSize);
        std::function<void(const juce::ValueTree&)> search = [&](const juce::ValueTree& node) {
            if (static_cast<int>(node[AutoMod::modTypeId]) == AutoMod::LFO)
                lfo = node;
            for (const auto& child : node)
                if (! lfo.isValid())
                    search(child);
        };
        lfo = {};
        search(tree);
        if (! lfo.getChildWithName("modLinks").isValid())
            PeerMouse::pump(20);
    }
    ASSERT_TRUE(lfo.isValid()) << "no LFO record in the host state";
    const auto links = lfo.getChildWithName("modLinks");
    ASSERT_EQ(links.getNumChildren(), 1);
    EXPECT_EQ(static_cast<int>(links.getChild(0)["paramIndex"]), 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(links.getChild(0)["scalar"]), 0.5);
    EXPECT_EQ(crossfade->getValue(), before) << "the press in link mode only linked";
}
