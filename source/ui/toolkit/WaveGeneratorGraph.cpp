/*
 * Draws a generator's wave into the base class's image and keeps a wave selector in step with the
 * generator. On each refresh, samples is filled either by fillSnapshot or from the live queue,
 * buildPath turns it into wavePath, and refreshGraph strokes that path. samples, ringLength and
 * writePosition describe one ring and must change together, as they do in resized. Type changes
 * travel both ways through changeListenerCallback, and comparing the types before acting ends the
 * round trip.
 */
#include "ui/toolkit/WaveGeneratorGraph.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/GraphPaths.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

WaveGeneratorGraph::WaveGeneratorGraph(std::shared_ptr<WaveGenerator> g) : XY_Graph(nullptr, -1, -1)
{
    samples.resize(ringLength);
    // Added without being made visible: the selector stays hidden until mouseEnter fades it in.
    addChildComponent(selector);
    selector.addChangeListener(this);
    setWaveGenerator(std::move(g));
    refreshUI();
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    animator.cancelAllAnimations(false);
    selector.removeChangeListener(this);
    // The generator is shared and may outlive the graph, so it must not keep a pointer to it.
    if (generator != nullptr)
        generator->removeChangeListener(this);
}

void WaveGeneratorGraph::setWaveGenerator(std::shared_ptr<WaveGenerator> g)
{
    // The old generator has to be released before the pointer is overwritten, or it would go on
    // calling this graph.
    if (generator != nullptr)
        generator->removeChangeListener(this);
    generator = std::move(g);
    if (generator != nullptr)
    {
        generator->addChangeListener(this);
        setSelector(generator->getWaveType());
    }
    selector.setWaveGenerator(generator);
}

void WaveGeneratorGraph::setSelector(int waveType)
{
    // Stops the echo: without it every message between selector and generator would set off
    // another.
    if (selector.selectedIndex == waveType)
        return;
    // Stored before anyone is told, since the listeners read selectedIndex to learn the new type.
    selector.selectedIndex = waveType;
    if (selector.onChange)
        selector.onChange();
    selector.sendChangeMessage();
    selector.repaint();
}

void WaveGeneratorGraph::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true) || generator == nullptr)
        return;
    setSelector(generator->getWaveType());
}

void WaveGeneratorGraph::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (updating || generator == nullptr)
        return;

    if (source == &selector)
    {
        if (generator->getWaveType() != selector.selectedIndex)
            generator->setWaveType(selector.selectedIndex);
        return;
    }
    if (source == generator.get())
    {
        // The selector's own change message comes back here later; the guard and the equal types stop it.
        const juce::ScopedValueSetter<bool> guard(updating, true);
        setSelector(generator->getWaveType());
        repaint();
    }
}

void WaveGeneratorGraph::resized()
{
    const int w = getWidth(), h = getHeight();
    // Too small to draw: the ring keeps its former length and contents.
    if (w < 11 || h < 11)
        return;
    XY_Graph::resized();
    ringLength = w;
    samples.resize(w);
    // One sample a pixel. Old contents were ordered for the old length, so the ring starts again
    // from silence.
    samples.fill(0.0f);
    writePosition = 0;
    selector.setBounds(w - 32, 2, 30, 17);
}

void WaveGeneratorGraph::mouseEnter(const juce::MouseEvent&) { animator.fadeIn(&selector, 250); }

void WaveGeneratorGraph::mouseExit(const juce::MouseEvent&)
{
    // Moving onto the selector also counts as leaving the graph itself; including the children
    // keeps the selector visible then.
    if (! isMouseOver(true))
        animator.fadeOut(&selector, 1000);
}

//==== Frames =========================================================================================
void WaveGeneratorGraph::fillSnapshot()
{
    const int n = samples.size();
    if (n < 1)
        return;
    const float twoPi = juce::MathConstants<float>::twoPi;
    // The span is in radians: a delta of 0.001 over 200 pixels gives 20, a little more than three
    // periods, with the current phase in the middle.
    const float span = generator->getEffectiveDelta() * 100.0f * (float) n;
    const float start = generator->displayPhase - span / 2.0f;
    // The phases first, then every value from one lookup of the table.
    auto* v = samples.getRawDataPointer();
    for (int i = 0; i < n; ++i)
    {
        // fmod keeps the sign, so a phase of -1 comes out as -1 and is lifted to about 5.28 below.
        // The jmax avoids dividing by zero for a single sample.
        float p = std::fmod(start + span * (float) i / (float) juce::jmax(1, n - 1), twoPi);
        if (p < 0.0f)
            p += twoPi;
        v[i] = std::isfinite(p) ? p : 0.0f;
    }
    const auto grid = generator->findGrid();
    // The array goes in holding phases and comes back holding values. They are negated next
    // because y grows downwards on screen.
    generator->getValuesAt(grid.get(), v, n);
    for (int i = 0; i < n; ++i)
        v[i] = std::isfinite(v[i]) ? -v[i] : 0.0f;
}

void WaveGeneratorGraph::describeGraph(FrameSignature& frame)
{
    frame.add(getWidth()).add(getHeight()).add(paramY != nullptr ? paramY->getValue() : 1.0f);
    if (generator == nullptr)
        return;
    if (liveQueue != nullptr)
    {
        // The live trace moves only when the generator has produced output.
        if (liveQueue->getNumReady() > 0)
            ++liveFrames;
        frame.add(liveFrames);
        return;
    }
    // In snapshot mode the wave is drawn from these values, so anything new that shapes it belongs
    // here too.
    frame.add(generator->displayPhase.load())
        .add(generator->getEffectiveDelta())
        .add(generator->getWaveType())
        .add(generator->getSkew())
        .add(generator->getBlepOvertoneDepth());
}

void WaveGeneratorGraph::buildPath(int, int h)
{
    wavePath.clear();
    const int n = samples.size();
    const float gain = paramY != nullptr ? paramY->getValue() : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        // Starts at the oldest sample: with a ring of 200 and writePosition 150, pixels 0 to 49
        // read 150 to 199 and pixel 50 reads 0.
        const int index = (writePosition + i) % juce::jmax(1, ringLength);
        const float raw = index < n ? samples.getUnchecked(index) : 0.0f;
        const float s = (std::isfinite(raw) ? raw : 0.0f) * gain;
        // Maps -1.2 to 1.2 onto the height less 8 pixels at each edge: at height 116, 0 lands on
        // 58 and -1 on about 16.7.
        const float y = 8.0f + (float) (h - 16) * (s + 1.2f) / 2.4f;
        if (i == 0)
            wavePath.startNewSubPath(0.0f, y);
        wavePath.lineTo((float) i, y);
    }
}

void WaveGeneratorGraph::refreshGraph()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    refreshColors();
    if (generator == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    if (liveQueue == nullptr)
        fillSnapshot();
    else if (const int k = liveQueue->readToArray(&samples, writePosition); k > 0 && ringLength > 0)
        writePosition = (writePosition + k) % ringLength;
    buildPath(w, h);

    auto& image = getDrawingImage();
    image.clear(image.getBounds());
    juce::Graphics g(image);
    // Lets the drawing below use component coordinates whatever the image's size: an image 400
    // wide for a width of 200 scales by 2.
    g.addTransform(juce::AffineTransform::scale((float) image.getWidth() / (float) juce::jmax(1, w),
                                                (float) image.getHeight() / (float) juce::jmax(1, h)));

    // Smaller graphs get only the last stroke.
    fullFrame = w > 19 && h > 9;
    if (fullFrame)
    {
        const auto fill = GraphPaths::halfTurnedBrightness(findColour(StyleSheet::deepBackgroundColorId));
        const auto end = fill.withAlpha(0.4f).withRotatedHue(0.1f);
        juce::ColourGradient shade(end, 0.0f, 0.0f, end, 0.0f, (float) h, false);
        // Clear at mid-height and strongest at top and bottom; the clamp keeps this stop between
        // the two end stops.
        shade.addColour(juce::jlimit(0.01, 0.99, (double) (h / 2) / (double) h), fill.withAlpha(0.0f));
        g.setGradientFill(shade);
        GraphPaths::areaUnder(wavePath, (float) (h / 2), area);
        g.fillPath(area);

        g.setGradientFill(GraphPaths::centreLitGradient(fill, w, h));
        g.strokePath(wavePath, juce::PathStrokeType(1.5f));
    }

    juce::ColourGradient lit(juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, (float) w,
                             0.0f, false);
    lit.addColour(0.5, findColour(StyleSheet::accentColorId));
    // Almost on top of the accent's stop, so the colour breaks sharply at the centre instead of
    // blending.
    lit.addColour(0.501, findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.75f));
    g.setGradientFill(lit);
    g.strokePath(wavePath, juce::PathStrokeType(1.75f));

    // Flipped last, once the frame is complete; the early returns above leave it as it was.
    showSecond = ! showSecond;
}
