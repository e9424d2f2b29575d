// The rows of the browser's right-hand column and the helpers they use.
#include "BrowserFixture.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/AudioPlayer.h"
#include "support/Signals.h"
#include "ui/browser/AssetURL.h"
#include "ui/browser/ImageCheck.h"

namespace
{
using Row = SearchCols::PresetColumn::PresetItem;

// Appends the given nodes themselves, not copies, so a test can compare a row's node with the
// list's child.
juce::ValueTree listOf(std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree list("presets");
    for (const auto& c : children)
        list.appendChild(c, nullptr);
    return list;
}

// Writes the head, then `filler` bytes counting up from 0, then the tail. Tests can so shape a
// file's start and end without real picture data between them.
juce::File writeBytes(const juce::File& file, std::initializer_list<int> head, int filler,
                      std::initializer_list<int> tail)
{
    juce::MemoryOutputStream out;
    for (auto b : head)
        out.writeByte(char(b));
    for (int i = 0; i < filler; ++i)
        out.writeByte(char(i));
    for (auto b : tail)
        out.writeByte(char(b));
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// The runs of columns, along one line of the picture from x0, whose colour differs from the one at x0.
std::vector<juce::Range<int>> runsAlong(const juce::Image& image, int y, int x0)
{
    std::vector<juce::Range<int>> runs;
    const auto background = image.getPixelAt(x0, y);
    int start = -1;
    // Runs one step past the last column, which counts as background, so a run touching the right
    // edge is closed too. Each range ends at the first background column after it.
    for (int x = x0; x <= image.getWidth(); ++x)
    {
        const bool differs = x < image.getWidth() && image.getPixelAt(x, y) != background;
        if (differs && start < 0)
            start = x;
        if (! differs && start >= 0)
        {
            runs.push_back({ start, x });
            start = -1;
        }
    }
    return runs;
}
} // namespace

using BrowserRows = BrowserTest;

TEST_F(BrowserRows, RowsFollowTheListKeepingTheirObjects)
{
    SearchCols::PresetColumn column;
    column.setSize(300, 10);
    auto list = listOf({ item({ { "name", "A" } }), item({ { "id", 1 } }), item({ { "title", "B" } }),
                         item({ { "name", "C" } }), item({ { "name", "D" } }) });
    column.setPresets(list);
    ASSERT_EQ(column.getNumRows(), 4) << "the child with neither name nor title has no row";
    // Child 1 has only an id and is skipped, so row 1 belongs to child 2; row and child indices
    // are not the same.
    EXPECT_EQ(column.getRow(1)->getNode(), list.getChild(2));

    // The pointers are kept to show that setting the same list again reuses the row objects
    // instead of building new ones.
    std::vector<Row*> before;
    for (int i = 0; i < column.getNumRows(); ++i)
        before.push_back(column.getRow(i));
    column.setPresets(list);
    for (int i = 0; i < column.getNumRows(); ++i)
        EXPECT_EQ(column.getRow(i), before[size_t(i)]) << "row " << i << " kept";

    // The higher index goes first, so that 3 still means "C" in the next call. What stays is "A",
    // the nameless child and "B", which makes two rows.
    list.removeChild(4, nullptr);
    list.removeChild(3, nullptr);
    column.setPresets(list);
    ASSERT_EQ(column.getNumRows(), 2);
    EXPECT_EQ(column.getRow(0), before[0]);
    EXPECT_EQ(column.getRow(1), before[1]);

    for (int k = 0; k < column.getNumRows(); ++k)
        EXPECT_EQ(column.getRow(k)->getBounds(), juce::Rectangle<int>(0, 20 * k, 300, 20));
    // Two rows and one spare: 3 x 20 = 60.
    EXPECT_EQ(column.getHeight(), 20 * 3) << "one empty row's height below the last";

    // An invalid tree serves as an empty list and removes all rows.
    column.setPresets({});
    EXPECT_EQ(column.getNumRows(), 0);
}

TEST_F(BrowserRows, TheAssetAddressPrefersTheRowsOwnPreview)
{
    // The row gains one property at a time, and each step must change the answer: nothing, the
    // child's preview, the child's download, then the row's own preview.
    auto row = item({ { "name", "A" } });
    EXPECT_TRUE(getAssetURL(row).isEmpty());
    auto asset = item({ { "preview_link", "https://cdn.example/p.mp3" } }, "asset");
    row.appendChild(asset, nullptr);
    EXPECT_EQ(getAssetURL(row).toString(true), "https://cdn.example/p.mp3");
    // `asset` refers to the same node that was attached to the row, so this change is visible
    // through the row.
    asset.setProperty("download_link", "https://cdn.example/d.wav", nullptr);
    EXPECT_EQ(getAssetURL(row).toString(true), "https://cdn.example/d.wav");
    row.setProperty("preview_link", "https://cdn.example/own.mp3", nullptr);
    EXPECT_EQ(getAssetURL(row).toString(true), "https://cdn.example/own.mp3");
}

TEST_F(BrowserRows, PictureFilesAreCompleteOnlyWithTheirFinalMarker)
{
    const auto dir = folders.getRoot();
    // Only the ends of the file are judged: holed.jpg passes although its middle is no picture
    // data. PNG and JPEG need their closing bytes, while picture.gif passes on its opening bytes
    // alone. The PNG start in disguised.gif fails in spite of the file's name, and a missing file
    // counts as incomplete.
    const std::vector<std::pair<juce::File, bool>> cases {
        { writeBytes(dir.getChildFile("cut.png"), { 0x89, 'P', 'N', 'G' }, 40, {}), false },
        { writeBytes(dir.getChildFile("tiny.png"), { 0x89, 'P', 'N' }, 0, {}), false },
        { writeBytes(dir.getChildFile("whole.png"), { 0x89, 'P', 'N', 'G' }, 40,
                     { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 }),
          true },
        { writeBytes(dir.getChildFile("holed.jpg"), { 0xff, 0xd8, 0xff }, 10, { 0xff, 0xd9 }), true },
        { writeBytes(dir.getChildFile("cut.jpeg"), { 0xff, 0xd8, 0xff }, 10, { 0x12 }), false },
        { writeBytes(dir.getChildFile("picture.gif"), { 'G', 'I', 'F', '8' }, 10, {}), true },
        { writeBytes(dir.getChildFile("disguised.gif"), { 0x89, 'P', 'N', 'G' }, 10, {}), false },
        { dir.getChildFile("missing.png"), false },
    };
    for (const auto& [file, complete] : cases)
        EXPECT_EQ(ImageCheck::isImageComplete(file), complete) << file.getFileName();
}

TEST_F(BrowserRows, APictureStatingMoreThanTheLimitIsNotDecoded)
{
    const auto dir = folders.getRoot();
    juce::Image small(juce::Image::RGB, 8, 6, true);
    const auto smallFile = dir.getChildFile("small.png");
    {
        juce::FileOutputStream out(smallFile);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(small, out));
    }
    // The untouched file must load, so the later refusal comes from the altered header and not
    // from the way the file was written.
    EXPECT_EQ(ImageCheck::loadBounded(smallFile).getBounds(), juce::Rectangle<int>(0, 0, 8, 6));

    // The same file with its header claiming 30000 x 30000.
    juce::MemoryBlock data;
    smallFile.loadFileAsData(data);
    auto* bytes = static_cast<juce::uint8*>(data.getData());
    // A PNG states its width at byte 16 and its height at byte 20, each in four bytes with the
    // highest first. 0x7530 is 30000.
    for (int at : { 16, 20 })
    {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 0x75;
        bytes[at + 3] = 0x30;
    }
    const auto huge = dir.getChildFile("huge.png");
    huge.replaceWithData(data.getData(), data.getSize());
    // Reading back the claimed size shows that the header was understood, although the picture is
    // then refused.
    EXPECT_EQ(ImageCheck::statedSize(huge), juce::Point<int>(30000, 30000));
    EXPECT_FALSE(ImageCheck::loadBounded(huge).isValid());

    const auto gif = writeBytes(dir.getChildFile("p.gif"), { 'G', 'I', 'F', '8', '9', 'a' }, 20, {});
    EXPECT_FALSE(ImageCheck::loadBounded(gif).isValid()) << "only PNG and JPEG are decoded";
}

TEST_F(BrowserRows, TagsBecomePillsFromTheRightEdgeAndStopBeforeX120)
{
    // The empty name leaves only the pills on the scanned line. The blank between two commas makes
    // no pill, so four parts give three runs.
    Row row(item({ { "name", "" }, { "tags", "drum, loop, , 808" } }));
    row.setSize(300, 20);
    auto runs = runsAlong(render(row), 5, 170);
    ASSERT_EQ(runs.size(), 3u);
    const auto font = StyleSheet::getFont({ 10.0f, juce::Font::plain }, StyleSheet::standardKerning);
    // A pill is as wide as its text plus 8 pixels; the right-most one ends 4 pixels before the
    // row's edge, at 296.
    const int width808 = int(font.getStringWidthFloat("808")) + 8;
    EXPECT_NEAR(runs.back().getEnd(), 296, 1);
    EXPECT_NEAR(runs.back().getLength(), width808, 2) << "the right-most pill holds 808";

    // Eight tags are more than the room between x = 120 and the right edge can take, so some must
    // be dropped.
    Row crowded(item({ { "name", "" }, { "tags", "alpha, beta, gamma, delta, epsilon, zeta, eta, theta" } }));
    crowded.setSize(300, 20);
    runs = runsAlong(render(crowded), 5, 100);
    ASSERT_FALSE(runs.empty());
    // 119 instead of 120 leaves one pixel for the softened edge of a pill.
    EXPECT_GE(runs.front().getStart(), 119);
}

TEST_F(BrowserRows, SelectedRowsAreTwiceAsBrightAndEvenRowsDarker)
{
    // Without names or tags, the pixel sampled at (150, 10) shows the bare row background.
    auto list = listOf({ item({ { "name", "" } }), item({ { "name", "" } }) });
    // The two rows differ only in their node's place in the list, 0 and 1, so that place must
    // decide which one is darker.
    Row even(list.getChild(0)), odd(list.getChild(1));
    for (auto* r : { &even, &odd })
        r->setSize(300, 20);
    const auto brightness = [](Row& r) { return render(r).getPixelAt(150, 10).getBrightness(); };

    // The unselected odd row is the yardstick: selecting it should double the brightness, and the
    // even row should have three quarters of it.
    const auto plain = brightness(odd);
    odd.selected = true;
    EXPECT_NEAR(brightness(odd) / plain, 2.0f, 0.06f);
    odd.selected = false;
    EXPECT_NEAR(brightness(even) / plain, 0.75f, 0.03f);

    Row narrow(item({ { "name", "Narrow" }, { "tags", "x" } }));
    narrow.setSize(29, 20);
    // The image starts fully transparent, so anything painted, even in black, would leave an alpha
    // above 0.
    juce::Image image(juce::Image::ARGB, 29, 20, true);
    {
        juce::Graphics g(image);
        narrow.paintEntireComponent(g, true);
    }
    for (int x = 0; x < 29; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << "a row under 30 wide draws nothing";
}
