/*
 * Draws the box from top to bottom and places its child components in the same pass, since resized
 * does nothing. A running y goes from paint through the clip section to the pack section, and each
 * helper hands back the first free line below what it drew. Button texts, visibility and picture
 * addresses are also set here from the clip and pack records, so a change in either needs a
 * repaint to show.
 */
#include "ui/store/AudioInfoBox.h"
#include "ui/store/StoreFormat.h"
#include "ui/toolkit/ImageBox.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
juce::Font boxFont(float height)
{
    return StyleSheet::getFont({ height, juce::Font::plain }, StyleSheet::standardKerning);
}

// Drops the dollar sign before reading, so "$1.50" gives 1.5; a text that does not begin with a
// number then gives 0.
float numberOf(const juce::var& value) { return value.toString().removeCharacters("$").getFloatValue(); }
} // namespace

juce::String AudioInfoBox::detailText(const juce::String& key, const juce::var& value)
{
    const auto text = value.toString();
    // Only these two spellings of zero become "Free". Other prices are rewritten with two
    // decimals, so "$3.5" is shown as "$3.50".
    if (key == "price")
        return text == "0" || text == "$0.00" ? juce::String("Free") : "$" + juce::String(numberOf(value), 2);
    if (key == "length")
        return StoreFormat::lengthText((int) numberOf(value));
    return text;
}

// Returns the y for the content below. With y at 4 the text starts at 4, the rule lies at 18 and
// the content begins at 22, which is where paintClip puts the title.
int AudioInfoBox::paintHeading(juce::Graphics& g, const juce::String& heading, int y)
{
    const auto w = getWidth();
    const auto accent = findColour(StyleSheet::raisedColorId);
    g.setColour(accent);
    g.setFont(boxFont(14.0f));
    g.drawText(heading, 2, y, w - 4, 16, juce::Justification::centredLeft, true);
    g.setGradientFill({ accent, 2.0f, 0.0f, accent.withAlpha(0.0f), (float) (w - 4), 0.0f, false });
    g.fillRect(2.0f, (float) (y + 14), (float) (w - 6), 1.0f);
    // The second line runs down the left edge from the rule to the bottom of the box, fading out
    // on the way, so a later section is drawn over the first one's line.
    g.setGradientFill({ accent, 0.0f, (float) (y + 14), accent.withAlpha(0.0f), 0.0f, (float) getHeight(), false });
    g.fillRect(2.0f, (float) (y + 14), 1.0f, (float) (getHeight() - y - 14));
    return y + 18;
}

// Rows follow the order of the keys, 16 pixels apart with a 15 pixel fill, which leaves a one
// pixel gap. Three present keys starting at y 100 return 148.
int AudioInfoBox::paintDetails(juce::Graphics& g, const juce::ValueTree& source,
                               std::initializer_list<const char*> keys, int y)
{
    const auto w = getWidth();
    g.setFont(boxFont(12.0f));
    for (const auto* key : keys)
    {
        // A missing key takes no row, so the rows below it move up.
        if (! source.hasProperty(key))
            continue;
        g.setColour(findColour(StyleSheet::raisedColorId));
        g.fillRect(4, y, w - 8, 15);
        g.setColour(findColour(StyleSheet::textColorId));
        g.drawText(key, 8, y, w / 2 - 8, 16, juce::Justification::centredLeft, true);
        g.drawText(detailText(key, source[key]), w / 2, y, w / 2 - 8, 16, juce::Justification::centredLeft, true);
        y += 16;
    }
    return y;
}

void AudioInfoBox::paintClip(juce::Graphics& g, int& y)
{
    const auto w = getWidth();
    // The clip section starts at 4 whatever y came in; the fixed 22 and 40 below depend on that.
    y = paintHeading(g, "Clip", 4);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.setFont(boxFont(15.0f));
    g.drawText(clip["title"].toString(), 0, 22, w, 16, juce::Justification::centred, true);
    y = 40;
    if (const auto artist = clip["artist"].toString(); artist.isNotEmpty())
    {
        g.setFont(boxFont(13.0f));
        g.drawText("by " + artist, 0, y, w, 14, juce::Justification::centred, true);
        y += 16;
    }
    if (const auto description = clip["description"].toString(); description.isNotEmpty())
    {
        g.setFont(boxFont(12.0f));
        // The text gets at most three lines in 25 pixels and is squeezed or cut to fit, so a long
        // description cannot push the rest down.
        g.drawFittedText(description, 8, y, w - 16, 25, juce::Justification::centredLeft, 3);
        y += 27;
    }
    if (const auto thumb = clip["thumb_link"].toString(); thumb.isNotEmpty())
    {
        pictureBox1->setImageURL(thumb);
        pictureBox1->setBounds(8, y, w - 16, 30);
        pictureBox1->setVisible(true);
        y += 32;
    }
    y = paintDetails(g, clip, { "bpm", "length", "key", "price", "loops", "samples" }, y + 2);

    // Setting unchanged bounds has no effect in JUCE, so placing children during a paint does not
    // set off one repaint after another.
    buyClip.setBounds(4, y + 2, w - 8, 25);
    if (clip.hasProperty("price"))
    {
        // The presence of a download link is what marks the clip as owned; the button then only
        // states this and cannot be pressed.
        if (clip.hasProperty("download_link"))
        {
            buyClip.setButtonText("Owned");
            buyClip.setEnabled(false);
            buyClip.setVisible(true);
        }
        else
        {
            buyClip.setEnabled(true);
            if (numberOf(clip["price"]) > 0.0f)
            {
                buyClip.setButtonText("Buy Clip");
                buyClip.setVisible(true);
            }
            else
            {
                buyClip.setButtonText("Get Clip");
            }
        }
    }
    // Two pixels above the button, its 25, and four below it.
    y += 31;
}

void AudioInfoBox::paintPack(juce::Graphics& g, int& y)
{
    const auto w = getWidth();
    y = paintHeading(g, "Pack", y);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.setFont(boxFont(15.0f));
    g.drawText(pack["pack_name"].toString(), 0, y, w, 16, juce::Justification::centred, true);
    y += 18;

    // The producer's image stands in when the pack has no artwork of its own.
    auto picture = pack["artwork_link"].toString();
    if (picture.isEmpty())
        picture = pack["producer_image"].toString();
    if (picture.isNotEmpty())
    {
        // The picture is a centred square of two thirds of the width: at 300 wide it is 200 by
        // 200, starting at x 50.
        const auto side = w * 2 / 3;
        pictureBox2->setImageURL(picture);
        pictureBox2->setBounds((w - side) / 2, y, side, side);
        y += side + 2;
    }
    else
    {
        pictureBox2->setImageURL({});
        // The picture box stays visible, so it is shrunk to nothing to keep it from covering the
        // rows that now begin at this y.
        pictureBox2->setBounds(0, y, 0, 0);
    }
    y = paintDetails(g, pack, { "price", "loops", "samples" }, y);

    buyPack.setBounds(4, y + 2, w - 8, 25);
    buyPack.setVisible(true);
    if (pack.hasProperty("price"))
        buyPack.setButtonText(numberOf(pack["price"]) > 0.0f ? "Buy Pack" : "Get Pack");
    // The buy button ends at y + 27 and this one at y + 54, which gives the 56 added below with
    // its margin.
    viewPack.setBounds(4, y + 29, w - 8, 25);
    viewPack.setVisible(true);
    y += 56;
}

void AudioInfoBox::paint(juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto panel = findColour(StyleSheet::panelColorId);
    // The box is declared opaque, so the whole area must be filled, including the corners outside
    // the rounded panel.
    g.fillAll(findColour(StyleSheet::backgroundColorId));
    g.setColour(panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 4.0f);
    const auto light = panel.withMultipliedBrightness(1.35f);
    const auto dark = panel.withMultipliedBrightness(0.75f).withRotatedHue(w / 15000.0f);
    g.setGradientFill({ light, 0.2f * w, 0.2f * h, dark, 0.9f * w, 0.9f * h, false });
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.5f), 4.0f, 1.0f);
    // The same two colours run the opposite way on a slightly larger outline, which gives the edge
    // a bevelled look.
    g.setGradientFill({ dark, 0.2f * w, 0.2f * h, light, 0.9f * w, 0.9f * h, false });
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.75f), 4.0f, 1.0f);

    int y = 4;
    // The button may still be visible from an earlier clip, and nothing else takes it away.
    if (! clip.isValid())
        buyClip.setVisible(false);
    else
        paintClip(g, y);

    // A clip's pack arrives in a later answer. Until then both pack buttons are hidden and the
    // section is left out.
    if (! pack.isValid())
    {
        buyPack.setVisible(false);
        viewPack.setVisible(false);
        return;
    }
    paintPack(g, y);
}
