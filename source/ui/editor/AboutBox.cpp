/*
 * Lays out and paints the about panel, and ends its life when "Close" is clicked. The constructor
 * builds the link and the logo first, then sizes the panel, which places the children through
 * resized(). The panel must be created with new, because buttonClicked deletes it.
 */
#include "ui/editor/AboutBox.h"

#include <CommonBinaryData.h>

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"

namespace
{
constexpr float cornerSize = 4.0f;
constexpr float frameThickness = 1.5f;
constexpr float logoOpacity = 0.3f;
constexpr float hueDriftPerPixel = 1.0f / 15000.0f;
constexpr int linkWidth = 145;

juce::URL siteAddress()
{
    // Holding the pointer keeps the shared data alive while the address is read.
    const juce::SharedResourcePointer<MySharedData> shared;
    return juce::URL(shared->getServiceSettings().getSiteAddress());
}
} // namespace

AboutBox::AboutBox()
    : siteLink(InternalPlugin::manufacturerName, siteAddress()),
      logo(juce::Drawable::createFromImageData(CommonBinaryData::Quorvel_Logo_png,
                                               static_cast<size_t>(CommonBinaryData::Quorvel_Logo_pngSize)))
{
    closeButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener(this);
    siteLink.setFont(juce::Font(15.0f, juce::Font::bold), false, juce::Justification::centred);
    addAndMakeVisible(closeButton);
    addAndMakeVisible(siteLink);
    // The logo is no child: the panel paints it faintly behind everything.

    centreWithSize(defaultWidth, defaultHeight);
    // Set after the children are in place; centreWithSize has already run resized() by now.
    setAlwaysOnTop(true);
    setRepaintsOnMouseActivity(true);
    toFront(false);
}

AboutBox::~AboutBox() { closeButton.removeListener(this); }

void AboutBox::resized()
{
    // At the default 400 by 250, the link starts at 245 and "Close" at 330, and both end at 390.
    const int w = getWidth(), h = getHeight();
    // The link's box at w - 122 would reach 23 pixels past the panel and cut the maker's name; it keeps its
    // size and row and ends where "Close" does.
    siteLink.setBounds(juce::jmin(w - 122, w - 10 - linkWidth), 110, linkWidth, 20);
    closeButton.setBounds(w - 70, h - 30, 60, 25);
}

void AboutBox::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto bounds = getLocalBounds().toFloat();
    // A fraction of the hue circle that grows with the width: 400 pixels turn the lower colour by
    // about 0.027.
    const auto drift = static_cast<float>(w) * hueDriftPerPixel;

    const auto background = findColour(StyleSheet::backgroundColorId);
    g.setGradientFill(juce::ColourGradient::vertical(
        background, 0.0f, background.withMultipliedBrightness(0.75f).withRotatedHue(drift), bounds.getBottom()));
    g.fillRoundedRectangle(bounds, cornerSize);

    const auto outline = findColour(StyleSheet::outlineColorId);
    g.setGradientFill(juce::ColourGradient::vertical(
        outline, 0.0f, outline.withMultipliedBrightness(1.2f).withRotatedHue(drift), bounds.getBottom()));
    // A stroke is centred on its path, so insetting by half its thickness keeps all of it inside
    // the panel.
    g.drawRoundedRectangle(bounds.reduced(frameThickness / 2.0f), cornerSize, frameThickness);

    // The logo is null if its image data could not be read. At a height of 250 its box is 300
    // pixels square from (-50, -25), so its left, top and bottom run past the panel and are
    // clipped.
    if (logo != nullptr)
    {
        const auto fh = static_cast<float>(h);
        logo->drawWithin(g, { -fh / 5.0f, -fh / 10.0f, 1.2f * fh, 1.2f * fh }, juce::RectanglePlacement::centred,
                         logoOpacity);
    }

    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(juce::Font(11.0f, juce::Font::plain));
    g.drawText("v" + InternalPlugin::versionString, 20, 40, w - 40, 12, juce::Justification::centredRight, false);
}

void AboutBox::buttonClicked(juce::Button* button)
{
    // Nothing may touch a member after this, as the button itself is gone too.
    if (button == &closeButton)
        delete this;
}
