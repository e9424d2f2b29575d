/*
 * Maps presses and drags on a square pad to two parameters and paints their values as a dot with
 * coloured glows. The parameters start as the pad's own and are replaced through linkXY, usually
 * when the effects reference reports a change and takeChainParams fetches the chain's first two.
 * The sliders must always be moved to the new parameters before the old ones are released.
 * Parameters from outside are held weakly, so painting and setting check them for null.
 */
#include "ui/toolkit/XY.h"

#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

XY::XY()
{
    const juce::NormalisableRange<float> unit(0.0f, 1.0f, 0.0f, 1.0f);
    ownX = std::make_unique<MidiParam>("X", unit);
    ownY = std::make_unique<MidiParam>("Y", unit);
    paramX = ownX.get();
    paramY = ownY.get();
    sliderX = std::make_unique<QV_Slider>(ownX.get());
    sliderY = std::make_unique<QV_Slider>(ownY.get());
    for (auto* s : { sliderX.get(), sliderY.get() })
    {
        addAndMakeVisible(*s);
        // Presses on the sliders reach the pad's mouse handlers too, which is why those compare
        // eventComponent with this before setting values.
        s->addMouseListener(this, false);
    }
    setInterceptsMouseClicks(true, false);
    setRepaintsOnMouseActivity(true);
    // Each change of dragging leads to valueChanged and so to a repaint.
    dragging.addListener(this);
    refreshUI();
}

XY::~XY()
{
    dragging.removeListener(this);
    if (fxRef != nullptr)
        fxRef->removeChangeListener(this);
    // The running fades work on the sliders, so they are stopped before the sliders are destroyed.
    animator.cancelAllAnimations(false);
    sliderX.reset();
    sliderY.reset();
}

void XY::setFXRef(EffectsReferencer* ref)
{
    // Unregistered before the pointer is replaced, since letting go of the reference may free the
    // old object.
    if (fxRef != nullptr)
        fxRef->removeChangeListener(this);
    fxRef = ref;
    if (fxRef != nullptr)
        fxRef->addChangeListener(this);
    refreshUI();
}

void XY::linkXY(MidiParam* x, MidiParam* y)
{
    paramX = x;
    paramY = y;
    // The sliders are moved over first, because the resets below destroy the parameters they were
    // built on. The pad does not get its own pair back afterwards.
    sliderX->setMidiParam(x, true);
    sliderY->setMidiParam(y, true);
    ownX.reset();
    ownY.reset();
}

void XY::takeChainParams(EffectsHost& chain)
{
    auto* x = chain.getMidiParam(0);
    auto* y = chain.getMidiParam(1);
    // Both or nothing: a chain that lacks either parameter leaves the present pair linked.
    if (x == nullptr || y == nullptr)
        return;
    linkXY(x, y);
    sliderX->setParamObject(&chain);
    sliderY->setParamObject(&chain);
}

void XY::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true) || fxRef == nullptr)
        return;
    auto* chain = fxRef->getEffectsHost();
    if (chain == nullptr)
        return;
    setName(chain->getName());
    takeChainParams(*chain);
}

void XY::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Linked here directly, because refreshUI returns early while the component is not ready and
    // would then leave the old parameters in place.
    if (fxRef != nullptr && source == fxRef.get())
        if (auto* chain = fxRef->getEffectsHost())
            takeChainParams(*chain);
    refreshUI();
}

void XY::setXY(float x, float y)
{
    // At least 1, so that a pad without a size does not divide by zero. On a pad of 220 x 100 a
    // click at (130, 25) gives x = 110 / 220 = 0.5 and y = 1 - 0.25 = 0.75; x reaches 1 only when
    // dragged past the right edge, to 240.
    const float w = (float) juce::jmax(1, getWidth()), h = (float) juce::jmax(1, getHeight());
    if (auto* px = paramX.get())
        px->updateValue(juce::jlimit(0.0f, 1.0f, (x - 20.0f) / w), true, 0.0);
    if (auto* py = paramY.get())
        py->updateValue(juce::jlimit(0.0f, 1.0f, 1.0f - y / h), true, 0.0);
}

void XY::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
    {
        setXY((float) e.x, (float) e.y);
        dragging = true;
    }
    for (auto* s : { sliderX.get(), sliderY.get() })
        animator.fadeOut(s, 1000);
    repaint();
}

void XY::mouseDrag(const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        setXY((float) e.x, (float) e.y);
    repaint();
}

void XY::mouseUp(const juce::MouseEvent&)
{
    // No repaint is needed here, as the change of dragging brings one.
    dragging = false;
    for (auto* s : { sliderX.get(), sliderY.get() })
        animator.fadeIn(s, 2000);
}

void XY::resized()
{
    // The vertical slider runs down the left edge and the horizontal one along the bottom,
    // starting at x = 15 where the vertical one ends.
    sliderY->setBounds(5, 5, 10, getHeight() - 15);
    sliderX->setBounds(15, getHeight() - 15, getWidth() - 20, 10);
}

void XY::paint(juce::Graphics& g)
{
    auto* px = paramX.get();
    auto* py = paramY.get();
    if (px == nullptr || py == nullptr || px->getParam() == nullptr || py->getParam() == nullptr)
        return;
    refreshColors();

    const float vx = px->getValue(), vy = py->getValue();
    const int w = getWidth(), h = getHeight();
    const auto text = findColour(StyleSheet::textColorId);
    const auto cA = text.withRotatedHue(-0.05f), cB = text.withRotatedHue(0.1f);
    // Distance from the horizontal centre, 0 in the middle and 1 at either edge: vx = 0.25 gives
    // 0.5. It blends the main colour from cA to cB.
    const float m = 2.0f * std::abs(vx - 0.5f);
    const auto c = cA.interpolatedWith(cB, m);
    const juce::Point<float> dotPoint(vx * (float) w, (1.0f - vy) * (float) h);
    // The dot reflected through the pad's centre: on 200 x 100, values 0.25 and 0.75 put the dot
    // at (50, 25) and this point at (150, 75).
    const juce::Point<float> mirrored((1.0f - vx) * (float) w, vy * (float) h);

    juce::ColourGradient glow(c.withAlpha(0.2f), dotPoint, c.withAlpha(0.0f), { (float) (2 * w / 3), (float) (h / 3) },
                              true);
    glow.addColour(0.1, c.withAlpha(0.5f));
    g.setGradientFill(glow);
    g.fillAll();

    juce::ColourGradient frame(c.withAlpha(0.3f), mirrored, c.withAlpha(0.1f), { (float) (w / 2), (float) (h / 2) },
                               true);
    frame.addColour(0.1, c.withAlpha(0.6f));
    g.setGradientFill(frame);
    g.drawRect(2, 2, w - 4, h - 4, 3);

    // Differs most from the main colour at the centre, where it is cB against cA; at the edges
    // both are cB.
    const auto c2 = cB.interpolatedWith(c, m);
    juce::ColourGradient echo(c2.withAlpha(0.1f), mirrored, c2.withAlpha(0.0f),
                              { (float) (w / 3), (float) (2 * h / 3) }, true);
    echo.addColour(0.2, c2.withAlpha(0.0f));
    g.setGradientFill(echo);
    g.fillAll();

    g.setColour(findColour(StyleSheet::accentColorId));
    g.drawEllipse(juce::Rectangle<float>(10.0f, 10.0f).withCentre(dotPoint), 1.0f);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.drawRect(getLocalBounds(), 1);
}
