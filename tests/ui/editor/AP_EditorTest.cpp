/*
 * Checks the plugin's editor window from outside: the size it opens at, corner drags, live-mode
 * presses, keys, the settings stored on closing, the usage report and painting. The tests work
 * through the settings tree of a product name: they write a value, open an editor that reads it,
 * and close the editor before looking at what it wrote back. The palette in the style sheet is
 * shared too, so colours are compared before and after an opening. Tests that need real mouse
 * events put the editor into an EditorWindow and drive it through PeerMouse.
 */
#include "EditorFixture.h"

#include "effects/dynamics/Swerlin.h"
#include "framework/shared/ServiceSettings.h"
#include "turntable/VantorelProcessor.h"
#include "support/MessagePump.h"
#include "ui/editor/ColorShifter.h"

namespace
{
using R = juce::Rectangle<int>;

// Counts the host gestures and the value changes of one parameter index.
struct GestureWatcher : juce::AudioProcessorListener
{
    explicit GestureWatcher(int index) : watched(index) {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        // A change is written down with the gesture state at that moment and one decimal, so a
        // value of 1 reads "in 1.0" between begin and end and "out 1.0" outside them.
        if (index == watched)
            events.add((gesturing ? "in " : "out ") + juce::String(value, 1));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        if (index == watched)
        {
            gesturing = true;
            events.add("begin");
        }
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        if (index == watched)
        {
            gesturing = false;
            events.add("end");
        }
    }
    int watched;
    bool gesturing = false;
    juce::StringArray events;
};

// The editor in a document window on the desktop, as a stand-alone host shows it.
struct EditorWindow
{
    explicit EditorWindow(AP_Editor& editor) : window("editor", juce::Colours::black, 0)
    {
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        // The window does not own the editor, which belongs to the test. The true makes the window
        // follow the editor's size.
        window.setContentNonOwned(&editor, true);
        window.setTopLeftPosition(100, 100);
        window.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    ~EditorWindow() { window.clearContentComponent(); }
    juce::DocumentWindow window;
};

// Looks at direct children only and returns null if none is a resizable corner, which the caller
// has to check.
juce::Component* cornerOf(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*>(child) != nullptr)
            return child;
    return nullptr;
}
} // namespace

class EditorWindowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running, so even the tests without mouse
        // events need a display here.
        if (! PeerMouse::hasDisplay())
            GTEST_SKIP() << "no display";
        // The settings trees live as long as the shared data, which may outlast a test.
        settingsOf("Test Plugin").removeAllProperties(nullptr);
        settingsOf("Vantorel").removeAllProperties(nullptr);
    }

    std::unique_ptr<AP_Editor> open(juce::AudioPluginInstance& p, juce::Component* content)
    {
        return std::make_unique<AP_Editor>(content, &p);
    }

    // Called before an editor is opened, because the stored width takes effect while the editor is
    // built.
    void storeWidth(const juce::String& product, int width)
    {
        settingsOf(product).setProperty(AP_Editor::widthKey, width, nullptr);
    }
};

TEST_F(EditorWindowTest, OpensAtTheStoredWidthScaledAndWithinTheDisplay)
{
    {
        auto editor = open(plugin, new Content(300, 200));
        // The frame adds 4 on both sides of the 300 wide content, and 25 above and 4 below its
        // height of 200: 308 by 229. The editor's 4 more give 233.
        EXPECT_EQ(editor->getBounds(), R(0, 0, 308, 233)) << "snapped to the frame, then its height plus 4";
        EXPECT_EQ(editor->layout.getTransform(), juce::AffineTransform());
    }

    VantorelProcessor processor;
    settingsOf("Vantorel").removeProperty(AP_Editor::widthKey, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> main(processor.createEditor());
    ASSERT_NE(dynamic_cast<AP_Editor*>(main.get()), nullptr);
    // With no width stored the main screen opens 1100 wide. Its frame is 1108 by 399, so the
    // height is 399 * 1100 / 1108 = 396, plus 4.
    EXPECT_EQ(main->getWidth(), 1100);
    EXPECT_EQ(main->getHeight(), 400);
    main.reset();

    ASSERT_EQ(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getHeight(), 1000)
        << "the test display is 1600 x 1000";
    storeWidth("Vantorel", 3000);
    main.reset(processor.createEditor());
    // 95 % of 1000 is 950, and 950 * 1108 / 399 = 2638. The height at that width is 949.97 plus 4,
    // cut to 953.
    EXPECT_EQ(main->getWidth(), 2638) << "95 % of the display's height, at the frame's aspect ratio";
    EXPECT_EQ(main->getHeight(), 953);
    main.reset();

    // Zero is below the frame's own width of 400 + 4 + 4, so the editor opens at 408 instead of
    // vanishing.
    storeWidth("Test Plugin", 0);
    auto small = open(plugin, new Content(400, 300));
    EXPECT_EQ(small->getWidth(), 408) << "the least size";
    EXPECT_EQ(small->getHeight(), 25 + 300 + 4 + 4);
}

TEST_F(EditorWindowTest, ACornerDragBelowTheFrameSnapsBackUnlessTheContentHasAMiniView)
{
    storeWidth("Test Plugin", 616);
    auto editor = open(plugin, new Content(300, 200));
    EditorWindow shown(*editor);
    ASSERT_EQ(editor->getWidth(), 616);
    auto* corner = cornerOf(*editor);
    ASSERT_NE(corner, nullptr);
    PeerMouse::press(*corner, { 9, 9 });
    // The drag asks for 616 - 400 = 216, less than the frame's 308, so the width ends at 308 and
    // the height at 25 + 200 + 4 + 4.
    PeerMouse::dragTo(*corner, { 9 - 400, 9 - 300 });
    PeerMouse::release(*corner, { 9 - 400, 9 - 300 });
    PeerMouse::pump(30);
    EXPECT_EQ(editor->getWidth(), 308);
    EXPECT_EQ(editor->getHeight(), 233);
    editor.reset();

    auto* mini = new Content(400, 200);
    // This property sets the content apart from the one above: with it the window may go below the
    // frame's size, and the layout switches to mini mode.
    mini->getProperties().set("miniview", true);
    storeWidth("Test Plugin", 408);
    auto miniEditor = open(plugin, mini);
    EditorWindow miniShown(*miniEditor);
    // Half of 408 by 233, rounded up. In mini mode the toolbar and the margins give their place to
    // the content, so its bounds start at 0, 0.
    miniEditor->setSize(204, 117);
    EXPECT_TRUE(miniEditor->layout.isMiniMode());
    EXPECT_EQ(miniEditor->getBounds().getWidth(), 204) << "the window keeps its size";
    EXPECT_EQ(mini->getBounds(), R(0, 0, 204, 117)) << "the content fills it";
    miniEditor->setSize(408, 233);
    EXPECT_FALSE(miniEditor->layout.isMiniMode());
    EXPECT_EQ(mini->getBounds(), R(4, 25, 400, 200));
}

TEST_F(EditorWindowTest, InLiveModeAPressAnywhereEnablesThePluginForOneGesture)
{
    std::unique_ptr<InternalPlugin> processor(InternalPlugin::CreatePluginInstance(SwerlinProcessor::typeNumber));
    ASSERT_NE(processor, nullptr);
    auto& enabled = processor->getEnabledParam();
    int index = -1;
    // A listener is told an index and not a parameter, so the index is looked up through the alias
    // whose underlying parameter is the same object as Enabled's.
    for (auto* p : processor->getParameters())
        if (auto* m = dynamic_cast<MidiParam*>(p); m != nullptr && m->getParam() == enabled.getParam())
            index = p->getParameterIndex();
    ASSERT_GE(index, 0) << "the host sees Enabled through its alias";
    AP_Editor editor(new Content(300, 200), processor.get());
    EditorWindow shown(editor);
    GestureWatcher watcher(index);
    processor->addListener(&watcher);

    // Live off: presses change nothing.
    PeerMouse::click(*editor.layout.getContent(), { 50, 50 });
    EXPECT_EQ(enabled.getParamValue(), 1.0f);
    EXPECT_TRUE(watcher.events.isEmpty());

    processor->getLiveParam().setParamValue(1.0f);
    enabled.setParamValue(0.0f);
    // Drops whatever setting the two values reported, so that events[0] belongs to the first
    // press.
    watcher.events.clear();
    // The cast gives both entries the type juce::Component*, since a braced list in a range loop
    // needs one common type. The two targets show that a press counts on the content and on a
    // toolbar button alike.
    for (auto* target :
         { editor.layout.getContent(), static_cast<juce::Component*>(&editor.layout.getRefreshButton()) })
    {
        PeerMouse::press(*target, { 5, 5 });
        EXPECT_EQ(enabled.getParamValue(), 1.0f);
        EXPECT_TRUE(watcher.gesturing);
        // The value has to fall back to 0 before the gesture ends; the check for "in 0.0" below
        // depends on that order.
        PeerMouse::release(*target, { 5, 5 });
        EXPECT_EQ(enabled.getParamValue(), 0.0f);
        EXPECT_FALSE(watcher.gesturing);
    }
    EXPECT_EQ(watcher.events[0], "begin");
    EXPECT_TRUE(watcher.events.contains("in 1.0")) << watcher.events.joinIntoString(", ");
    EXPECT_TRUE(watcher.events.contains("in 0.0"));
    EXPECT_FALSE(watcher.events.contains("out 1.0"));
    // The watcher is declared last and so destroyed before the editor and the processor. It has to
    // be taken off first, or closing the editor could reach a dead listener.
    processor->removeListener(&watcher);
}

TEST_F(EditorWindowTest, SingleCharactersStayInTheWindowUnlessTheContentTakesThem)
{
    auto* content = new Content(300, 200);
    auto editor = open(plugin, content);
    const juce::KeyPress a('a'), space(juce::KeyPress::spaceKey), save('s', juce::ModifierKeys::ctrlModifier, 0),
        left(juce::KeyPress::leftKey);
    // The letter is taken although the content did not ask for it, while the space, Ctrl+S and the
    // arrow are answered with false and stay free for the host.
    EXPECT_TRUE(editor->keyPressed(a));
    EXPECT_FALSE(editor->keyPressed(space));
    EXPECT_FALSE(editor->keyPressed(save));
    EXPECT_FALSE(editor->keyPressed(left));
    content->takesKeys.add(space);
    content->takesKeys.add(save);
    EXPECT_TRUE(editor->keyPressed(space));
    EXPECT_TRUE(editor->keyPressed(save));
}

TEST_F(EditorWindowTest, ClosingStoresTheFiveSettingsAndTheColourComesBack)
{
    VantorelProcessor processor;
    processor.setAsMasterProcessor(true);
    // A ValueTree is a handle to shared data, so this copy sees the properties that the editor
    // writes when it closes.
    auto settings = settingsOf("Vantorel");
    settings.removeAllProperties(nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setSize(1650, editor->getHeight());
    const int height = editor->getHeight();
    auto& layout = dynamic_cast<AP_Editor&>(*editor).layout;
    layout.menuCallback(AP_Layout::colorsItem);
    ColorShifter* shifter = nullptr;
    for (auto* child : layout.getChildren())
        if (auto* s = dynamic_cast<ColorShifter*>(child))
            shifter = s;
    ASSERT_NE(shifter, nullptr);
    // Sent synchronously, so that the palette has already changed when the next line reads it.
    shifter->getHueSlider().setValue(0.8, juce::sendNotificationSync);
    const auto picked = sheet().findColour(StyleSheet::baseColorId);
    delete shifter;
    editor.reset();

    EXPECT_EQ(settings[AP_Editor::seedColourKey].toString(), picked.toString());
    EXPECT_EQ(static_cast<double>(settings[AP_Editor::contrastKey]), 0.0);
    EXPECT_EQ(static_cast<double>(settings[AP_Editor::satKey]), 0.0);
    EXPECT_EQ(static_cast<int>(settings[AP_Editor::widthKey]), 1650);
    EXPECT_EQ(static_cast<int>(settings[AP_Editor::heightKey]), height);

    // The next opening rebuilds the palette from the stored colour over the processor's own.
    editor.reset(processor.createEditor());
    EXPECT_EQ(sheet().findColour(StyleSheet::baseColorId), picked);
    EXPECT_EQ(editor->getWidth(), 1650);
    editor.reset();

    // A stored colour that is not one leaves the processor's own.
    settings.setProperty(AP_Editor::seedColourKey, "not a colour", nullptr);
    editor.reset(processor.createEditor());
    EXPECT_NE(sheet().findColour(StyleSheet::baseColorId), picked);
}

TEST_F(EditorWindowTest, AnEffectWindowOpenedMeanwhileDoesNotReplaceTheUsersStoredColour)
{
    VantorelProcessor processor;
    processor.setAsMasterProcessor(true);
    auto settings = settingsOf("Vantorel");
    settings.removeAllProperties(nullptr);
    settings.setProperty(AP_Editor::seedColourKey, juce::Colours::darkred.toString(), nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> main(processor.createEditor());
    const auto users = sheet().findColour(StyleSheet::baseColorId);

    // An effect's window builds the shared palette from the effect's own colour while it opens.
    std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(SwerlinProcessor::typeNumber));
    ASSERT_NE(effect, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> effectWindow(effect->createEditor());
    // Shows that the sheet holds the effect's colour at this point. If the main editor, on
    // closing, stored a colour the effect had left there, the comparison with the user's colour
    // below would fail.
    EXPECT_NE(sheet().findColour(StyleSheet::baseColorId), users);
    effectWindow.reset();
    main.reset();
    EXPECT_EQ(settings[AP_Editor::seedColourKey].toString(), users.toString());

    // Nor does the effect's own window store its palette as a user's colour.
    EXPECT_FALSE(settingsOf(effect->getName()).hasProperty(AP_Editor::seedColourKey));
}

TEST_F(EditorWindowTest, ObjectsOfOneNameShareTheWidthAndOnlyTheMasterTakesTheColour)
{
    const auto before = sheet().findColour(StyleSheet::baseColorId);
    settingsOf("Test Plugin").setProperty(AP_Editor::seedColourKey, juce::Colours::red.toString(), nullptr);
    {
        auto first = open(plugin, new Content(300, 200));
        EXPECT_EQ(sheet().findColour(StyleSheet::baseColorId), before) << "not the master";
        // The width is stored under the product name when this scope closes the editor; the second
        // object has the same name and so opens at 616.
        first->setSize(616, first->getHeight());
    }
    TestPlugin other;
    auto second = open(other, new Content(300, 200));
    EXPECT_EQ(second->getWidth(), 616);
}

TEST_F(EditorWindowTest, TwoOpeningsQueueOneUsageReport)
{
    // An earlier test may have used up the once-per-process report. It is armed again here and at
    // the end, so neither this test nor a later one depends on the order they run in.
    API_Adaptor::rearmOncePerProcessReports();
    plugin.setAsMasterProcessor(true);
    open(plugin, new Content(300, 200)).reset();
    open(plugin, new Content(300, 200)).reset();
    // Queued once the settings that name the service are read.
    EXPECT_TRUE(
        pumpMessagesUntil([&] { return shared->isSettingsLoaded() && requestsFor("usage/start_session/") > 0; }));
    pump(300); // each opening's second ask, 100 ms apart, sends nothing more
    EXPECT_EQ(requestsFor("usage/start_session/"), 1);
    API_Adaptor::rearmOncePerProcessReports();
}

TEST_F(EditorWindowTest, TheUsageReportGoesToTheServiceTheSettingsNameThoughTheEditorOpensFirst)
{
    // The stand-alone program opens its editor before the settings are read; until then the address is the
    // one they replace (here the fixture's stand-in).
    LoopbackWebService named(LoopbackWebService::Options::leavingTheServiceAddress());
    // Stored before the plugin becomes the master, because the settings load posted there is what
    // brings in the new address.
    settingsOf("Test Plugin").setProperty(ServiceSettings::serviceAddressId, named.getBaseAddress(), nullptr);
    API_Adaptor::rearmOncePerProcessReports();
    plugin.setAsMasterProcessor(true); // its settings load is posted: the editor below opens first
    open(plugin, new Content(300, 200)).reset();
    EXPECT_TRUE(pumpMessagesUntil([&] { return named.count("usage/start_session/") == 1; }));
    EXPECT_EQ(requestsFor("usage/start_session/"), 0) << "nothing went to the address the settings replaced";
    API_Adaptor::rearmOncePerProcessReports();
}

TEST_F(EditorWindowTest, PaintSetsTheVerticalBlankFlag)
{
    auto editor = open(plugin, new Content(300, 200));
    shared->vBlankSeen = false;
    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g(image);
    editor->paint(g);
    EXPECT_TRUE(shared->vBlankSeen.load());
}

TEST_F(EditorWindowTest, EveryObjectWithAScreenOpensItInTheFrame)
{
    struct WithScreen : TestPlugin
    {
        // Supplying a component here sets this object apart from a plain TestPlugin, whose
        // createEditor() returns null at the end of the test.
        juce::Component* createNativeUI() override { return new Content(320, 240); }
    } withScreen;
    std::unique_ptr<juce::AudioProcessorEditor> editor(withScreen.createEditor());
    auto* frameEditor = dynamic_cast<AP_Editor*>(editor.get());
    ASSERT_NE(frameEditor, nullptr);
    EXPECT_NE(dynamic_cast<Content*>(frameEditor->layout.getContent()), nullptr);
    EXPECT_EQ(frameEditor->layout.getContent()->getBounds(), R(4, 25, 320, 240));
    EXPECT_EQ(frameEditor->layout.getContent()->findParentComponentOfClass<AP_Layout>(), &frameEditor->layout)
        << "controls of the screen find their frame";
    EXPECT_TRUE(withScreen.hasEditor());
    EXPECT_EQ(plugin.createEditor(), nullptr) << "an object without a screen leaves its window to the generic editor";
}

TEST_F(EditorWindowTest, IsOpaqueAndPaintsEveryPixelOverWhatWasThere)
{
    // The window's image is not cleared for an opaque window: whatever the editor leaves would show.
    const auto stale = juce::Colour(0xffff00ff);
    // 308 is scale 1 and 616 is scale 2. At 457 the scale is about 1.48 and the frame's 229 rows
    // end at 339.8, inside a pixel, where an edge left uncovered would show up.
    for (const int width : { 308, 616, 457 })
    {
        storeWidth("Test Plugin", width);
        auto editor = open(plugin, new Content(300, 200));
        ASSERT_TRUE(editor->isOpaque());
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), false);
        image.clear(image.getBounds(), stale);
        {
            juce::Graphics g(image);
            editor->paintEntireComponent(g, false);
        }
        int left = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                left += image.getPixelAt(x, y) == stale ? 1 : 0;
        EXPECT_EQ(left, 0) << "width " << width << ", " << editor->getWidth() << " x " << editor->getHeight();
    }
}
