// The result area with the real main processor: a pack from the service downloaded from its card, and a
// picture of the whole area for a person to look at.
#include "BrowserFixture.h"
#include "framework/state/PresetFiles.h"
#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "online/PackDownloader.h"
#include "sampler/AudioPlayer.h"
#include "support/ReviewImages.h"
#include "turntable/VantorelProcessor.h"

namespace
{
// Counts deliveries, not sends: a broadcaster merges messages still pending into one callback, and
// the callbacks arrive while the test pumps messages.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Builds a tenth of a second of silence in memory. The writer owns the stream, so the bytes are
// copied out while it is still alive, and the flush comes first because it brings the sizes in the
// WAV header up to date.
juce::MemoryBlock wavBytes()
{
    auto* out = new juce::MemoryOutputStream();
    juce::MemoryBlock result;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out, 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> tone(1, 4410);
    tone.clear();
    writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    writer->flush();
    return out->getMemoryBlock();
}
} // namespace

class BrowserEndToEnd : public BrowserTest
{
protected:
    // Gives the library the pack's details first and then shows the card under the same id and
    // product, so the two can be matched. Names go into the JSON unescaped, joined by quote,
    // comma, quote: A and B become ["A","B"]. An empty list would yield one empty name.
    void mergePack(SearchLayout& panel, const juce::String& product, int id, const juce::StringArray& presets)
    {
        juce::ValueTree details("response");
        JsonToJuceReader reader;
        reader.ReadJsonSynchronous(R"({"id":)" + juce::String(id) + R"(,"name":"P","plugin":")" + product
                                       + R"(","presets":[")" + presets.joinIntoString(R"(",")") + R"("]})",
                                   details);
        library().updatePackMeta(product, details);
        panel.addPackResult(item({ { "name", "P" }, { "id", id }, { "plugin", product } }, "pack"));
    }
};

TEST_F(BrowserEndToEnd, ACardsDownloadInstallsThePackForTheMainProcessor)
{
    VantorelProcessor processor;
    auto& panel = openLayout(&processor);
    mergePack(panel, "Vantorel", 3, { "A", "B", "C", "D" });
    // The same answer serves all four preset requests. It carries no preset name, so the names
    // checked at the end come from the pack's details.
    service.setReply("presets/get_preset/", LoopbackWebService::Reply::json(R"({"preset":{"pack_id":3,"pack":"P"}})"));
    service.setDefaultReply(LoopbackWebService::Reply::text("preset"));
    settle();
    ASSERT_EQ(packs().getNumCards(), 1);
    auto& card = *packs().getCard(0);
    ASSERT_TRUE(card.downloadButton.isVisible());

    // Answers of the library's own client each bring a change message too: those asked so far are in, and
    // the pack's details, which the download asks again, stay unanswered while the download runs.
    sent("presets/get_presets/");
    pump(200);
    service.setReply("presets/get_pack/", LoopbackWebService::Reply::held(30000));
    ChangeCounter changes;
    library().addChangeListener(&changes);
    card.downloadButton.triggerClick();
    EXPECT_TRUE(pumpMessagesUntil([&] { return card.downloadButton.getToggleState(); })) << "the progress shows";
    // Waits for the downloader's thread and the library's own flag, as either may finish before
    // the other.
    ASSERT_TRUE(pumpMessagesUntil(
        [&] { return ! library().getPackDownloader().isThreadRunning() && ! library().isDownloadingPack(3); }, 20000));
    // Lets the card return to normal and late change messages arrive, so that a second one would
    // still be counted. The listener is a local and has to be removed before it goes out of scope.
    pump(400);
    library().removeChangeListener(&changes);

    EXPECT_FALSE(card.downloadButton.getToggleState()) << "back to normal";
    EXPECT_EQ(processor.getPresetsInPack("P"), (juce::StringArray { "A", "B", "C", "D" }));
    const auto folder = PresetFiles::pluginFolder(presetDir(), "Vantorel").getChildFile("P");
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, true, "*.tmp").isEmpty());
    // One message for the whole pack, not one for each of its four presets.
    EXPECT_EQ(changes.count, 1);
    service.releaseHeld();
}

TEST_F(BrowserEndToEnd, APictureOfTheResultArea)
{
    auto* player = plugin.getSharedData().getPreviewPlayer();
    player->prepareToPlay(512, 48000.0);
    service.setReply("media/row4.wav", LoopbackWebService::Reply::bytes(wavBytes(), "audio/wav"));
    // Held replies keep the second pack's download unfinished, so its progress is still showing
    // when the picture is taken.
    service.setReply("presets/get_preset/", LoopbackWebService::Reply::held(20000));
    auto& panel = openLayout();
    panel.setSize(530, 540);

    mergePack(panel, "Test Plugin", 3, { "A", "B", "C", "D" });
    panel.addPackResult(item({ { "name", "Downloading" }, { "id", 4 }, { "plugin", "Test Plugin" } }, "pack"));
    panel.addPackResult(item({ { "name", "Online Only" }, { "id", 5 } }, "pack"));
    for (int i = 0; i < 12; ++i)
    {
        auto row = item({ { "id", 50 + i }, { "name", "Row " + juce::String(i) }, { "tags", "drum, loop, 808" } });
        // Rows 1, 4, 7 and 10 get a preview link; of these, row 4 has real audio behind it and is
        // the one played.
        if (i % 3 == 1)
            row.setProperty("preview_link", service.endpoint("media/row" + juce::String(i) + ".wav").toString(false),
                            nullptr);
        panel.addPresetResultToPack("P", row, true);
    }
    settle();
    ASSERT_EQ(packs().getNumCards(), 4) << "All, P, Downloading, Online Only";

    const auto cardNamed = [this](const juce::String& name) {
        for (int i = 0; i < packs().getNumCards(); ++i)
            if (packs().getCard(i)->packNode["name"] == name)
                return packs().getCard(i);
        // The cast gives both returns the same pointer type, which the lambda's deduced return
        // type requires.
        return static_cast<SearchCols::PackColumn::PackItem*>(nullptr);
    };
    ASSERT_NE(cardNamed("P"), nullptr);
    auto& pictured = *cardNamed("P");
    // The picture is set directly on the card, with no request involved. The inner block ends the
    // drawing before the card is used again.
    pictured.image = juce::Image(juce::Image::RGB, 256, 256, false);
    {
        juce::Graphics g(pictured.image);
        g.setGradientFill(
            juce::ColourGradient(juce::Colours::teal, 0.0f, 0.0f, juce::Colours::purple, 256.0f, 256.0f, false));
        g.fillAll();
    }
    // All twelve rows were added to P, so focusing its card is what brings them into the row
    // column.
    cols().mouseDown(eventOn(pictured, { 20, 20 }));
    juce::ValueTree downloadingDetails("response");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(R"({"id":4,"name":"Downloading","plugin":"Test Plugin","presets":["X","Y"]})",
                               downloadingDetails);
    // The details with the two presets must be in the library before the download of pack 4 is
    // asked for.
    library().updatePackMeta("Test Plugin", downloadingDetails);
    library().downloadPack("Test Plugin", 4);
    ASSERT_EQ(rows().getNumRows(), 12);
    cols().mouseDown(eventOn(*rows().getRow(2), { 100, 10 }));
    player->play(service.endpoint("media/row4.wav"));
    EXPECT_TRUE(pumpMessagesUntil([&] { return player->isPlaying(); }));
    pump(900);

    // The pixels are not compared with anything; the test checks only that the file was written.
    const auto file = ReviewImages::write(render(panel), "browser-result-area");
    EXPECT_TRUE(file.existsAsFile());
    // Cancelling comes before the release, so that the freed reply does not carry the download on
    // to its next preset.
    library().cancelPackDownload();
    service.releaseHeld();
    player->unload();
}
