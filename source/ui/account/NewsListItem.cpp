/*
 * Builds, lays out and paints one news tile and acts on its button. Everything shown comes from
 * the entry: the constructor takes the picture and caption, and painting reads the texts again. A
 * press either hands a pack to the library or opens a web page, depending on the address.
 */
#include "online/LibraryManager.h"
#include "ui/account/NewsList.h"
#include "ui/store/StoreFormat.h"
#include "ui/toolkit/StyleSheet.h"

NewsList::NewsItem::NewsItem(juce::ValueTree e) : entry(std::move(e))
{
    addAndMakeVisible(picture);
    if (entry.hasProperty("news_image"))
        picture.setImageURL(entry["news_image"].toString());
    actionButton.addListener(this);
    // Added hidden, so that an entry without an action shows no button.
    addChildComponent(actionButton);
    if (const auto action = entry["action"].toString(); action.isNotEmpty())
    {
        actionButton.setButtonText(action);
        actionButton.setVisible(true);
    }
}

NewsList::NewsItem::~NewsItem() { actionButton.removeListener(this); }

void NewsList::NewsItem::resized()
{
    const int w = getWidth(), h = getHeight();
    // The picture is a square set by the height: a tile 198 high gets 182 pixels from x 8 to 190,
    // and the text starts at 206.
    picture.setBounds(8, 8, juce::jmax(0, h - 16), juce::jmax(0, h - 16));
    actionButton.setBounds(w - 110, h - 30, 100, 25);
}

void NewsList::NewsItem::buttonClicked(juce::Button*)
{
    const auto address = entry["action_url"].toString();
    // An address ending in ".zip" is finished with here even when there is no library; the press
    // then does nothing.
    if (address.endsWith(".zip"))
    {
        // A pack goes into the library, which unpacks it when it arrives; it is never handed to a browser.
        if (auto* library = sharedData->getLibrary())
            library->downloadFile(juce::URL(address));
        return;
    }
    // The service's news is not trusted to start local files or scripts.
    if (StoreFormat::isWebAddress(address))
        sharedData->openUrl(juce::URL(address.trim()));
}

void NewsList::NewsItem::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto c = StyleSheet::paletteColour(*this, StyleSheet::panelColorId, juce::Colours::darkgrey);
    // A tile smaller than its border insets would give negative sizes, so they stop at zero.
    const auto sized = [](float v) { return juce::jmax(0.0f, v); };

    g.setColour(c);
    g.fillRoundedRectangle(1.0f, 1.0f, sized(w - 2.0f), sized(h - 2.0f), 4.0f);

    const auto light = c.withMultipliedBrightness(1.35f);
    // The hue shift grows with the width: a tile 486 wide turns it by about 0.032 of the full
    // circle.
    const auto dark = c.withMultipliedBrightness(0.75f).withRotatedHue(w / 15000.0f);
    juce::ColourGradient edge(light, 0.2f * w, 0.2f * h, dark, 0.9f * w, 0.9f * h, true);
    g.setGradientFill(edge);
    g.drawRoundedRectangle(1.5f, 1.5f, sized(w - 3.0f), sized(h - 3.0f), 4.0f, 1.5f);
    // The same radial gradient with its colours exchanged, drawn 0.75 pixels further out, so that
    // the light side of one outline meets the dark side of the other.
    juce::ColourGradient swapped(dark, 0.2f * w, 0.2f * h, light, 0.9f * w, 0.9f * h, true);
    g.setGradientFill(swapped);
    g.drawRoundedRectangle(0.75f, 0.75f, sized(w - 1.5f), sized(h - 1.5f), 4.0f, 1.5f);

    // With a tile of 486 by 198, x is 206 and tw 264; the headline runs from y 4 to 66 and the
    // body from 70 to 194.
    const int ih = getHeight(), x = getTextX(), tw = juce::jmax(0, getWidth() - x - 16);
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white));
    g.setFont(15.0f);
    g.drawText(entry["headline"].toString(), x, 4, tw, juce::jmax(0, ih / 3 - 4), juce::Justification::centredLeft,
               true);
    g.setFont(12.5f);
    g.drawFittedText(entry["body"].toString(), x, ih / 3 + 4, tw, juce::jmax(0, 2 * ih / 3 - 8),
                     juce::Justification::topLeft, 5);

    // The caption is taken from the entry at each paint, so a changed action shows the next time
    // the tile is drawn.
    const auto action = entry["action"].toString();
    if (action.isNotEmpty())
        actionButton.setButtonText(action);
    actionButton.setVisible(action.isNotEmpty());
}
