/*
 * Draws the level of a running recording piece by piece into an image and lets the mouse place the
 * grain on it. On each timer tick the write position is compared with lastPosition, and only the
 * columns between them are added, so lastPosition, lastX and lastY must always match what the
 * image holds. paint() shows that image twice, mirrored about the centre, and lays the grain, the
 * play lines and the step rows over it. The mouse handlers write parameters between a gesture's
 * start and end.
 */
#include "ui/effects/repeat/MeasureEnvelopeView.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int minimumGridStep = 4;
} // namespace

MeasureEnvelopeView::MeasureEnvelopeView(InternalPlugin& e, Params params, juce::Image::PixelFormat format,
                                         bool nativeImage)
    : effect(e), enabledParam(e.getMidiParam(params.enabled)), lengthParam(e.getMidiParam(params.length)),
      positionParam(e.getMidiParam(params.position))
{
    image = nativeImage ? juce::Image(format, 300, 50, true, juce::NativeImageType())
                        : juce::Image(format, 300, 50, true);
    clearImage();
    effect.addChangeListener(this);
    // The first tick arrives through the message loop, after the derived constructor has finished,
    // so the virtual queries reach their overrides.
    startTimer(50);
}

MeasureEnvelopeView::~MeasureEnvelopeView()
{
    stopTimer();
    effect.removeChangeListener(this);
}

void MeasureEnvelopeView::clearImage()
{
    juce::Graphics g(image);
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
}

void MeasureEnvelopeView::rescaleImage(int width, int height)
{
    // A component may be laid out at zero size before it is shown; the old image is then kept, as
    // an empty one could not be drawn into or scaled.
    if (width <= 0 || height <= 0)
        return;
    image = image.rescaled(width, height, juce::Graphics::lowResamplingQuality);
}

bool MeasureEnvelopeView::isLive() const { return effect.getLiveParam().getParamValue() == 1.0f; }

//==== The envelope ===================================================================================
void MeasureEnvelopeView::timerCallback()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const int length = recordLength();
    if (length <= 0)
        return;
    if (length != lastLength)
    {
        // A new recording (the measure changed): what was drawn belongs to the old one.
        lastLength = length;
        clearImage();
        lastPosition = 0;
        lastX = lastY = 0.0f;
        repaint();
    }
    const int position = juce::jlimit(0, length, writePosition());
    if (position == lastPosition)
        return;
    drawNewColumns(position);
    repaint();
}

void MeasureEnvelopeView::drawNewColumns(int position)
{
    const int length = lastLength;
    const int w = image.getWidth();
    const float h = (float) image.getHeight();
    // Recorded samples per image column. A recording shorter than the image is wide would give 0,
    // which the check below keeps out of the divisions.
    const int perColumn = length / juce::jmax(1, w);
    if (perColumn <= 0)
        return;
    // With 90000 samples in 300 columns, one column holds 300. Going from 3000 to 4500 draws
    // columns 10 to 15. Going from 87000 to 1500 means a wrap: this call finishes columns 290 to
    // 300 and returns lastPosition to 0, and the next tick draws the start.
    const int to = lastPosition > position ? length : position; // past the end: the recording wrapped
    const float x0 = (float) (lastPosition / perColumn), x1 = (float) (to / perColumn);

    if (x1 > x0)
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::black);
        // Wipes what the previous pass left in these columns; the extra pixel covers column x1
        // itself.
        g.fillRect(juce::Rectangle<float>(x0, 0.0f, x1 - x0 + 1.0f, h));

        juce::Path path;
        // Starting at the last point of the previous call joins the pieces into one unbroken line.
        path.startNewSubPath(lastX, lastY);
        const auto text = findColour(StyleSheet::textColorId);
        juce::ColourGradient gradient(text, x0, 0.0f, text, x1, 0.0f, false);
        gradient.clearColours();
        for (int x = (int) x0; x <= (int) x1; ++x)
        {
            const float level = levelOver(x * perColumn, perColumn);
            // Silence lies at row 0 and louder levels further down, which is why the copy in the
            // upper half has to be flipped.
            const float y = level * h;
            path.lineTo((float) x, y);
            lastX = (float) x;
            lastY = y;
            // The first and last columns always get a stop, at 0 and 1, so the gradient is defined
            // over its whole length; between them every other column is enough.
            if (x == (int) x0 || x == (int) x1 || x % 2 == 0)
                gradient.addColour(((float) x - x0) / (x1 - x0),
                                   text.withBrightness(text.getBrightness() * juce::jlimit(0.0f, 1.0f, level)));
        }
        lastPosition = to;

        // Copied before the path is closed along row 0, so the white stroke follows the level
        // curve and not the base line.
        const auto open = path;
        path.lineTo(x1, 0.0f);
        path.lineTo(x0, 0.0f);
        path.closeSubPath();
        g.setGradientFill(gradient);
        g.fillPath(path);
        g.setColour(juce::Colours::white);
        g.strokePath(open, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    if (lastPosition == length || x1 == x0)
    {
        lastPosition = 0;
        lastX = 0.0f;
    }
}

//==== Painting =======================================================================================
juce::Rectangle<float> MeasureEnvelopeView::getGrainArea() const
{
    const int length = recordLength();
    if (length <= 0)
        return {};
    const float w = (float) getWidth(), n = (float) length;
    return { w * (float) grainStart() / n, 0.0f, (float) absGrainLength() * w / n, (float) getHeight() };
}

int MeasureEnvelopeView::getWindowStep() const
{
    const int length = recordLength();
    return length > 0 ? (int) (winLength() * getWidth() / length) : 0;
}

int MeasureEnvelopeView::getGrainStep() const
{
    const int length = recordLength();
    return length > 0 ? (int) (relGrainLength() * getWidth() / length) : 0;
}

void MeasureEnvelopeView::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float iw = (float) image.getWidth(), ih = (float) image.getHeight();

    // The envelope rises from the centre line above it and hangs from it below.
    g.drawImageTransformed(image, juce::AffineTransform::scale(w / iw, -(h / 2.0f) / ih).translated(0.0f, h / 2.0f));
    g.drawImage(image, juce::Rectangle<float>(0.0f, h / 2.0f, w, h / 2.0f), juce::RectanglePlacement::stretchToFit);

    const int length = recordLength();
    if (length > 0)
    {
        const float n = (float) length;
        g.setColour(juce::Colours::gold);
        // Marks how far the envelope has been drawn rather than the live write position, so the
        // line stays at the edge of the picture.
        g.drawVerticalLine((int) (w * (float) lastPosition / n), 0.0f, h);

        const auto grain = juce::Colours::lightcyan.withAlpha(isTriggered() ? 0.7f : 0.3f);
        g.setColour(grain);
        g.fillRect(getGrainArea());
        // The read position counts from the grain's start, hence the sum.
        g.drawVerticalLine((int) (w * (float) (grainStart() + (int) grainReadPosition()) / n), 0.0f, h);

        // The minimum step also protects the loop: a step of 0, which the getters return without a
        // recording, would never advance x.
        const auto row = [&](int step, juce::Colour colour, float y, float height) {
            if (step <= minimumGridStep)
                return;
            g.setColour(colour);
            for (int x = 0; x < getWidth(); x += step)
                g.fillRect((float) x + 1.0f, y, (float) step - 2.0f, height);
        };
        row(getWindowStep(), juce::Colours::grey, 2.0f, 10.0f);
        row(getGrainStep(), juce::Colours::skyblue, 14.0f, 5.0f);
    }
    paintShine(g, this);
}

//==== Mouse ==========================================================================================
void MeasureEnvelopeView::placeGrain(const juce::MouseEvent& e)
{
    // At least 1, so a view without size does not divide by zero. In a view of 600 by 200 a press
    // at (150, 50) sets position 0.25 and length 0.75; drags beyond the edges are clamped.
    const float w = (float) juce::jmax(1, getWidth()), h = (float) juce::jmax(1, getHeight());
    if (positionParam != nullptr)
        positionParam->updateValue(juce::jlimit(0.0f, 1.0f, (float) e.x / w), true, 0.0);
    if (lengthParam != nullptr)
        lengthParam->updateValue(juce::jlimit(0.0f, 1.0f, 1.0f - (float) e.y / h), true, 0.0);
}

void MeasureEnvelopeView::mouseDown(const juce::MouseEvent& e)
{
    if (enabledParam != nullptr)
        enabledParam->updateValue(1.0f, true, 0.0);
    if (isLive())
        effect.getEnabledParam().setParamValue(1.0f);
    // The gestures open before placeGrain() writes, so the press's own values belong to them;
    // mouseUp() closes the same two.
    for (auto* p : { positionParam, lengthParam })
        if (p != nullptr)
            p->startGesture();
    placeGrain(e);
}

void MeasureEnvelopeView::mouseDrag(const juce::MouseEvent& e) { placeGrain(e); }

void MeasureEnvelopeView::mouseUp(const juce::MouseEvent&)
{
    // Read again at release, so the live setting at that moment decides, not the one at the press.
    // If it is off and the subclass does not insist on disengaging, the effect stays engaged.
    const bool live = isLive();
    if (live || releaseAlwaysDisengages())
    {
        if (enabledParam != nullptr)
            enabledParam->updateValue(0.0f, true, 0.0);
        if (live)
            effect.getEnabledParam().setParamValue(0.0f);
    }
    for (auto* p : { positionParam, lengthParam })
        if (p != nullptr)
            p->endGesture();
}
