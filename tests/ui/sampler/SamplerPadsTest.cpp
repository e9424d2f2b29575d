/*
 * Drives the sampler pads and their container with made-up mouse, menu and drop events, and reads
 * the effect back from the launch parameter, the recorded loads, the effects chain and painted
 * pixels. Where a pad would open a menu or start a system drag, a static hook is swapped for a
 * recorder and the previous hook is put back afterwards. The pads hold plain pointers to players
 * owned by the tests, so players are declared before the pads that use them.
 */
#include "ui/sampler/WaveformTestKit.h"

#include "support/PeerMouse.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/editor/Screen.h"
#include "ui/sampler/DroppedAddress.h"
#include "ui/sampler/PadsContainer.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
using R = juce::Rectangle<int>;
using ToolkitEvents::at;

// A player that logs the positions the pad's waveform reads.
struct LoggingPlayer : RecordingPlayer
{
    // Logs the raw position before handing the call on, so the pad still draws real levels while
    // the test sees positions below zero too.
    float getCachedRMS(int position, int windowSamples, int channel) override
    {
        positions.push_back(position);
        return RecordingPlayer::getCachedRMS(position, windowSamples, channel);
    }
    std::vector<int> positions;
};

// Grants the administrator's features for one scope.
struct ScopedAdmin
{
    explicit ScopedAdmin(MySharedData& s) : shared(s)
    {
        shared.getServiceSettings().setAdminIdentities({ "boss@example.com" });
        // The answer must carry the same address as the identity list, since the two together make
        // the user an administrator.
        juce::ValueTree answer("userData");
        answer.setProperty("email", "boss@example.com", nullptr);
        shared.update_QV_UserData(answer);
    }
    ~ScopedAdmin()
    {
        // Empties the list rather than putting an earlier one back, so scopes must not be nested:
        // the inner one would take the rights of the outer one with it.
        shared.logout();
        shared.getServiceSettings().setAdminIdentities({});
    }
    MySharedData& shared;
};

// Takes the place of the pads' menu display and keeps the texts and ids instead of showing a
// window. The hook captures this object, so it must stay where it is until the destructor has put
// the previous hook back.
struct MenuRecorder
{
    MenuRecorder()
    {
        previous = SamplerPad::setMenuShower([this](juce::PopupMenu& m, SamplerPad&) {
            ++shown;
            // The iterator walks the top level only, so entries inside submenus are not recorded.
            juce::PopupMenu::MenuItemIterator it(m);
            while (it.next())
            {
                auto& item = it.getItem();
                texts.add(item.text);
                // Id 0 means "nothing chosen" in JUCE menus; entries such as separators therefore
                // add a text but no id.
                if (item.itemID != 0)
                    ids.add(item.itemID);
            }
        });
    }
    ~MenuRecorder() { SamplerPad::setMenuShower(previous); }
    int shown = 0;
    juce::StringArray texts;
    juce::Array<int> ids;
    SamplerPad::MenuShower previous;
};

struct PadTest : WaveformTest
{
    // Calls paint directly on a cleared image, so child components are left out and a pixel with
    // alpha above zero was drawn by the component itself.
    static juce::Image paintSelf(juce::Component& c)
    {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(image);
        c.paint(g);
        return image;
    }

    std::unique_ptr<SamplerPad> makePad(SamplePlayer& p, int size = 60)
    {
        auto pad = std::make_unique<SamplerPad>(&p);
        pad->setVisible(true);
        pad->setSize(size, size);
        return pad;
    }
    MidiParam& launch() { return *player.getMidiParam(SamplePlayer::launchParam); }
};
} // namespace

TEST_F(PadTest, TheContainerLaysOutOneSquareCellPerPlayerAndGrowsToFit)
{
    // The players sit behind unique_ptr, so the raw pointers handed to the container stay valid
    // while the vector grows.
    std::vector<std::unique_ptr<RecordingPlayer>> players;
    juce::Array<SamplePlayer*> five;
    for (int i = 0; i < 5; ++i)
        five.add(players.emplace_back(std::make_unique<RecordingPlayer>()).get());

    PadsContainer container(five, 1);
    EXPECT_EQ(container.getComponentID(), "Samplers");
    container.setSize(300, 50);
    // A margin of 5 on each side leaves 290 of the 300 pixels, a fifth of which is 58; pad 2 thus
    // starts at 5 + 2 * 58 = 121.
    const int xs[] = { 5, 63, 121, 179, 237 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(container.getPad(i)->getBounds(), R(xs[i], 15, 58, 58)) << i;
    EXPECT_EQ(container.getBounds().getWidth(), 300);
    // The 50 pixels asked for are too few: 15 above, the cell of 58 and 5 below make 78.
    EXPECT_EQ(container.getHeight(), 78);
    EXPECT_FALSE(container.getResizeCorner().isVisible());

    // Row counts outside 1..pads and an empty list lay out without dividing by zero.
    struct Case
    {
        int rows, cell;
    };
    // Rows 0 and -3 act as 1, and 9 is cut to the five pads, which gives one column of 290. Two
    // rows give 5 / 2 = 2 columns of 145, so the fifth pad needs a third row and the container
    // must grow to hold it.
    for (auto c : { Case { 0, 58 }, Case { -3, 58 }, Case { 9, 290 }, Case { 2, 145 } })
    {
        PadsContainer odd(five, c.rows);
        odd.setSize(300, 200);
        EXPECT_EQ(odd.getPad(4)->getWidth(), c.cell) << c.rows;
        EXPECT_GE(odd.getHeight(), odd.getPad(4)->getBottom() + 5) << c.rows;
    }
    PadsContainer none({}, 1);
    none.setSize(300, 200);
    EXPECT_EQ(none.getNumPads(), 0);
}

TEST_F(PadTest, TheContainerDrawsBackgroundAndTitleOnlyAbove100Pixels)
{
    // Five pads in a row need only 78 pixels, so both heights under test survive the layout; a
    // lone pad would be 290 pixels square and push the height past 100.
    RecordingPlayer others[4];
    PadsContainer container({ &player, &others[0], &others[1], &others[2], &others[3] }, 1);
    for (int h : { 100, 101 })
    {
        container.setSize(300, h);
        auto image = paintSelf(container);
        // A corner pixel well away from the pad shows whether the background was drawn.
        EXPECT_EQ(image.getPixelAt(150, h - 5).getAlpha() > 0, h > 100) << h;
    }
}

TEST_F(PadTest, APressOutsideTheLaunchAreaOnlyFocusesThePlayer)
{
    load(sine(44100, 0.25f));
    auto pad = makePad(player);
    // Focus is taken away first, so that finding it afterwards proves the press gave it.
    player.getSharedData().setFocused(nullptr);
    // The height is the same as in the launch presses of the other tests, so only the sideways
    // position decides that this press does not launch.
    pad->mouseDown(at(*pad, { 36.0f, 10.0f })); // x = 0.6 W
    EXPECT_TRUE(player.isFocused());
    EXPECT_EQ(launch().getParamValue(), 0.0f);
    EXPECT_FALSE(launch().isGesturing());
    pad->mouseUp(at(*pad, { 36.0f, 10.0f }));
}

TEST_F(PadTest, ALaunchPressOnALoadedOrArmedPadPressesLaunchInOneGesture)
{
    for (bool loaded : { true, false })
    {
        if (loaded)
            load(sine(44100, 0.25f));
        else
        {
            player.clear();
            player.setArmToRecord(true);
        }
        auto pad = makePad(player);
        // The parameter lives on through both turns of the loop, so its gestures are counted from
        // here rather than from zero.
        const int gesturesBefore = launch().getParam()->getGestureCount();
        pad->mouseDown(at(*pad, { 10.0f, 10.0f }));
        EXPECT_EQ(launch().getParamValue(), 1.0f) << loaded;
        EXPECT_TRUE(launch().isGesturing());
        pad->mouseUp(at(*pad, { 10.0f, 10.0f }));
        EXPECT_EQ(launch().getParamValue(), 0.0f);
        EXPECT_FALSE(launch().isGesturing());
        EXPECT_EQ(launch().getParam()->getGestureCount(), gesturesBefore + 1);
        render(2);
        // A press on the armed pad can leave the player recording; disarming and stopping keep
        // that out of whatever runs next.
        player.setArmToRecord(false);
        if (player.isRecording())
            player.stopRecording();
    }
}

TEST_F(PadTest, AnEmptyUnarmedPadOpensOneAudioBrowser)
{
    // The browser is a real desktop window, which cannot be opened without a display.
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto previousTest = SettingsWindow::setForegroundTest([] { return true; });
    player.setArmToRecord(false);
    auto pad = makePad(player);
    pad->mouseDown(at(*pad, { 10.0f, 10.0f }));
    pump();
    EXPECT_EQ(launch().getParamValue(), 0.0f);
    ASSERT_EQ(Screen::getNumOpen(), 1);
    auto windows = SettingsWindow::getFloatingWindows();
    SettingsWindow* window = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    // The browser has no direct accessor here, so it is reached from the desktop: a Screen is a
    // top-level component and the settings window is its content. The check above ensures there is
    // just one.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* s = dynamic_cast<Screen*>(desktop.getComponent(i)))
            window = dynamic_cast<SettingsWindow*>(s->getContent());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTitle(), "Browse Audio");
    EXPECT_NE(dynamic_cast<PresetBrowserLayout*>(window->getContent()), nullptr);
    pad->mouseUp(at(*pad, { 10.0f, 10.0f }));
    SettingsWindow::closeAllSettingsWindows();
    pump(20);
    SettingsWindow::setForegroundTest(previousTest);
}

TEST_F(PadTest, ARightClickOffersLoadAndLearnAndAdministratorsTheParameterFacts)
{
    MenuRecorder menus;
    auto pad = makePad(player);
    // This is the same point that launches on a plain press, so the button alone turns the press
    // into a menu.
    pad->mouseDown(at(*pad, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ(menus.shown, 1);
    EXPECT_TRUE(menus.texts.contains("Load"));
    EXPECT_TRUE(menus.texts.contains("Learn"));
    EXPECT_FALSE(menus.ids.contains(1111));
    EXPECT_EQ(launch().getParamValue(), 0.0f) << "a menu press presses nothing";

    // Its ids reach the load menu's callback: the scan item starts the library scan, which needs no file.
    menus.texts.clear();
    {
        ScopedAdmin admin(player.getSharedData());
        // Control with the left button counts as a menu press too.
        pad->mouseDown(
            at(*pad, { 10.0f, 10.0f }, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ(menus.shown, 2);
        // The recorder still holds the ids of the first menu, but 1111 was shown to be absent
        // there, so finding it now is due to the administrator's rights.
        for (int id : { 1111, 1112, 1113, 1114 })
            EXPECT_TRUE(menus.ids.contains(id)) << id;
        EXPECT_TRUE(menus.texts.contains("min: 0"));
        EXPECT_TRUE(menus.texts.contains("max: 1"));
    }
}

TEST_F(PadTest, AnOwnedClipDraggedFarOutStartsOneDragOut)
{
    juce::StringArray drags;
    auto previous = SamplerPad::setDragOutStarter([&](const juce::String& path) { drags.add(path); });
    const auto file = writeWav(folders.getRoot().getChildFile("clips"), "Beat.wav");
    ASSERT_TRUE(player.getClip().loadFileToClip(file, true));
    player.setPresetOwned(true);
    auto pad = makePad(player);
    const juce::Point<float> from { 30.0f, 50.0f };
    // The distances are measured from the press at y 50. At 99 nothing starts, at 101 the drag
    // begins, and at 150 the same gesture must not start a second one, so the path is logged once.
    for (float distance : { 99.0f, 101.0f, 150.0f })
        pad->mouseDrag(
            at(*pad, from + juce::Point<float>(0.0f, distance), juce::ModifierKeys::leftButtonModifier, from));
    EXPECT_EQ(drags, juce::StringArray(file.getFullPathName()));
    SamplerPad::setDragOutStarter(previous);
}

TEST_F(PadTest, TheMiniWaveformWrapsOnlyInLoopMode)
{
    LoggingPlayer logged;
    logged.getSharedData().setInternalSampleRate((float) rate);
    logged.getClip().setSampleRate((float) rate);
    logged.getClip().setBuffer(sine(44100, 0.25f));
    auto pad = makePad(logged, 58);
    juce::Image image(juce::Image::ARGB, 58, 58, true);
    juce::Graphics g(image);
    const auto length = (int) logged.clipLength();

    // At position 0, half the window lies before the clip's start.
    logged.setPlayMode(SamplePlayer::Loop);
    pad->build_wave_path(g);
    // With no positions logged the loop below would pass without checking anything.
    ASSERT_FALSE(logged.positions.empty());
    for (int p : logged.positions)
        EXPECT_TRUE(p >= 0 && p < length) << p;

    // The reads made in Loop mode are dropped, so that a negative position can only come from
    // OneShot.
    logged.positions.clear();
    logged.setPlayMode(SamplePlayer::OneShot);
    pad->build_wave_path(g);
    EXPECT_TRUE(std::any_of(logged.positions.begin(), logged.positions.end(), [](int p) { return p < 0; }));
    EXPECT_FALSE(pad->getWavePath().isEmpty());
    EXPECT_GE(pad->getWavePath().getBounds().getY(), 29.0f) << "the strip from H/2 down";
}

TEST_F(PadTest, AnAdministratorSeesARedMarkOnAClipTheStoreDoesNotKnow)
{
    const auto file = writeWav(folders.getRoot().getChildFile("clips"), "Unknown.wav");
    ASSERT_TRUE(player.getClip().loadFileToClip(file, true));
    ASSERT_TRUE(player.isLoaded());
    auto pad = makePad(player);
    // Any red pixel of the mark's stroke within a few pixels of (W - 12, 12).
    const auto red = [&] {
        const auto image = paintSelf(*pad);
        for (int x = pad->getWidth() - 16; x <= pad->getWidth() - 8; ++x)
            for (int y = 8; y <= 16; ++y)
                if (auto p = image.getPixelAt(x, y); p.getRed() > 150 && p.getGreen() < 80 && p.getBlue() < 80)
                    return true;
        return false;
    };
    // The same pad is painted before and after the rights are granted, which shows that nothing
    // else in this corner is red and that the rights are looked up at each paint.
    EXPECT_FALSE(red());
    ScopedAdmin admin(player.getSharedData());
    EXPECT_TRUE(red());
}

TEST_F(PadTest, DropsLoadOneFileMapAddressesAndAddKnownEffects)
{
    auto pad = makePad(player);
    EXPECT_TRUE(pad->isInterestedInFileDrag({ "/tmp/a.wav" }));
    // Asking about a single file also switches the hover look on; the drop further down must
    // switch it off again.
    EXPECT_TRUE(pad->isDropHovering());
    EXPECT_FALSE(pad->isInterestedInFileDrag({ "/tmp/a.wav", "/tmp/b.wav" }));
    // The file need not exist, because the recording player notes the request in its list of
    // loads.
    pad->filesDropped({ "/tmp/a.wav" }, 5, 5);
    ASSERT_EQ(player.loads.size(), 1u);
    EXPECT_EQ(player.loads[0], juce::File("/tmp/a.wav"));
    EXPECT_FALSE(pad->isDropHovering());

    // A web address whose local copy exists loads that copy, as the waveform view maps it.
    const juce::URL address("https://example.com/files/Drop.wav");
    const auto local = DroppedAddress::toLocalFile(address);
    // An empty file would mean that the address could not be mapped, and the next line would then
    // have no place to write to.
    ASSERT_NE(local, juce::File());
    writeWav(local.getParentDirectory(), local.getFileName());
    pad->itemDropped({ address.toString(false), nullptr, {} });
    ASSERT_EQ(player.loads.size(), 2u);
    EXPECT_EQ(player.loads[1], local);

    // An identifier the known list holds becomes an effect of the player's chain; an unknown one nothing.
    auto* host = player.getEffectsHost();
    ASSERT_NE(host, nullptr);
    juce::PluginDescription type;
    type.name = "Test Gain";
    type.pluginFormatName = "Internal";
    type.fileOrIdentifier = "Test Gain";
    type.uniqueId = 4242;
    player.getSharedData().getKnownPluginList().addType(type);
    // Reads the first slot of the chain afresh at each call, so the same lambda serves before and
    // after a drop.
    const auto wanted = [&] { return host->getPluginRef(0)->getWantedDescription(); };
    // The unknown identifier goes first, while the slot is still empty; a default description has
    // the id 0.
    pad->itemDropped({ "no such plug-in", nullptr, {} });
    EXPECT_EQ(wanted().uniqueId, 0);
    pad->itemDropped({ type.createIdentifierString(), nullptr, {} });
    EXPECT_EQ(wanted().uniqueId, 4242);
    EXPECT_EQ(wanted().name, "Test Gain");
    // The plug-in list is shared data and the copy lies on disk, so both are removed to leave
    // later tests unaffected.
    player.getSharedData().getKnownPluginList().removeType(type);
    local.deleteFile();
}

TEST_F(PadTest, APadWhosePlayerIsGoneDrawsAndTakesNothing)
{
    auto doomed = std::make_unique<RecordingPlayer>();
    auto pad = makePad(*doomed);
    // The pad was given a plain pointer but must notice that its player has gone. The press and
    // the drop have no expectations after them: getting through them without touching the dead
    // player is the test.
    doomed.reset();
    auto image = paintSelf(*pad);
    EXPECT_EQ(image.getPixelAt(30, 30).getAlpha(), 0);
    pad->mouseDown(at(*pad, { 10.0f, 10.0f }));
    pad->filesDropped({ "/tmp/a.wav" }, 1, 1);
}
