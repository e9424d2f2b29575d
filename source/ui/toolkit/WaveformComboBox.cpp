/*
 * Turns a generator's snapshots into stroked paths, makes them the items of an icon selector and
 * paints the selected one stretched over the box. Paths come by two routes: redrawIcons renders at
 * once on the calling thread, while timerCallback compares the settings with those last seen and
 * has startRender render on a worker. Either result goes into wavePaths and through swapIcons,
 * which clears the rendering flag and rebuilds the items. The skew and tone setters change only
 * the generator; the icons follow at a later tick.
 */
#include "ui/toolkit/WaveformComboBox.h"

#include "ui/toolkit/ComboBackground.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>
#include <system_error>
#include <thread>

void renderWaveformPaths(WaveGenerator* generator, int width, int height, WaveformComboBox::WavePaths& paths)
{
    // Cleared before the checks, so a null generator or an empty size leaves five empty paths
    // rather than the previous waves.
    for (auto& p : paths)
        p.clear();
    if (width <= 0 || height <= 0 || generator == nullptr)
        return;

    // Two samples per pixel, with a floor for small boxes: width 100 gives 200 samples, width 20
    // gives 64.
    const int n = juce::jmax(2 * width, 64);
    juce::AudioBuffer<float> buffer(1, n);
    for (int k = 0; k < WaveformComboBox::numWaves; ++k)
    {
        generator->renderSnapshot(buffer, n, k);
        // The length is read back from the buffer after the call, and the x positions below are
        // scaled by it rather than by n.
        const int m = buffer.getNumSamples();
        if (m <= 0)
            continue;
        auto& path = paths[(size_t) k];
        const auto* samples = buffer.getReadPointer(0);
        // The path starts and ends on the zero line: the first point stands in for sample 0, which
        // is why the loop begins at 1.
        path.startNewSubPath(0.0f, 0.0f);
        for (int i = 1; i < m; ++i)
        {
            // A NaN or infinite sample becomes 0 and huge ones are limited, so the path's bounds
            // stay finite. Screen y grows downwards, hence the minus: a sample of 1 at height 40
            // lands at y = -18.
            const auto s = std::isfinite(samples[i]) ? juce::jlimit(-100.0f, 100.0f, samples[i]) : 0.0f;
            path.lineTo((float) i / (float) m * (float) width, 0.45f * (float) height * -s);
        }
        path.lineTo((float) width, 0.0f);
    }

    for (auto& path : paths)
        markFlatWave(path);
}

void markFlatWave(juce::Path& path)
{
    const auto bounds = path.getBounds();
    // A perfectly flat path has zero height, which JUCE counts as empty, so it gets no mark and
    // paint shows the background alone. A nearly flat one 100 wide gets a stroke from -5 to 5,
    // which makes its bounds 10 high.
    if (! bounds.isEmpty() && bounds.getHeight() < 0.1f)
    {
        path.startNewSubPath(0.0f, -0.05f * bounds.getWidth());
        path.lineTo(0.0f, 0.05f * bounds.getWidth());
    }
}

WaveformComboBox::WaveformComboBox(juce::String name)
    : QV_IconComboBox(name), wavetableManager(WavetableManager::getInstance())
{
    if (wavetableManager != nullptr)
        wavetableManager->addChangeListener(this);
    startTimer(33);
}

WaveformComboBox::~WaveformComboBox()
{
    // Both sources of callbacks are cut off before the weak references are cleared. From then on,
    // a worker's result that is still queued finds null and is dropped.
    stopTimer();
    if (wavetableManager != nullptr)
        wavetableManager->removeChangeListener(this);
    masterReference.clear();
}

// Null is accepted: the five wave icons become empty and the timer idles until a generator is set.
void WaveformComboBox::setWaveGenerator(std::shared_ptr<WaveGenerator> generator)
{
    if (generator == waveGenerator)
        return;
    waveGenerator = std::move(generator);
    if (wavetableManager != nullptr)
        for (int i = 0; i <= 5; ++i)
            wavetableManager->loadAlgorithmicWave(i);
    // The next five ticks, about 165 ms, draw the icons again from the generator, whether or not a
    // setting has changed.
    refreshCountdown = 5;
    redrawIcons(0);
}

void WaveformComboBox::setSkew(float skew)
{
    if (waveGenerator != nullptr && waveGenerator->getSkew() != skew)
    {
        waveGenerator->setSkew(skew);
        waveGenerator->triggerRefresh();
    }
}

void WaveformComboBox::setPhase(float phase)
{
    if (waveGenerator == nullptr)
        return;
    auto& smoother = waveGenerator->getPhaseSmoother();
    if (juce::approximatelyEqual(smoother.target, phase))
        return;
    // Without a ramp the smoother is put on the new phase at once; otherwise it glides there from
    // its present value.
    if (smoother.rampLength == 0)
    {
        smoother.target = phase;
        smoother.snapToTarget();
    }
    else
        smoother.setTarget(phase);
}

void WaveformComboBox::setStereo(bool on)
{
    if (waveGenerator != nullptr)
        waveGenerator->setStereo(on);
}

void WaveformComboBox::setHardSync(bool on)
{
    if (waveGenerator != nullptr)
        waveGenerator->setHardSync(on);
}

void WaveformComboBox::setToneOffset(float semitones)
{
    // The ratio is turned back into semitones for the comparison: a ratio of 2 is 12 * log2(2) =
    // 12, so asking for 12 again does nothing.
    if (waveGenerator == nullptr || 12.0f * std::log2(waveGenerator->getToneRatio()) == semitones)
        return;
    waveGenerator->setToneOffset(semitones);
    waveGenerator->triggerRefresh();
}

void WaveformComboBox::redrawIcons(int width)
{
    if (width < 1)
        width = getWidth();
    // Before the first layout there is no size to draw for; resized calls again once there is one.
    if (width == 0 || getHeight() == 0)
        return;
    renderWaveformPaths(waveGenerator.get(), width, getHeight(), wavePaths);
    swapIcons();
}

void WaveformComboBox::swapIcons()
{
    if (getWidth() == 0 || getHeight() == 0)
        return;
    rendering.store(false, std::memory_order_release);

    // The three lists run in parallel: index k holds the icon, id and name of the same item. Ids
    // are the index plus one, so the waves take 1 to 5 and the noise icon 6.
    icons.clear();
    itemIds.clear();
    itemNames.clear();
    for (int k = 0; k < numWaves; ++k)
    {
        auto* icon = icons.add(new juce::DrawablePath());
        icon->setPath(wavePaths[(size_t) k]);
        icon->setFill(juce::Colours::transparentBlack);
        icon->setStrokeFill(juce::Colour(0xffd3d3d3).withAlpha(0.75f));
        icon->setStrokeThickness(2.0f);
        itemIds.add(k + 1);
        itemNames.add({});
    }
    auto* noise = icons.add(new juce::DrawablePath());
    // Under a look-and-feel that is not a StyleSheet the noise icon has an empty path, but its
    // item is still added, so the count and ids do not change.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
        noise->setPath(sheet->noiseIcon.getPath());
    noise->setFill(juce::Colours::transparentBlack);
    noise->setStrokeFill(juce::Colour(0xffd3d3d3));
    noise->setStrokeThickness(1.5f);
    itemIds.add(numWaves + 1);
    itemNames.add({});
    repaint();
}

void WaveformComboBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == wavetableManager.get())
        redrawIcons(0);
}

void WaveformComboBox::timerCallback()
{
    if (waveGenerator == nullptr)
        return;

    // While the countdown runs, the comparison of settings below is not reached. A tick that finds
    // a worker busy skips its redraw but still uses up one count, unless the generator is muted.
    if (refreshCountdown >= 1)
    {
        --refreshCountdown;
        if (! (isRendering() && ! waveGenerator->isMute()))
            redrawIcons(0);
        return;
    }

    const auto depth = waveGenerator->getBlepOvertoneDepth();
    const auto skew = waveGenerator->getSkew();
    const auto tone = waveGenerator->getToneOffset();
    if (depth == lastOvertoneDepth && skew == lastSkew && tone == lastToneOffset)
        return;
    // Must be worked out before lastToneOffset is overwritten below.
    const bool toneChanged = tone != lastToneOffset;
    lastOvertoneDepth = depth;
    lastSkew = skew;
    lastToneOffset = tone;
    if (toneChanged)
    {
        waveGenerator->setToneOffset(tone);
        waveGenerator->triggerRefresh();
    }

    // A muted generator is drawn directly on this thread; only one that is not muted goes to the
    // worker.
    if (waveGenerator->isMute())
    {
        redrawIcons(0);
        return;
    }
    startRender();
}

void WaveformComboBox::startRender()
{
    // The exchange tests and takes the flag in one step; a call that finds it already taken starts
    // nothing.
    if (rendering.exchange(true, std::memory_order_acq_rel))
        return;
    const int w = getWidth(), h = getHeight();
    if (w == 0 || h == 0)
    {
        // The flag was taken just above, so this way out has to give it back, or the next call
        // would be turned away.
        rendering.store(false, std::memory_order_release);
        return;
    }

    // The worker draws from its own generator holding the settings as they are now: the message thread
    // may change the shown generator's meanwhile.
    auto copy = std::make_shared<WaveGenerator>();
    // A setting that should shape the worker's icons has to be copied here and also compared in
    // timerCallback. Phase, stereo and hard sync are not carried over.
    copy->setWaveType(waveGenerator->getWaveType());
    copy->setSkew(waveGenerator->getSkew());
    copy->setBlepOvertoneDepth(waveGenerator->getBlepOvertoneDepth());
    copy->setToneOffset(waveGenerator->getToneOffset());
    ++rendersStarted;

    // A detached std::thread, not juce::Thread::launch: JUCE's self-deleting lambda thread can destroy its
    // start lock while startThread is still releasing it on this thread.
    juce::WeakReference<WaveformComboBox> weak(this);
    bool launched = true;
    try
    {
        // Captures the weak reference, the copy and the plain sizes, but not this: the selector
        // may be destroyed while the thread runs. The lambda is mutable so that its captures can
        // be moved on into the message.
        std::thread([weak, copy, w, h]() mutable {
            auto paths = std::make_shared<WavePaths>();
            renderWaveformPaths(copy.get(), w, h, *paths);
            // The copy goes with the result, so that it is released on the message thread where it was made.
            juce::MessageManager::callAsync([weak = std::move(weak), paths, copy = std::move(copy)]() {
                // The test and the use both run on the message thread, where the selector is
                // destroyed, so it cannot disappear between them.
                if (auto* box = weak.get())
                {
                    box->wavePaths = *paths;
                    box->swapIcons();
                }
            });
        }).detach();
    }
    catch (const std::system_error&)
    {
        launched = false;
    }
    // If the system cannot start a thread, no result will ever arrive to clear the flag, so it is
    // cleared here and a later change can try again.
    if (! launched)
        rendering.store(false, std::memory_order_release);
}

void WaveformComboBox::paint(juce::Graphics& g)
{
    refreshColors();
    const auto w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;
    paintComboBackground(g, *this);
    if (icons.isEmpty() || h < 6 || selectedIndex < 0 || selectedIndex >= icons.size())
        return;

    // A copy, so that the stretching below leaves the stored icon as it is.
    auto path = icons[selectedIndex]->getPath();
    const juce::Rectangle<float> area(0.0f, 6.0f, (float) w, (float) (h - 12));
    if (w < 20 || h < 10 || path.getBounds().isEmpty())
        return;
    // Width and height are scaled independently to fill the area, which keeps 6 pixels free above
    // and below. The drawn height therefore says nothing about the wave's level.
    path.applyTransform(
        juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit).getTransformToFit(path.getBounds(), area));
    const auto bounds = path.getBounds();
    if (bounds.getWidth() == 0.0f && bounds.getHeight() == 0.0f)
        return;

    const auto deep = StyleSheet::paletteColour(*this, StyleSheet::deepBackgroundColorId, juce::Colours::black);
    // Moves the brightness half the scale away, wrapping at 1, so that the line stands out from
    // its background: 0.1 becomes 0.6 and 0.7 becomes 0.2.
    const auto b = deep.getBrightness() + 0.5f;
    const auto line = deep.withBrightness(b - std::floor(b));
    const auto middle = (float) (h / 2);

    // The area under the first stroke of the wave, down to the centre line.
    juce::Path fill;
    fill.startNewSubPath(bounds.getX(), middle);
    bool firstStroke = false;
    for (juce::Path::Iterator it(path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            if (firstStroke)
                break; // a second stroke (the flat wave's upright mark) ends the walk
            firstStroke = true;
            fill.lineTo(it.x1, it.y1);
        }
        else if (it.elementType == juce::Path::Iterator::lineTo)
            fill.lineTo(it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::quadraticTo)
            fill.quadraticTo(it.x1, it.y1, it.x2, it.y2);
        else if (it.elementType == juce::Path::Iterator::cubicTo)
            fill.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
    }
    // Back to the centre line, so that the closing edge of the fill runs along it to the starting
    // point.
    fill.lineTo(bounds.getRight(), middle);

    const auto edge = line.withAlpha(0.4f).withRotatedHue(0.1f);
    juce::ColourGradient gradient(edge, 0.0f, 0.0f, edge, 0.0f, (float) h, false);
    // The fill is tinted at the top and bottom edges and fades to clear at the centre line: for h
    // = 31 the clear stop lies at 15 / 31, about 0.48.
    if ((float) h - 1.0f > (float) h / 2.0f)
        gradient.addColour(juce::jlimit(0.01, 0.99, (double) (h / 2) / (double) h), line.withAlpha(0.0f));
    else
        gradient = juce::ColourGradient(edge, 0.0f, 0.0f, line.withAlpha(0.0f), 0.0f, (float) h, false);
    g.setGradientFill(gradient);
    g.fillPath(fill);

    // A radial gradient from the middle of the box to its top left corner, so the line is
    // strongest at the centre and fades towards the ends.
    juce::ColourGradient stroke(line, (float) w / 2.0f, (float) h / 2.0f, line.withRotatedHue(0.2f).withAlpha(0.2f),
                                0.0f, 0.0f, true);
    stroke.addColour(0.7, line.withAlpha(0.8f));
    g.setGradientFill(stroke);
    g.strokePath(path, juce::PathStrokeType(1.5f));
}

void WaveformComboBox::resized()
{
    // Keeps the height to half the width at most: 100 x 80 becomes 100 x 50. setSize calls resized
    // again, and that inner call passes this test, so the nesting stops there.
    if (getHeight() > getWidth() / 2)
        setSize(getWidth(), (int) (getWidth() * 0.5));
    // True until the first usable size. Even without a generator redrawIcons then fills the list,
    // so later resizes only repaint and the stored paths are stretched to the new box.
    if (icons.isEmpty())
    {
        redrawIcons(0);
        if (wavetableManager != nullptr)
            for (int i = 0; i <= 5; ++i)
                wavetableManager->loadAlgorithmicWave(i);
    }
    repaint();
}
