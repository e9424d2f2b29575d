/*
 * Turns an address or a file into a decoded picture, keeps a copy scaled to the box and paints
 * that copy. Each change of picture ends in resized() and then repaint(), because resized() makes
 * the copy that paint() reads. An address without a local copy is asked of the web client, whose
 * change message later brings the file through changeListenerCallback().
 */
#include "ui/toolkit/ImageBox.h"

#include "framework/util/SharedHelpers.h"
#include "ui/browser/ImageCheck.h"
#include "ui/toolkit/PaintShine.h"

namespace
{
constexpr int fadeMs = 2000;

bool hasImageExtension(const juce::File& file) { return file.hasFileExtension(".jpg;.jpeg;.png"); }
} // namespace

ImageBox::ImageBox() : image(juce::Image::ARGB, 400, 80, true)
{
    setInterceptsMouseClicks(false, false);
    api.addChangeListener(this);
}

ImageBox::~ImageBox()
{
    // The box leaves the client's listeners and the animator before it goes; false drops a running
    // fade without jumping to its end position.
    api.removeChangeListener(this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
}

void ImageBox::setImageURL(juce::String address)
{
    if (address == imageURL)
        return;
    // Stored before anything is loaded, so giving the same address again does not retry a load
    // that failed.
    imageURL = address;

    if (address.isEmpty())
    {
        startFade();
        image = {};
    }
    else if (! juce::URL::isProbablyAWebsiteURL(address))
    {
        // A relative path names no file: the picture shown stays.
        if (! juce::File::isAbsolutePath(address))
        {
            resized();
            repaint();
            return;
        }
        startFade();
        image = juce::ImageFileFormat::loadFrom(juce::File(address));
    }
    else
    {
        // The fade starts before resized() replaces the scaled copy, because the animator's proxy
        // takes its snapshot of the box as it looks at this moment.
        startFade();
        const auto local = getLocalFileForDownload(juce::URL(address));
        if (local.existsAsFile())
        {
            image = ImageCheck::loadBounded(local);
        }
        else
        {
            api.getImageAtUrl(address);
            image = {};
        }
    }
    resized();
    repaint();
}

void ImageBox::setImageFile(juce::File file)
{
    image = juce::ImageFileFormat::loadFrom(file);
    resized();
    repaint();
}

void ImageBox::startFade()
{
    if (! fade)
        return;
    const auto b = getBounds();
    // A tenth is added on each side: a box of 400 x 80 grows to 480 x 96 about the same centre
    // while it fades out.
    const auto dx = b.getWidth() / 10, dy = b.getHeight() / 10;
    const juce::Rectangle<int> grown(b.getX() - dx, b.getY() - dy, juce::jmax(0, b.getWidth() + 2 * dx),
                                     juce::jmax(0, b.getHeight() + 2 * dy));
    juce::Desktop::getInstance().getAnimator().animateComponent(this, grown, 0.0f, fadeMs, true, 0.0, 1.0);
}

void ImageBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &api)
    {
        if (api.getNumResponses() >= 10)
            api.removeOldResponses();
        for (const auto& answer : api.getResponses())
        {
            // An answer is taken when its url starts with "file" and its text names a jpg, jpeg or
            // png; with several such answers the last one decoded stays.
            if (! answer.url.toString(false).startsWith("file"))
                continue;
            const juce::File file(answer.text);
            if (! hasImageExtension(file))
                continue;
            image = ImageCheck::loadBounded(file);
            api.removeResponse(answer);
        }
    }
    resized();
    repaint();
}

void ImageBox::resized()
{
    if (image.isValid() && getWidth() >= 1 && getHeight() >= 1)
    {
        // For a box of 400 x 80 and a picture of 1000 x 500 the scale is 80 / 500 = 0.16, which
        // gives a copy of 160 x 80.
        const auto scale = (double) juce::jmin(getWidth(), getHeight())
                           / (double) juce::jmin(image.getWidth(), image.getHeight());
        displayImage = (image.rescaled((int) (scale * image.getWidth()), (int) (scale * image.getHeight()),
                                       juce::Graphics::mediumResamplingQuality));
    }
    else if (displayImage.isValid())
    {
        // Without a picture or a visible size the old copy goes, so that paint() stops drawing it.
        displayImage = {};
    }
}

void ImageBox::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::panelColorId));

    if (displayImage.isValid())
    {
        // An image fill tiles from the top left: a copy narrower than the box repeats, a larger
        // one is cut off.
        g.setFillType(juce::FillType(displayImage, juce::AffineTransform()));
        g.fillRect(getLocalBounds());
        g.setOpacity(1.0f);
    }
    else if (api.isThreadRunning())
    {
        paintDots(g);
    }

    if (darkEdges)
    {
        const auto centre = findColour(StyleSheet::textColorId).withRotatedHue(0.5f).withBrightness(0.1f);
        // In a box of 400 x 80 the shade runs from 200, 40 to 350, 70, a radius of about 153
        // pixels; beyond that it is opaque.
        juce::ColourGradient shade(centre.withAlpha(0.25f), (float) (getWidth() / 2), (float) (getHeight() / 2),
                                   centre.withAlpha(1.0f), (float) (7 * getWidth() / 8), (float) (7 * getHeight() / 8),
                                   true);
        g.setGradientFill(shade);
        g.fillRect(getLocalBounds());
    }
    paintShine(g, this);
}

void ImageBox::paintDots(juce::Graphics& g)
{
    // n runs 0, 1, 2 within each second, giving two, three and four dots that brighten from 0.7 to
    // about 0.83.
    const auto n = juce::Time::getCurrentTime().getMilliseconds() / 334;
    const auto text = ".." + juce::String::repeatedString(".", n);
    const auto colour = findColour(StyleSheet::textColorId);
    g.setColour(colour.withBrightness(colour.getBrightness() * (0.7f + (float) n * 0.2f / 3.0f)));
    g.setFont(20.0f);
    g.drawText(text, juce::Rectangle<int>(0, 0, getWidth(), 2 * getHeight() / 3), juce::Justification::centred, true);
}
