/*
 * Builds, draws and dismisses an advertisement laid over its parent. The constructor does the
 * deciding: it asks the API adaptor for the advertisement, stops while still hidden if there is no
 * picture to show, and otherwise makes the links and lets a random draw settle whether the box
 * appears. Layout and painting then work with whatever parts exist, since either link, the
 * headline and the image may be absent. The close button starts a fade and a delayed deletion,
 * while the links open their pages through the shared data. The random source is one for the
 * process, so replacing it affects boxes built afterwards.
 */
#include "ui/store/AdBox.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "ui/browser/ImageCheck.h"
#include "ui/store/StoreFormat.h"

namespace
{
AdBox::RandomSource& randomSource()
{
    // Made on first use and shared by all boxes.
    static AdBox::RandomSource source;
    return source;
}

float draw()
{
    // An empty function counts as false, so passing {} to setRandomSource() brings back the system
    // generator.
    if (auto& source = randomSource())
        return source();
    return juce::Random::getSystemRandom().nextFloat();
}
} // namespace

AdBox::RandomSource AdBox::setRandomSource(RandomSource source)
{
    auto previous = std::move(randomSource());
    // A moved-from std::function has an unspecified value, so the source must be assigned anew
    // here and not left as it is.
    randomSource() = std::move(source);
    return previous;
}

AdBox::AdBox()
{
    addAndMakeVisible(closeButton);
    closeButton.setButtonText("Close");
    closeButton.addListener(this);
    closeButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    // Hidden from the start, so the early return below leaves an unseen box with null links, which
    // resized() and the destructor allow for.
    setVisible(false);

    const auto ad = api.get_PluginAPI_Ad();
    const juce::URL picture(ad["image_url"].toString());
    if (! ad.hasProperty("image_url") || ! api.check_image_downloaded(picture))
        return;
    adImage = ImageCheck::loadBounded(getLocalFileForDownload(picture));

    downloadButton = makeLink("Download", ad["download_link"].toString());
    readMoreButton = makeLink("Read More", ad["view_link"].toString());
    if (ad.hasProperty("headline"))
        headline = ad["headline"].toString();

    // The comparison is strict: a draw of 0.97 shows the box, one of exactly 0.95 does not.
    if (draw() > showAbove)
        setVisible(true);
    setAlwaysOnTop(true);
    setRepaintsOnMouseActivity(true);
    toFront(false);
}

AdBox::~AdBox()
{
    animator.cancelAllAnimations(false);
    closeButton.removeListener(this);
    for (auto* link : { downloadButton.get(), readMoreButton.get() })
        if (link != nullptr)
            link->removeListener(this);
}

std::unique_ptr<juce::HyperlinkButton> AdBox::makeLink(const juce::String& text, const juce::String& address)
{
    // An address that fails the check gives no button at all, and the layout closes the gap.
    if (! StoreFormat::isWebAddress(address))
        return {};
    // The button keeps no address of its own, so a click opens the link only through the shared data's
    // opener, and only a web address ever gets this far.
    auto link = std::make_unique<juce::HyperlinkButton>(text, juce::URL());
    link->onClick = [this, url = juce::URL(address)] { sharedData->openUrl(url); };
    link->setFont(juce::Font(15.0f, juce::Font::bold), true, juce::Justification::centred);
    // The button was built with an empty URL, so the tooltip has to be given the real address for
    // the user to see where the link leads.
    link->setTooltip(address);
    link->addListener(this);
    addAndMakeVisible(*link);
    return link;
}

void AdBox::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setSize(parent->getWidth(), parent->getHeight());
}

void AdBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    closeButton.setBounds(w - 100, h - 30, 60, 25);
    // x is the left edge of the last button placed, and the row grows leftwards from "Close". At a
    // width of 600, "Close" stands at 500, "Download" at 400 and "Read More" at 300; without
    // "Download", "Read More" moves to 400.
    auto x = closeButton.getX();
    if (downloadButton != nullptr)
    {
        x -= 100;
        downloadButton->setBounds(x, h - 30, 100, 25);
    }
    if (readMoreButton != nullptr)
        readMoreButton->setBounds(x - 100, h - 30, 100, 25);
    repaint();
}

void AdBox::buttonClicked(juce::Button* button)
{
    // The box listens to its links too, but their clicks are handled by onClick in makeLink().
    if (button != &closeButton)
        return;
    // The animator fades a proxy, a snapshot of the box, and hides the box itself at once, so
    // "Close" can't be clicked again during the fade. The deletion below waits for the same
    // fadeMs.
    animator.animateComponent(this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);
    juce::Timer::callAfterDelay(fadeMs, [safe = juce::Component::SafePointer<AdBox>(this)] {
        // Gone already when the program ended during the fade.
        delete safe.getComponent();
    });
}

void AdBox::paint(juce::Graphics& g)
{
    refreshColors();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The hue turn grows with the width: 600 pixels give 0.04 of the colour circle.
    const auto shift = w / 15000.0f;

    const auto background = findColour(StyleSheet::backgroundColorId);
    g.setGradientFill(
        { background, 0.0f, 0.0f, background.withMultipliedBrightness(0.75f).withRotatedHue(shift), 0.0f, h, false });
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);

    const auto outline = findColour(StyleSheet::outlineColorId);
    g.setGradientFill(
        { outline, 0.0f, 0.0f, outline.withMultipliedBrightness(1.2f).withRotatedHue(shift), 0.0f, h, false });
    g.drawRoundedRectangle(0.75f, 0.75f, w - 1.5f, h - 1.5f, 4.0f, 1.5f);

    if (! adImage.isValid())
        return;
    g.drawImageWithin(adImage, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    // A half-transparent band behind the button row keeps the headline readable over the picture.
    g.fillRect(2.0f, h - 32.0f, w - 4.0f, 30.0f);
    if (headline.isNotEmpty())
    {
        g.setColour(findColour(StyleSheet::accentColorId));
        g.drawFittedText(headline, 8, getHeight() - 29, getWidth() / 2, 25, juce::Justification::centredLeft, 1, 1.0f);
    }
    if (getWidth() < 8 || getHeight() < 8)
        return;
    auto top = findColour(StyleSheet::raisedColorId).withMultipliedBrightness(0.5f);
    auto bottom = findColour(StyleSheet::panelColorId).withRotatedHue(shift);
    if (isMouseOverOrDragging(true))
    {
        top = top.withMultipliedBrightness(1.2f);
        bottom = bottom.withMultipliedBrightness(1.25f);
    }
    // Focus on a child button counts as well. The factors multiply with those for the mouse: with
    // both, the top colour ends at 0.5 x 1.2 x 1.4 = 0.84 of the raised colour's brightness.
    if (hasKeyboardFocus(true))
    {
        bottom = bottom.withMultipliedBrightness(1.5f);
        top = top.withMultipliedBrightness(1.4f);
    }
    g.setGradientFill({ top, 0.0f, 0.0f, bottom, 0.0f, h, false });
    // Drawn last so that the frame lies over the picture and the band.
    g.drawRect(getLocalBounds(), 2);
}
