// The preset browser of the bundle, opened and driven by real X pointer events at the positions its UI
// reports give, against the stand-in service that the isolated home's settings name: one online pack
// listed with its rows and picture, then downloaded into the isolated home from its card.
#include "framework/util/Folders.h"
#include "support/BundleWindowTest.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Opens the preset browser, checks that one online pack appears with its four rows and its
// picture, then downloads it from its card and checks the files written. The fixture answers each
// service request from canned data in which pack id 3 and name "P" tie the replies together. The
// helpers turn report lines into screen areas and name lists, and measure how much of the saved
// window picture shows this colour. The card's area is kept from the first full report and used
// twice, to find the picture and later to pick out the card's own download button.
const juce::Colour pictureColour { 0xff3c78c8 };

juce::Rectangle<int> screenArea(const UiReportFile::Line& line, double scale)
{
    // The position is already in screen pixels while the size is in the window's units, so only
    // the size is scaled: a width of 100 at scale 1.5 becomes 150.
    return { line.screen.x, line.screen.y, juce::roundToInt(line.bounds.getWidth() * scale),
             juce::roundToInt(line.bounds.getHeight() * scale) };
}

juce::StringArray namesOf(const UiReportFile& report, const juce::String& className)
{
    juce::StringArray names;
    // Hidden components are left out and a repeated name counts once. Names come in report order,
    // so callers that compare lists sort them first.
    for (auto& l : report.lines)
        if (l.showing && l.className == className)
            names.addIfNotAlreadyThere(l.name);
    return names;
}

juce::MemoryBlock picture()
{
    // A single flat colour, stored losslessly as PNG, so any part of the drawn picture can be
    // tested for the same hue.
    juce::Image image(juce::Image::RGB, 256, 256, false);
    image.clear(image.getBounds(), pictureColour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// The share of an area of the picture in the pack picture's hue: the card draws it see-through over the
// window's background, which keeps the hue and lowers only saturation and brightness.
float pictureShare(const juce::File& png, juce::Rectangle<int> area)
{
    const auto image = juce::ImageFileFormat::loadFrom(png);
    // An image that could not be loaded has empty bounds, so the share is 0 and the caller can
    // simply poll again. This also keeps the division below from dividing by zero.
    area = area.getIntersection(image.getBounds());
    if (area.isEmpty())
        return 0.0f;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The colour (60, 120, 200) has a hue of about 0.595 and a saturation of 0.7. The
            // saturation limit drops near-grey pixels, whose hue says little.
            count += std::abs(c.getHue() - pictureColour.getHue()) < 0.03f && c.getSaturation() > 0.3f ? 1 : 0;
        }
    return float(count) / float(area.getWidth() * area.getHeight());
}
} // namespace

class Vst3Browser : public BundleWindowTest
{
protected:
    static constexpr const char* cardClass = "SearchCols::PackColumn::PackItem";
    static constexpr const char* rowClass = "SearchCols::PresetColumn::PresetItem";

    void SetUp() override
    {
        BundleWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto imageLink = service.getBaseAddress() + "img/p.png";
        service.setReply("img/p.png", LoopbackWebService::Reply::bytes(picture(), "image/png"));
        service.setReply("presets/search_packs/",
                         LoopbackWebService::Reply::json(R"({"packs":[{"id":3,"name":"P","plugin":"Vantorel",)"
                                                         R"("image_link":")"
                                                         + imageLink + R"("}]})"));
        juce::String rows;
        // Builds ids 11 to 14 with names "A" to "D", all in pack 3; the comma goes before every
        // row but the first to keep the JSON valid.
        for (int i = 0; i < 4; ++i)
            rows << (i > 0 ? "," : "") << R"({"id":)" << 11 + i << R"(,"name":")" << juce::String::charToString('A' + i)
                 << R"(","pack":"P","pack_id":3})";
        service.setReply("presets/get_presets/", LoopbackWebService::Reply::json(R"({"presets":[)" + rows + "]}"));
        service.setReply("presets/get_pack/",
                         LoopbackWebService::Reply::json(R"({"id":3,"name":"P","plugin":"Vantorel",)"
                                                         R"("image_link":")"
                                                         + imageLink + R"(","presets":["A","B","C","D"]})"));
        service.setReply("presets/get_preset/",
                         LoopbackWebService::Reply::json(R"({"preset":{"pack_id":3,"pack":"P"}})"));
        // Every preset gets the same body, so the test tells the downloads apart by file name and
        // not by content.
        service.setReply("presets/download_preset/", LoopbackWebService::Reply::text("preset"));
    }
};

TEST_F(Vst3Browser, ListsAnOnlinePackAndDownloadsItFromItsCard)
{
    const auto packFolder = presetDir().getChildFile("Vantorel/P");
    ASSERT_FALSE(packFolder.exists()) << "no local presets";

    ASSERT_TRUE(open());
    const auto main = report("AP_Editor", 1);
    const auto* browse = shallowest(main, {}, "browse presets");
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(driver.click(browse->screenBounds().getCentre()));

    report("browser", 1);
    // Both requests must have arrived before the loop below takes the first of each.
    ASSERT_TRUE(pumpUntil(
        [&] { return service.count("presets/get_presets/") > 0 && service.count("presets/search_packs/") > 0; },
        10000));
    for (const auto* path : { "presets/get_presets/", "presets/search_packs/" })
        EXPECT_EQ(service.getRequests(path)[0].field("product_name"), "Vantorel") << path;

    const juce::StringArray expectedRows { "A", "B", "C", "D" };
    auto browser = reportWhere("browser", [&](const UiReportFile& r) {
        auto rows = namesOf(r, rowClass);
        rows.sort(false);
        return namesOf(r, cardClass).contains("P") && rows == expectedRows;
    });
    EXPECT_TRUE(namesOf(browser, cardClass).contains("P")) << namesOf(browser, cardClass).joinIntoString("|");
    auto rows = namesOf(browser, rowClass);
    rows.sort(false);
    EXPECT_EQ(rows, expectedRows) << rows.joinIntoString("|");
    const auto* card = shallowest(browser, cardClass, "P");
    ASSERT_NE(card, nullptr);
    // Kept by value, because the report that the card's line belongs to is replaced further down.
    const auto cardArea = screenArea(*card, panelScale);

    // The picture is of the window's own size: the card's middle, back in the window's units.
    const auto origin = browser.lines.getFirst().screen;
    // Undoes the window's offset and scale. With the window at (100, 60) and scale 1.5, a card at
    // (130, 90) of 150 x 60 pixels becomes (20, 20) of 100 x 40, and trimming 4 from each side
    // keeps the card's edges out of the measurement.
    const auto inPicture = ((cardArea - origin).toDouble() / panelScale).toNearestInt().reduced(4);
    const auto png = reports.getChildFile("browser.png");
    // The file is read afresh on each poll, since the picture may be fetched and drawn only after
    // the card is listed. The 0.6 leaves room for whatever else the card draws over it.
    EXPECT_TRUE(pumpUntil([&] { return png.existsAsFile() && pictureShare(png, inPicture) > 0.6f; }, 10000))
        << "the card shows the pack's picture: " << service.count("img/p.png") << " fetches, "
        << pictureShare(png, inPicture) << " of " << inPicture.toString();
    ASSERT_TRUE(driver.click(centreOf(*card, panelScale)));

    // The card's own download button, once the pack's details are in.
    const auto downloadIn = [&](const UiReportFile& r) -> const UiReportFile::Line* {
        // Other buttons may carry the same name, so only one whose centre lies inside the card's
        // area is taken. That area was measured before the click, so the card must not have moved
        // since.
        for (auto& l : r.lines)
            if (l.showing && l.name == "download" && cardArea.contains(centreOf(l, panelScale)))
                return &l;
        return nullptr;
    };
    browser = reportWhere("browser", [&](const UiReportFile& r) { return downloadIn(r) != nullptr; });
    // Looked up again in the report that is kept, as the pointer found inside the wait was only
    // compared with null.
    const auto* download = downloadIn(browser);
    ASSERT_NE(download, nullptr) << "no download button on P's card";
    ASSERT_TRUE(driver.click(centreOf(*download, panelScale)));

    const auto written = [&] {
        juce::StringArray names;
        for (const auto& f : packFolder.findChildFiles(juce::File::findFiles, false, "*.fx"))
            names.add(f.getFileNameWithoutExtension());
        // Folder listings come in no fixed order, so the names are sorted to match the expected
        // list.
        names.sort(false);
        return names;
    };
    EXPECT_TRUE(pumpUntil([&] { return written() == expectedRows; }, 20000)) << written().joinIntoString("|");
    // Gives any work still under way a moment to finish before the search, which includes
    // subfolders, for leftover temporary files.
    PeerMouse::pump(300);
    EXPECT_TRUE(packFolder.findChildFiles(juce::File::findFiles, true, "*.tmp").isEmpty());
}
