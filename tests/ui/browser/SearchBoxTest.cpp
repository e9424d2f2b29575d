// The browser's search field: the placeholder, the clear mark and what each look paints.
#include "ui/browser/SearchBox.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent clickAt(juce::Component& c, juce::Point<int> at) { return ToolkitEvents::at(c, at.toFloat(), {}); }

// Each notified text is kept in order, so a test can check both that a change was announced and
// that a silent one was not.
struct TextRecorder : juce::Label::Listener
{
    void labelTextChanged(juce::Label* label) override { texts.add(label->getText()); }
    juce::StringArray texts;
};

// The loops run over the first image, so both must have the same size. They do here, as the box is
// not resized between renders.
bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

class SearchBoxTest : public ::testing::Test
{
protected:
    SearchBoxTest()
    {
        // The style is installed before anything is painted, so each render uses the toolkit's
        // look.
        StyleSheet::installAsDefault();
        box.setSize(200, 30);
        box.addListener(&recorder);
    }

    juce::Image render()
    {
        juce::Image image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g(image);
        // An opaque black ground gives each render the same base, so see-through parts blend to
        // comparable colours.
        g.fillAll(juce::Colours::black);
        box.paintEntireComponent(g, true);
        return image;
    }

    // Pixels of the clear mark's colour inside its square at the right end.
    int clearMarkPixels()
    {
        const auto image = render();
        const auto mark = juce::Colours::darkred.interpolatedWith(juce::Colours::darkgrey, 0.66f);
        int n = 0;
        // The square is 22 pixels wide and lies 4 pixels in from the right, top and bottom edges
        // of the 200 by 30 box: x from 174 to 195, y from 4 to 25.
        for (int y = 4; y < 26; ++y)
            for (int x = 174; x < 196; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // The tolerance accepts slightly blended pixels of the mark and leaves out the
                // background and edges that are mostly background.
                if (std::abs(c.getRed() - mark.getRed()) < 12 && std::abs(c.getGreen() - mark.getGreen()) < 12
                    && std::abs(c.getBlue() - mark.getBlue()) < 12)
                    ++n;
            }
        return n;
    }

    SearchBox box { "search", "search" };
    TextRecorder recorder;
};
} // namespace

TEST_F(SearchBoxTest, ClickOnThePlaceholderOpensAnEditorHoldingASpace)
{
    EXPECT_EQ(box.getText(), "search");
    box.mouseDown(clickAt(box, { 50, 15 }));
    EXPECT_EQ(box.getText(), " ");
    box.showEditor(); // what the mouse-up of an on-screen box does
    ASSERT_NE(box.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(box.getCurrentTextEditor()->getText(), " ");
    // Swapping the placeholder for a space is silent. A notification here would look like a search
    // for a blank text.
    EXPECT_TRUE(recorder.texts.isEmpty());
}

TEST_F(SearchBoxTest, ClickOnTheClearMarkEmptiesTheTextAndRestoresThePlaceholder)
{
    box.setText("kick", juce::dontSendNotification);
    // This click lies left of the mark, so it must leave the text alone.
    box.mouseDown(clickAt(box, { 100, 15 }));
    EXPECT_EQ(box.getText(), "kick");

    // At x 171 the click lies just left of the square scanned for the mark, so the area that
    // reacts is wider than that square.
    box.mouseDown(clickAt(box, { 171, 15 }));
    EXPECT_EQ(box.getText(), "search");
    ASSERT_FALSE(recorder.texts.isEmpty());
    EXPECT_EQ(recorder.texts[recorder.texts.size() - 1], "search");
}

TEST_F(SearchBoxTest, EmptyLookingTextsPaintThePlaceholderAndOthersTheClearMark)
{
    box.setText({}, juce::dontSendNotification);
    const auto empty = render();
    box.setText("   ", juce::dontSendNotification);
    EXPECT_TRUE(sameImage(render(), empty)) << "spaces paint the magnifier and the placeholder";

    // "my SEARCH" shows that a text merely containing the placeholder, in whatever case, is
    // treated as the placeholder and gets no clear mark.
    for (const auto* text : { "", "   ", "my SEARCH" })
    {
        box.setText(text, juce::dontSendNotification);
        EXPECT_EQ(clearMarkPixels(), 0) << text;
    }

    box.setText("kick", juce::dontSendNotification);
    EXPECT_GT(clearMarkPixels(), 3);
}
