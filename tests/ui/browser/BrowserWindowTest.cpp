// The browser window: its properties box, what "Load" does in either browse mode, and its lifetime.
#include "BrowserFixture.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/player/SamplePlayer.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/PropertiesBox.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/SettingsWindow.h"

namespace
{
// Makes a short silent mono file in memory. The writer owns `out`, but the returned block is
// copied before the writer is destroyed, so it stays valid.
juce::MemoryBlock silentWav()
{
    auto* out = new juce::MemoryOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out, 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> tone(1, 4410);
    tone.clear();
    writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    writer->flush();
    return out->getMemoryBlock();
}
} // namespace

class BrowserWindow : public BrowserTest
{};

TEST_F(BrowserWindow, ThePropertiesBoxShowsOnlyWithASelection)
{
    PresetBrowserLayout window(&plugin);
    EXPECT_EQ(window.getBounds().getWidth(), 550);
    EXPECT_EQ(window.getBounds().getHeight(), 600);
    EXPECT_FALSE(window.getPropertiesBox().isVisible());
    // With a margin of 10 on each side, 550 x 600 leaves 530 x 580 for the search.
    EXPECT_EQ(window.getSearchLayout().getBounds(), juce::Rectangle<int>(10, 10, 530, 580));

    window.selectionChanged(item({ { "name", "A" } }));
    EXPECT_TRUE(window.getPropertiesBox().isVisible());
    // The box takes 40 pixels from the bottom: the search shrinks from 580 to 540 and ends at y =
    // 550, where the box begins.
    EXPECT_EQ(window.getSearchLayout().getBounds(), juce::Rectangle<int>(10, 10, 530, 540));
    EXPECT_EQ(window.getPropertiesBox().getBounds(), juce::Rectangle<int>(10, 550, 530, 40));

    window.getSearchLayout().clearSearch();
    EXPECT_FALSE(window.getPropertiesBox().isVisible()) << "a cleared search hides the box";
}

TEST_F(BrowserWindow, LoadShowsForPresetsAndClipsAndTheLineNamesPackAndAuthor)
{
    PropertiesBox box(&plugin);
    box.setSize(530, 40);
    // A "preset_name", "presetName" or "title" makes a node loadable whatever its type. A plain
    // "name" does so for a "preset" but not for a "pack", and an invalid node is not loadable.
    const std::vector<std::pair<juce::ValueTree, bool>> cases {
        { item({ { "preset_name", "A" } }, "row"), true },
        { item({ { "presetName", "A" } }, "row"), true },
        { item({ { "title", "A" } }, "row"), true },
        { item({ { "name", "A" } }, "preset"), true },
        { item({ { "name", "P" }, { "producer", "X" } }, "pack"), false },
        { juce::ValueTree(), false },
    };
    for (const auto& [node, loadable] : cases)
    {
        box.setItem(node);
        EXPECT_EQ(box.getLoadButton().isVisible(), loadable) << node.toXmlString();
    }

    box.setItem(item({ { "name", "A" }, { "pack", "P" }, { "producer", "X" } }));
    EXPECT_EQ(box.getLine(), "A     Pack: P     By: X");

    juce::ValueTree pack("pack");
    pack.setProperty("name", "Q", nullptr);
    // This row has no "pack" of its own, so the line has to take the name from the parent node.
    auto row = item({ { "title", "B" } });
    pack.appendChild(row, nullptr);
    box.setItem(row);
    EXPECT_EQ(box.getLine(), "B     Pack: Q") << "the pack from the parent, no author";
}

TEST_F(BrowserWindow, LoadInPresetModeLoadsByNameAndHidesTheWindow)
{
    // Puts preset "A" on disk first, because the load further down looks it up by name and pack.
    writePreset(userPluginFolder(), "P", "A");
    PresetBrowserLayout window(&plugin);
    auto& box = window.getPropertiesBox();

    // Both names are present but empty, so a click must do nothing.
    box.setItem(item({ { "preset_name", "" }, { "name", "" } }));
    box.getLoadButton().triggerClick();
    // The click is delivered as a message; pumping gives a wrong hide the chance to show before
    // the check.
    pump(50);
    EXPECT_TRUE(window.isVisible()) << "nothing to load without a name";

    box.setItem(item({ { "preset_name", "A" }, { "pack", "P" } }));
    box.getLoadButton().triggerClick();
    // The window is checked only once the plugin reports the new preset's name, since the click is
    // handled later.
    ASSERT_TRUE(pumpMessagesUntil([&] { return plugin.getCurrentMetadata()["name"].toString() == "A"; }));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(BrowserWindow, LoadInAudioModeFetchesAnUnownedClipsPreviewThenLoadsIt)
{
    SamplePlayer sampler;
    PresetBrowserLayout window(&sampler);
    auto& box = window.getPropertiesBox();
    const auto preview = service.endpoint("media/Preview.wav");
    service.setReply("media/Preview.wav", LoopbackWebService::Reply::bytes(silentWav(), "audio/wav"));
    // Worked out beforehand, so the test can watch for the download and later compare it with the
    // loaded clip.
    const auto local = getLocalFileForDownload(preview);

    // The clip has both links but is not owned, so the preview must be chosen and the full file
    // never requested.
    box.setItem(item({ { "id", 5 },
                       { "title", "Clip" },
                       { "owned", false },
                       { "download_link", service.endpoint("media/Full.wav").toString(false) },
                       { "preview_link", preview.toString(false) } }));
    box.getLoadButton().triggerClick();
    // The file's existence alone is not enough; the client must also report that no download is
    // running before the second click.
    ASSERT_TRUE(pumpMessagesUntil([&] { return local.existsAsFile() && ! sampler.getWebClient().isDownloading({}); }));
    // The first click only fetches, so the window stays open; the second finds the local copy,
    // loads it and hides the window.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(service.count("media/Full.wav"), 0);

    box.getLoadButton().triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.isVisible(); }));
    EXPECT_EQ(sampler.getClip().getFile(), local);
}

TEST_F(BrowserWindow, ClosingTheSettingsWindowDeletesTheBrowserOnce)
{
    // A SafePointer does not own the component and turns null when it is deleted, which lets the
    // test observe the deletion without causing it.
    juce::Component::SafePointer<juce::Component> browser(new PresetBrowserLayout(&plugin));
    Screen::show(browser.getComponent(), plugin.getName() + " Presets");
    pump(100);
    ASSERT_EQ(Screen::getNumOpen(), 1);
    Screen::closeAll();
    pump(50);
    // The test has no delete of its own, so a null pointer here means that closing the screen
    // removed the browser.
    EXPECT_EQ(browser.getComponent(), nullptr);
}
