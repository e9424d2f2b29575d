/*
 * Turns analysis frames into coloured columns of an off-screen image and stretches that image over
 * the component. paint() first has drawNewColumns() catch up from lastDrawnFrame to the history's
 * next frame; drawFrame() then asks getSpectralDataForY() for a value per row and maps it to
 * brightness. The image and lastDrawnFrame belong together: a replaced image needs the index
 * reset, as resized() does. The grid, cursor and bevels are painted over the image each time and
 * never stored in it.
 */
#include "ui/analysis/Sonogram.h"

#include "effects/analysis/FFT_History.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/ValueRanges.h"
#include "ui/analysis/FFTGraphPaths.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// Picks the entry at a fraction y of the array: 40 values and y = 0.5 give entry 20. At y = 1 the
// index is 40, past the end, so the result is 0, as it is for an empty array.
template <typename Array>
float valueAt(const Array& values, float y, float scale = 1.0f)
{
    const int j = (int) ((float) values.size() * y);
    return j >= 0 && j < values.size() ? values[j] * scale : 0.0f;
}
} // namespace

Spectrogram::Spectrogram(FFT_History* h) : history(h)
{
    // Half the frame size, at most maximumRows: 1024 gives 512 rows, also used without a history.
    const int rows = juce::jlimit(1, maximumRows, (history != nullptr ? history->getFrameSize() : 1024) / 2);
    image = juce::Image(juce::Image::ARGB, initialColumns, rows, true, juce::SoftwareImageType());

    const char* names[] = { "FFT Mag", "FFT Phase", "FFT Change", "Mel FFT", "Mel Change", "MFCC", "MFCC Change" };
    // Ids start at 1 because a ComboBox uses 0 for no selection; getSpectralDataForY() tests these
    // numbers.
    for (int i = 0; i < 7; ++i)
        typeSelector.addItem(names[i], i + 1);
    typeSelector.setSelectedId(1, juce::sendNotificationAsync);
    typeSelector.onChange = [] {};
    // addChildComponent leaves the selector hidden, yet its selected id still decides what is
    // drawn.
    addChildComponent(typeSelector);
    addChildComponent(unusedSelector);
    setInterceptsMouseClicks(true, true);
    setOpaque(true);
}

Spectrogram::~Spectrogram() = default;

float Spectrogram::getSpectralDataForY(const FFT_Frame* frame, float y) const
{
    if (frame == nullptr)
        return 0.0f;
    const int type = typeSelector.getSelectedId();
    // These types look up an FFT bin by frequency; the others index their array directly by
    // height.
    if (type >= 1 && type <= 3)
    {
        // The bin that holds the row's frequency.
        const int n = frame->bins.size();
        const float rate = sharedData->getInternalSampleRate();
        // Fewer than two bins would make the upper bin limit below -1, and the negated test also
        // refuses a NaN rate before the division.
        if (n < 2 || ! (rate > 0.0f))
            return 0.0f;
        const float hz = AudioSpectrumMel.convertFrom0to1(juce::jlimit(0.0f, 1.0f, y));
        // With n = 1024 at 48000 Hz, 1000 Hz gives 21.33 and so bin 21; the limit of 511 stays
        // below half the sample rate.
        const int k = juce::jlimit(0, n / 2 - 1, (int) std::lround(hz * (float) n / rate));
        const auto& bin = frame->bins.getReference(k);
        if (type == 1)
            return bin.magnitude;
        // The phase of a nearly silent bin carries little meaning, so it is drawn black. The added
        // 1 puts a deviation of 0 at brightness 0.4 in drawFrame().
        if (type == 2)
            return bin.magnitude > 0.01f ? bin.phaseDeviation + 1.0f : 0.0f;
        return bin.magnitudeChange;
    }
    switch (type)
    {
        case 5: return valueAt(frame->melChange, y);
        case 6: return valueAt(frame->mfcc, y, 0.25f);
        case 4:
        case 7:
        default: return valueAt(frame->melSpectrum, y);
    }
}

void Spectrogram::resized()
{
    // Below 21 pixels either way the old image stays, so collapsing the view and restoring its
    // height costs no redraw.
    if (getWidth() >= 21 && getHeight() >= 21 && history != nullptr)
    {
        // With 4 frames there are still 10 columns, 2.5 for each frame. The view's width plays no
        // part, since paint() stretches the image.
        const int columns = juce::jmax(10, history->getNumFrames());
        const int rows = juce::jmin(getHeight(), maximumRows);
        if (image.getWidth() != columns || image.getHeight() != rows)
        {
            image = juce::Image(juce::Image::ARGB, columns, rows, true, juce::SoftwareImageType());
            lastDrawnFrame = 0; // the new image is empty: draw the bar so far again
        }
    }
    typeSelector.setBounds(4, 4, 100, 20);
    unusedSelector.setBounds(4, 28, 100, 20);
}

// Follows the history round its ring: with 100 frames, lastDrawnFrame 98 and next 2, it draws 98,
// 99, 0 and 1. The caller must have checked that history is not null.
void Spectrogram::drawNewColumns()
{
    const int frameCount = history->getNumFrames();
    if (frameCount <= 0 || ! image.isValid())
        return;
    // The loop steps modulo frameCount, so a next outside 0 to frameCount - 1 would never be met
    // and the loop would not end.
    const int next = juce::jlimit(0, frameCount - 1, history->getNextFrame());
    lastDrawnFrame = juce::jlimit(0, frameCount - 1, lastDrawnFrame);
    while (lastDrawnFrame != next)
    {
        {
            // The inner block ends the read before the index moves on, so one frame at a time is
            // held.
            const FFT_History::ScopedFrameRead frame(*history, lastDrawnFrame);
            drawFrame(frame.get(), lastDrawnFrame, frameCount);
        }
        lastDrawnFrame = (lastDrawnFrame + 1) % frameCount;
    }
}

void Spectrogram::drawFrame(const FFT_Frame* frame, int c, int frameCount)
{
    if (! image.isValid() || frameCount <= 0)
        return;
    const int W = image.getWidth(), H = image.getHeight();
    const float perFrame = (float) W / (float) frameCount;
    const int firstX = (int) ((float) c * perFrame);
    // The end is inclusive so that fractional widths leave no gaps: 1000 columns for 400 frames
    // give frame 1 columns 2 to 5, and frame 2 starts by overwriting column 5.
    const float lastX = (float) (c + 1) * perFrame;
    const auto purple = juce::Colours::purple;

    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    float previous = 0.0f;
    // Runs from the bottom up because a negative value reuses the brightness of the row beneath.
    for (int r = H - 1; r >= 0; --r)
    {
        const float y = 1.0f - (float) r / (float) H;
        const float v = getSpectralDataForY(frame, y);
        // A falling value has nothing to show: the row repeats the one below.
        const float b = v >= 0.0f ? juce::jlimit(0.0f, 1.0f, v / 2.5f) : previous;
        previous = b;
        // Hue turns once round over the full height, so it marks frequency while brightness marks
        // the value: 1.25 gives 0.5, and 2.5 or more gives 1.
        const auto colour = purple.withRotatedHue(y).withBrightness(b);
        for (int x = firstX; (float) x <= lastX && x < W; ++x)
            pixels.setPixelColour(x, r, colour);
    }
}

void Spectrogram::describeFrame(FrameSignature& frame)
{
    // New frames of the history, the colours and, for the bevels' light, where the view stands.
    frame.add(findColour(StyleSheet::deepBackgroundColorId)).add(findColour(StyleSheet::panelColorId));
    frame.add(getScreenPosition().x).add(getScreenPosition().y).add(lastDrawnFrame);
    if (history != nullptr)
        frame.add(history->getNextFrame()).add(history->getNumFrames());
}

void Spectrogram::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    // Opaque: columns not drawn yet must not show whatever was behind.
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, 0.0f,
                                           findColour(StyleSheet::panelColorId), 0.0f, h, false));
    g.fillAll();

    // These defaults put the cursor at the left edge when there is no history.
    int next = 0, frameCount = 1;
    if (history != nullptr)
    {
        drawNewColumns();
        next = history->getNextFrame();
        frameCount = juce::jmax(1, history->getNumFrames());
    }
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());

    const float x = (float) next / (float) frameCount * w;
    g.setColour(juce::Colours::gold.withAlpha(0.5f));
    g.drawLine(x, 4.0f, x, h - 4.0f, 2.5f);

    paintInfo(g);
    paintShine(g, this);
    paintBevels(g);
}

void Spectrogram::paintBevels(juce::Graphics& g)
{
    const auto base = findColour(StyleSheet::panelColorId);
    const auto offset = offsetFromMonitorCentre(*this);
    const float a = std::atan2(offset.x, -offset.y);
    // The light's strength grows with distance and stops at 0.5 from 200 pixels on; 100 pixels
    // give 0.25.
    const float k = juce::jlimit(0.0f, 1.0f, std::hypot(offset.x, offset.y) / 200.0f) * 0.5f;
    const float pi = juce::MathConstants<float>::pi;
    // Indexed by Edge value. Entries two apart differ by half a turn, so one edge brightens as its
    // opposite darkens: with a = 0 and k = 0.5 the factors are 1.5, 1, 0.5 and 1.
    const float phases[] = { 0.0f, -pi / 2.0f, -pi, pi / 2.0f };
    for (int e = 0; e < 4; ++e)
    {
        g.setColour(base.withMultipliedBrightness(1.0f + k * std::cos(a + phases[e])));
        g.fillPath(getBevelPath(this, (Edge) e));
    }
}

void Spectrogram::paintInfo(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setFont(11.0f);
    float f = 20.0f;
    while (true)
    {
        // The lines fall at 30, 40 to 100, then 200 to 1000, 2000 to 10000, and 12000 to 20000 Hz.
        f += f < 100.0f ? 10.0f : f < 1000.0f ? 100.0f : f < 10000.0f ? 1000.0f : 2000.0f;
        if (f > 20000.0f)
            break;
        // Must use the same mel scale as getSpectralDataForY(), or the grid would not match the
        // image.
        const float p = AudioSpectrumMel.convertTo0to1(f);
        const int row = (int) ((1.0f - p) * h);
        g.setColour(juce::Colours::white.withAlpha(0.07f));
        g.drawHorizontalLine(row, 30.0f, w - 4.0f);
        if (std::abs(f - 100.0f) < 0.5f || std::abs(f - 1000.0f) < 0.5f || std::abs(f - 10000.0f) < 0.5f)
        {
            g.setColour(juce::Colours::white.withAlpha(0.3f));
            g.drawText(juce::String((int) f), juce::Rectangle<float>(4.0f, (1.0f - p) * h - 10.0f, 26.0f, 20.0f),
                       juce::Justification::centred);
        }
    }
}
