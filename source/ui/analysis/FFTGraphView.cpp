/*
 * Turns the analyser's bins into a falling curve on a background thread and hands finished
 * pictures to the message thread. In a pass, data goes from the analyser into values, through
 * smoothed into a path, from there into the trail and at last into the back image, which then
 * becomes the front one. Sizes and gradients travel the other way through pending, taken up before
 * anything is drawn. A pass ends early when there is nothing to draw on, another reader is busy,
 * new data is still awaited or the fade is over.
 */
#include "ui/analysis/FFTGraphView.h"

#include <algorithm>

#include "effects/analysis/FFTProcessor.h"

#include <cmath>

FFTGraphView::FFTGraphView(FFTProcessor* p)
    : juce::Thread("FFT_Render_Thread"), processor(p), options(p), chosenColours(buildSpectrumGradient())
{
    fillGradient = strokeGradient = chosenColours;
    if (processor != nullptr)
        processor->addWatch();
    // The start is left to a later message, by which time the constructor has finished. The weak
    // reference covers a view deleted before that message arrives.
    juce::WeakReference<FFTGraphView> self(this);
    juce::MessageManager::callAsync([self] {
        if (auto* view = self.get())
            if (! view->isThreadRunning() && ! view->stopRequested)
                view->startThread(juce::Thread::Priority::normal);
    });
}

FFTGraphView::~FFTGraphView()
{
    // A pass is short and checks for the stop between its steps: wait for the loop rather than have the
    // thread killed in the middle of a drawing.
    stopRequested = true;
    signalThreadShouldExit();
    // Cuts the wait in run short. The watch is removed only after the thread has ended, as a
    // running pass still reads the processor.
    notify();
    waitForThreadToExit(-1);
    if (processor != nullptr)
        processor->removeWatch();
}

//==== Message thread ==================================================================================

void FFTGraphView::setSize(int w, int h)
{
    width = w;
    height = h;
    // Half the view's size, between 20 and 1024: 600 x 300 gives 300 x 150. The lower bound
    // matches the smallest image that renderPass and paintOn accept.
    const int iw = w < 40 ? 20 : juce::jmin(w / 2, 1024);
    const int ih = h < 40 ? 20 : juce::jmin(h / 2, 1024);
    imageWidth = iw;
    imageHeight = ih;
    {
        const juce::ScopedLock sl(pendingLock);
        pending.size = true;
        pending.imageW = iw;
        pending.imageH = ih;
    }
    // Must follow the new sizes, since the gradients are placed by them.
    postGradients();
}

void FFTGraphView::setGradient(juce::ColourGradient g)
{
    // Kept apart from the highlight, which covers these colours until the next setGradient
    // switches it off.
    chosenColours = g;
    highlight.on = false;
    postGradients();
}

void FFTGraphView::setHighlight(juce::Colour c, float centre, float halfWidth)
{
    if (options.colour != 2)
        return;
    highlight = { true, c, centre, halfWidth };
    postGradients();
}

void FFTGraphView::postGradients()
{
    const float iw = (float) imageWidth.load(), w = (float) width.load();
    // Places the same colours over a given width, once for the image and once for the view. With a
    // centre of 0.5 and a half-width of 0.1, the band covers 120 to 180 in a 300 wide image and
    // 240 to 360 in a 600 wide view.
    auto placed = [this](float span) {
        if (highlight.on)
        {
            const auto edge = highlight.colour.withMultipliedSaturation(0.33f).withMultipliedBrightness(0.5f);
            juce::ColourGradient g(edge, (highlight.centre - highlight.halfWidth) * span, 0.0f, edge,
                                   (highlight.centre + highlight.halfWidth) * span, 0.0f, false);
            g.addColour(0.5, highlight.colour);
            return g;
        }
        auto g = chosenColours;
        g.point1 = { 0.0f, 0.0f };
        g.point2 = { span, 0.0f };
        return g;
    };
    const juce::ScopedLock sl(pendingLock);
    pending.gradients = true;
    pending.fill = placed(iw);
    pending.stroke = placed(w);
}

void FFTGraphView::paintOn(juce::Graphics& g)
{
    const int w = width, h = height;
    if (w < 50 || h < 50 || imageWidth < 20 || imageHeight < 20)
        return;

    // Held for the whole drawing, so that image and path stay a matching pair; a pass about to
    // swap has to wait.
    const juce::ScopedLock sl(renderLock);
    const int front = frontImage & 1;
    const auto& image = images[front];
    if (! image.isValid())
        return;
    g.setOpacity(1.0f);
    // The trail is soft already: a plain scale keeps this the cheap half of the work.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImage(image, 0, 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    if (! paths[front].isEmpty())
    {
        g.setGradientFill(strokeGradient);
        // Comes after setGradientFill, because setting a fill replaces the opacity too.
        g.setOpacity(0.85f);
        // The transform applies to the path before it is stroked: the line stays 1.2 thick in view
        // units and the gradient spans the view.
        g.strokePath(
            paths[front], juce::PathStrokeType(1.2f, juce::PathStrokeType::curved),
            juce::AffineTransform::scale((float) w / (float) image.getWidth(), (float) h / (float) image.getHeight()));
    }
}

juce::ColourGradient FFTGraphView::getFillGradient() const { return fillGradient; }

//==== Render thread ===================================================================================

void FFTGraphView::run()
{
    while (! stopRequested && ! threadShouldExit())
    {
        wait(passIntervalMs);
        if (stopRequested || threadShouldExit())
            return;
        renderPass();
    }
}

void FFTGraphView::applyPending()
{
    Pending taken;
    {
        const juce::ScopedLock sl(pendingLock);
        if (! pending.size && ! pending.gradients)
            return;
        // Copied and cleared under the lock, then acted on outside it, so setters never wait for
        // images to be allocated. Several calls between two passes collapse into the last one.
        taken = pending;
        pending.size = pending.gradients = false;
    }

    if (taken.size)
    {
        const juce::SoftwareImageType type;
        trail = juce::Image(juce::Image::ARGB, taken.imageW, taken.imageH, true, type);
        juce::Image a(juce::Image::ARGB, taken.imageW, taken.imageH, true, type);
        juce::Image b(juce::Image::ARGB, taken.imageW, taken.imageH, true, type);
        // One bin per image column within 128 to 512: a width of 300 gives 300 bins, 1024 gives
        // 512.
        const int bins = juce::jlimit(128, 512, taken.imageW);
        values.resize(bins);
        smoothed.resize(bins);
        values.fill(0.0f);
        smoothed.fill(0.0f);
        // The new images are ready by now, so painting is held up only for the exchange.
        const juce::ScopedLock sl(renderLock);
        images[0] = a;
        images[1] = b;
        paths[0].clear();
        paths[1].clear();
    }
    if (taken.gradients)
    {
        fillGradient = taken.fill;
        const juce::ScopedLock sl(renderLock);
        strokeGradient = taken.stroke;
    }
}

bool FFTGraphView::renderPass()
{
    applyPending();
    const int cur = frontImage & 1;
    if (! trail.isValid() || trail.getWidth() < 20 || trail.getHeight() < 20 || values.isEmpty()
        || processor == nullptr)
        return false;

    const int n = values.size();
    const bool diff = diffDisplay == 1;
    const bool recent = juce::Time::getMillisecondCounter() - processor->lastDataTime.load() < activeWithinMs;
    bool fresh = false;
    {
        // Another view of the same analyser is reading: keep the curve until the next pass.
        const juce::SpinLock::ScopedTryLockType reader(processor->readerLock);
        if (! reader.isLocked())
            return false;
        const int size = processor->fftSize;
        if (size > 0 && processor->getNumReadyInQueue() >= size / 4)
        {
            const float* spectrum = diff ? processor->getMelDiffSpec(n) : processor->getMelSpectrum(n, true);
            if (spectrum != nullptr)
            {
                // Copied while the reader lock is held; the rest of the pass works without the
                // analyser's buffer.
                for (int i = 0; i < n; ++i)
                    values.set(i, spectrum[i]);
                fresh = true;
            }
        }
    }
    // While audio runs the pass waits for a quarter frame of it; once it stops the curve falls and fades
    // instead of freezing where it was.
    if (! fresh && recent)
        return false;
    // Silence that has already fallen and faded draws the same picture as the pass before.
    const bool fallen = std::all_of(smoothed.begin(), smoothed.end(), [](float v) { return v == 0.0f; });
    // Counting starts once both activity and curve have reached zero. From then on 300 more passes
    // draw, at least six seconds at 20 ms each, to let the trail fade.
    quietPasses = fresh || recent || activity > 0.0f || ! fallen ? 0 : quietPasses + 1;
    if (quietPasses > fadePasses)
        return false;
    if (! fresh)
        values.fill(0.0f);

    // A bin rises at once and falls by 0.25 a pass: held 3 with a new 1 becomes 2.75. In diff mode
    // size decides and the sign is kept, so -1 followed by 0.5 becomes -0.75, stopping at zero.
    for (int i = 0; i < n; ++i)
    {
        const float v = values[i], p = smoothed[i];
        float held;
        if (diff)
            held = std::abs(v) > std::abs(p) ? v
                                             : (p > 0.0f ? juce::jmax(0.0f, p - 0.25f) : juce::jmin(0.0f, p + 0.25f));
        else
            held = v > p ? v : juce::jmax(p - 0.25f, 0.0f);
        smoothed.set(i, held);
    }

    const float W = (float) trail.getWidth(), H = (float) trail.getHeight();
    // Written without renderLock, as paintOn reads only the front path and the front index changes
    // on this thread alone.
    auto& path = paths[1 - cur];
    path.clear();
    path.startNewSubPath(0.0f, 0.0f);
    path.startNewSubPath(0.0f, 1.0f);
    bool first = true;
    for (int i = 0; i < n; ++i)
    {
        const float p = smoothed[i];
        if (! std::isfinite(p))
            continue;
        // In an image 150 high, a level of 0 lies at 148.5 and 4 at 73.5. In diff mode 0 lies in
        // the middle and the range's upper end at the top.
        const float y = diff ? H * (1.0f - (p - diffRangeLow) / (diffRangeHigh - diffRangeLow))
                             : H * (0.99f - p / 8.0f);
        // The first finite bin also sets the height at the left edge; starting and ending on the
        // bottom line gives an outline that can be filled.
        if (first)
        {
            path.startNewSubPath(0.0f, H);
            path.lineTo(0.0f, y);
            first = false;
        }
        path.lineTo((float) i / (float) n * W, y);
    }
    path.lineTo(W, H);
    const auto bounds = path.getBounds();
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return false;

    // Drawing strength rises over ten passes and falls over twenty, which softens starts and
    // stops.
    if (recent)
    {
        isActive = true;
        if (activity < activityMax)
            activity = juce::jlimit(0.0f, activityMax, activity + 10.0f);
    }
    else
    {
        isActive = false;
        if (activity > 0.0f)
            activity = juce::jlimit(0.0f, activityMax, activity - 5.0f);
    }

    // The random part makes the fade flicker; the cap at 0.98 makes the trail vanish even with a
    // fade multiple of 1.
    trail.multiplyAllAlphas(juce::jmin(fadeMultiple.load() + random.nextFloat() * 0.1f, 0.98f));
    // Drifts the trail right and up by a pixel per 200 of width; narrower images stay put.
    const int shift = trail.getWidth() / 200;
    if (shift > 0)
        trail.moveImageSection(shift, 0, 0, shift, trail.getWidth() - shift, trail.getHeight() - shift);

    const float level = activity / activityMax;
    if (level > 0.0f)
    {
        juce::Graphics tg(trail);
        tg.setGradientFill(fillGradient);
        if (diff)
        {
            tg.setOpacity(0.1f * level);
            tg.strokePath(path, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved));
        }
        else
        {
            // Very faint on purpose of layering: where the curve holds still, successive passes
            // add up to a brighter glow.
            tg.setOpacity(0.075f * level);
            tg.fillPath(path);
        }
    }
    // Greyed after the drawing, so that a fading curve turns grey with the rest of the trail.
    if (! isActive)
        trail.desaturate();

    const juce::ScopedLock sl(renderLock);
    auto& back = images[1 - cur];
    if (back.isValid())
    {
        // Drawing the trail blends it in, so the older picture has to be wiped first.
        back.clear(back.getBounds());
        juce::Graphics bg(back);
        bg.drawImageAt(trail, 0, 0);
    }
    // Flipped under the lock once the copy is complete; the count follows, so an owner who sees it
    // move finds the new picture in front.
    frontImage = 1 - cur;
    ++framesRendered;
    return true;
}
