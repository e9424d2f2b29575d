// A row's play button, its drag and its playing look.
#include "BrowserFixture.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/AudioPlayer.h"

namespace
{
using Row = SearchCols::PresetColumn::PresetItem;

// Builds a mono 16-bit tone of 4410 samples, a tenth of a second at 44100 Hz. The writer owns
// `out` and deletes it, so the bytes are copied into `result` before the inner block ends.
juce::MemoryBlock wavBytes()
{
    juce::MemoryOutputStream* out = new juce::MemoryOutputStream();
    juce::MemoryBlock result;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out, 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone(1, 4410);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.25f * std::sin(float(i) * 0.05f));
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
        // Flushing brings the header's length up to date; bytes copied earlier could describe a
        // file with no samples.
        writer->flush();
        result = out->getMemoryBlock();
    }
    return result;
}

// Creates the parent folder first, as the place for a downloaded copy may not exist yet.
juce::File writeWav(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    const auto data = wavBytes();
    file.replaceWithData(data.getData(), data.getSize());
    return file;
}
} // namespace

class BrowserRowPreview : public BrowserTest
{
protected:
    // The preview player is made ready before a test asks it to play.
    BrowserRowPreview() { player()->prepareToPlay(512, 48000.0); }

    // Runs before the base fixture's members are destroyed, so the player lets go of its file
    // while the fixture is still whole.
    ~BrowserRowPreview() override
    {
        if (auto* p = player())
            p->unload();
    }

    AudioPlayer* player() { return plugin.getSharedData().getPreviewPlayer(); }

    // Calls the row's handler directly, at mid-height of a row 20 pixels high; x alone decides
    // whether the play button is hit.
    void press(Row& row, int x) { row.mouseDown(eventOn(row, { x, 10 })); }
};

TEST_F(BrowserRowPreview, APressOnThePlayButtonPlaysTheLocalFileElseTheAddress)
{
    const auto wav = writeWav(folders.getRoot().getChildFile("loop.wav"));
    Row local(item({ { "name", "Loop" }, { "path", wav.getFullPathName() } }));
    local.setSize(300, 20);
    // x = 30 lies beside the play button and x = 10 on it.
    press(local, 30);
    EXPECT_FALSE(player()->isPlaying()) << "only the play button previews";
    press(local, 10);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(player()->getPlayingItem(), wav.getFullPathName());
    // Without unloading, the later wait for isPlaying() would be met by this file still playing.
    player()->unload();

    // An upper-case extension is not taken from the path: the address's local copy is played instead.
    service.setReply("media/Loud.wav", LoopbackWebService::Reply::bytes(wavBytes(), "audio/wav"));
    const auto address = service.endpoint("media/Loud.wav");
    const auto upper = writeWav(folders.getRoot().getChildFile("LOUD.WAV"));
    Row shouting(
        item({ { "name", "Loud" }, { "path", upper.getFullPathName() }, { "preview_link", address.toString(false) } }));
    shouting.setSize(300, 20);
    press(shouting, 10);
    // The address has to be fetched first, so this start is awaited, while a local file is
    // expected to play at once.
    ASSERT_TRUE(pumpMessagesUntil([&] { return player()->isPlaying(); }));
    EXPECT_EQ(player()->getPlayingItem(), address.toString(true)) << "no local copy yet: the player fetches it";
    EXPECT_EQ(service.count("media/Loud.wav"), 1);

    player()->unload();
    // Places a file exactly where a download of this address is looked for. The next press must
    // play it, and the request count staying at 1 shows that nothing was fetched again.
    const auto copy = writeWav(getLocalFileForDownload(address));
    press(shouting, 10);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(player()->getPlayingItem(), copy.getFullPathName());
    EXPECT_EQ(service.count("media/Loud.wav"), 1);
}

TEST_F(BrowserRowPreview, TheTriangleIsLightGreenWhileTheRowsAddressPlays)
{
    service.setReply("media/Tone.wav", LoopbackWebService::Reply::bytes(wavBytes(), "audio/wav"));
    const auto address = service.endpoint("media/Tone.wav");
    Row row(item({ { "name", "Tone" }, { "preview_link", address.toString(false) } }));
    row.setSize(300, 20);
    // Draws the row anew on each call and reads a pixel inside the triangle, so it reflects the
    // player's state at that moment.
    const auto triangleGreen = [&] { return render(row).getPixelAt(8, 10).getGreen(); };

    const auto idle = triangleGreen();
    // Starts the player without pressing the row, so the row has to recognise its own address as
    // the one playing.
    player()->play(address);
    ASSERT_TRUE(pumpMessagesUntil([&] { return player()->isPlaying(); }));
    const auto playing = triangleGreen();
    EXPECT_LT(idle, 110) << "dark green";
    EXPECT_GT(playing, 150) << "light green";
}

TEST_F(BrowserRowPreview, ADragOfTenPixelsCarriesThePathElseTheDownloadElseThePreview)
{
    struct Case
    {
        juce::ValueTree row;
        const char* carried;
    };
    // Each row lacks the strongest property of the one before it, which fixes the order: path,
    // then download_link, then preview_link.
    const std::vector<Case> cases {
        { item({ { "name", "A" }, { "path", "/x/a.wav" }, { "download_link", "https://d/a" } }), "/x/a.wav" },
        { item({ { "name", "B" }, { "download_link", "https://d/b" }, { "preview_link", "https://p/b" } }),
          "https://d/b" },
        { item({ { "title", "C" }, { "preview_link", "https://p/c" } }), "https://p/c" },
    };
    for (const auto& c : cases)
    {
        Row row(c.row);
        row.setSize(300, 20);
        row.mouseDown(eventOn(row, { 50, 10 }));
        // The last argument is where the button went down, so the distance is 59 - 50 = 9 here and
        // 60 - 50 = 10 in the next drag, the first that counts.
        row.mouseDrag(eventOn(row, { 59, 10 }, juce::ModifierKeys::leftButtonModifier, 1, { 50, 10 }));
        EXPECT_TRUE(row.getLastDragDescription().isEmpty()) << "9 pixels are not a drag";
        row.mouseDrag(eventOn(row, { 60, 10 }, juce::ModifierKeys::leftButtonModifier, 1, { 50, 10 }));
        EXPECT_EQ(row.getLastDragDescription(), c.carried);
    }
}
