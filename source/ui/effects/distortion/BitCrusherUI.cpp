/*
 * Builds the bit crusher's panel and keeps it in step with the processor and its noise filter.
 * Both send change messages that end in one handleAsyncUpdate(), which copies filter names, tips
 * and the noise switch to the controls and then lays the panel out again. resized() chooses
 * between the goniometer alone and layoutFull(), where each part is placed from the bounds of the
 * one before. User clicks on the noise switch go the other way, through buttonClicked() to the
 * parameter.
 */
#include "ui/effects/distortion/BitCrusherUI.h"

#include "effects/distortion/BitCrusherProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

void BitCrusherUI::installMakers()
{
    using Of = BitCrusherProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new BitCrusherUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        // The teal is passed through towardViolet() before it becomes the window's palette colour.
        return EffectEditorWindow::open(p, EffectEditorWindow::towardViolet(juce::Colours::teal), p.createNativeUI());
    });
}

namespace
{
using P = BitCrusherProcessor;
// The filter's slots follow filterFreqIndex directly; handleAsyncUpdate() relies on the same order
// when it walks them by offset.
constexpr int filterResIndex = P::filterFreqIndex + 1, filterDriveIndex = P::filterFreqIndex + 2;
// Parameters that have a slider but no place in the full layout; layoutFull() gives them empty
// bounds.
constexpr int unplaced[] = { P::enabledIndex,         P::noiseModeIndex,      P::firstFilterIndex,
                             P::firstFilterIndex + 1, P::filterFreqIndex + 3, P::lfoPhaseIndex + 1 };

// Gives null when the LFO is not a WaveGenMod. The generator is shared, so the graph can hold it
// jointly with its source.
std::shared_ptr<WaveGenerator> lfoGenerator(BitCrusherProcessor& p)
{
    auto* wave = dynamic_cast<WaveGenMod*>(p.getLfo().get());
    return wave != nullptr ? wave->getSharedGenerator() : nullptr;
}

std::unique_ptr<juce::DrawablePath> noiseImage(const juce::Path& path, juce::Colour colour)
{
    auto image = std::make_unique<juce::DrawablePath>();
    image->setPath(path);
    // Only the outline is to show, so the fill is transparent and the colour goes to the stroke.
    image->setFill(juce::FillType(juce::Colours::transparentBlack));
    image->setStrokeFill(juce::FillType(colour));
    image->setStrokeType(juce::PathStrokeType(2.0f));
    return image;
}
} // namespace

BitCrusherUI::BitCrusherUI(BitCrusherProcessor* p) : processor(p), goniometer(p->getScopeQueue(0), p->getScopeQueue(1))
{
    getProperties().set("miniview", true);
    EffectParamSliders::add(*this, *processor, sliders, false);

    auto& filter = processor->getFilter();
    // createFilterGraph() returns a raw pointer, which the panel owns from here on.
    filterGraph.reset(filter.createFilterGraph());
    // Too small for the grids and the info switch in the corner: the curve alone.
    filterGraph->infoButtonAllowed = false;
    filterGraph->linkXY(processor, P::filterFreqIndex, filterResIndex);
    addAndMakeVisible(*filterGraph);
    filterGraph->topologyBox.setVisible(true);
    filterGraph->topologyBox.toFront(false);
    filterGraph->refreshUI();

    waveGraph = std::make_unique<WaveGeneratorGraph>(lfoGenerator(*processor));
    waveGraph->linkXY(processor->getMidiParam(P::lfoFreqIndex), processor->getMidiParam(P::lfoAmpIndex));
    waveGraph->getSelector().setVisible(true);
    waveGraph->refreshUI();
    addAndMakeVisible(*waveGraph);

    addAndMakeVisible(goniometer);
    goniometer.linkXY(processor, P::bitsIndex, P::rateReduxIndex);

    setupNoiseButton();

    // Short labels for the narrow bars. The three filter entries hold only until
    // handleAsyncUpdate() puts the filter's own names in their place.
    const std::pair<int, const char*> shortNames[] = {
        { P::rateReduxIndex, "Rate Redux" }, { filterResIndex, "Res" },    { P::filterFreqIndex, "Freq" },
        { filterDriveIndex, "Gain" },        { P::lfoAmpIndex, "%" },      { P::lfoFreqIndex, "Freq" },
        { P::lfoSkewIndex, "Skew" },         { P::lfoPhaseIndex, "Phase" }
    };
    for (const auto& [index, name] : shortNames)
        if (index < sliders.size())
            EffectParamSliders::relabel(*sliders[index], name);

    processor->addChangeListener(this);
    // The filter is watched as well as the processor, since names, tips and the drive slot's use
    // are read from its state.
    filter.addChangeListener(this);
    triggerAsyncUpdate();
    // Must stay behind the creation of sliders and graphs: the size change runs resized(), and at
    // exactly full size that is layoutFull(), which dereferences them all.
    setSize(fullWidth, fullHeight);
}

BitCrusherUI::~BitCrusherUI()
{
    // First the queued update is dropped, then the listeners are removed, so that neither
    // broadcaster keeps a pointer to the dead panel.
    cancelPendingUpdate();
    processor->getFilter().removeChangeListener(this);
    processor->removeChangeListener(this);
    noiseButton.removeListener(this);
}

void BitCrusherUI::setupNoiseButton()
{
    juce::Path icon;
    // With another look and feel the icon stays an empty path and the button has no drawing, but
    // it still works.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
        icon = sheet->noiseIcon.getPath();
    const auto off = noiseImage(icon, juce::Colours::orange.withSaturation(0.4f));
    const auto on = noiseImage(icon, juce::Colours::lightgreen);
    // The button takes copies of the drawables, so the local ones may go at the end of this
    // method. The last argument is the picture for the switched-on state.
    noiseButton.setImages(off.get(), nullptr, nullptr, nullptr, on.get());
    noiseButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    noiseButton.setClickingTogglesState(true);
    noiseButton.setWantsKeyboardFocus(false);
    // Set before the listener is added and without notification, so reading the parameter does not
    // write it back.
    noiseButton.setToggleState(processor->getMidiParam(P::noiseModeIndex)->getParamValue() != 0.0f,
                               juce::dontSendNotification);
    noiseButton.addListener(this);
    addAndMakeVisible(noiseButton);
}

void BitCrusherUI::buttonClicked(juce::Button* button)
{
    if (button == &noiseButton)
        processor->getMidiParam(P::noiseModeIndex)->setParamValue(noiseButton.getToggleState() ? 1.0f : 0.0f);
}

void BitCrusherUI::handleAsyncUpdate()
{
    // Nothing is touched while the panel is not ready, neither names nor layout.
    if (! RefreshReadiness::isReady(*this, true))
        return;

    auto& filter = processor->getFilter();
    for (int i = 0; i < 4 && P::filterFreqIndex + i < processor->getNumParams(); ++i)
    {
        const int index = P::filterFreqIndex + i;
        const auto name = filter.getMidiParam(SwerlinProcessor::freqIndex + i)->getHostName();
        // The crusher's own parameter takes the name of the filter's parameter, so that both it
        // and the slider follow the filter's character.
        processor->getMidiParam(index)->setName(name);
        EffectParamSliders::relabel(*sliders[index], name);
        const auto meta = filter.filter.getParamMeta(i);
        if (meta.tooltip.isNotEmpty())
            sliders[index]->setTooltip(meta.tooltip);
    }
    noiseButton.setToggleState(processor->getMidiParam(P::noiseModeIndex)->getParamValue() != 0.0f,
                               juce::dontSendNotification);
    // The filter may have switched its drive slot on or off, and layoutFilterControls() places the
    // bars by that.
    resized();
}

bool BitCrusherUI::isCompact() const
{
    // One short side is enough: 620 x 299 is compact. Inside a PadDetailsRow the full layout is
    // used at any size.
    return findParentComponentOfClass<PadDetailsRow>() == nullptr
           && (getWidth() < fullWidth || getHeight() < fullHeight);
}

void BitCrusherUI::resized()
{
    if (isCompact())
    {
        compactView.enter(*this, { &goniometer });
        goniometer.setBounds(getLocalBounds());
        goniometer.toFront(false);
        return;
    }
    // Compact mode has to end before the full layout sets bounds for the other children.
    compactView.leave();
    layoutFull(getWidth(), getHeight());
}

void BitCrusherUI::layoutFull(int w, int h)
{
    // The goniometer is a square that leaves 15 pixels at the left and below for its bars. At 620
    // x 300 it is 285 wide and ends at x = 300.
    goniometer.setBounds(15, 0, h - 15, h - 15);
    const auto gonio = goniometer.getBounds();
    getSlider(P::rateReduxIndex).setBounds(gonio.getX() - 15, gonio.getY(), 15, gonio.getHeight());
    getSlider(P::bitsIndex).setBounds(gonio.getX(), gonio.getBottom(), gonio.getWidth(), 15);

    const int x2 = gonio.getRight() + 10;
    getSlider(P::noiseIndex).setBounds(x2, h / 12, h / 3, h / 3);
    getSlider(P::spreadIndex).setBounds(x2, h / 12 + h / 2, h / 3, h / 3);
    noiseButton.setBounds(w - 64, 0, 40, 25);

    const int x3 = getSlider(P::noiseIndex).getRight() + 25;
    filterGraph->setBounds(x3, noiseButton.getBottom() + 2, w - x3 - 24, h / 2 + 10);
    // Runs between the two graphs: it needs the filter graph's bounds, and the waveform below
    // starts from the frequency bar it places.
    layoutFilterControls();

    const int freqBottom = getSlider(P::filterFreqIndex).getBottom();
    // The 19 pixels are the gap of 4 above and the bar of 15 below. At 620 x 300 the frequency bar
    // ends at 202, so the waveform runs from 206 to 285.
    waveGraph->setBounds(x3, freqBottom + 4, filterGraph->getWidth(), h - freqBottom - 19);
    const auto wave = waveGraph->getBounds();
    const int third = wave.getWidth() / 3;
    getSlider(P::lfoAmpIndex).setBounds(wave.getX() - 15, wave.getY(), 15, wave.getHeight());
    getSlider(P::lfoFreqIndex).setBounds(wave.getX(), wave.getBottom(), third, 15);
    getSlider(P::lfoSkewIndex).setBounds(wave.getX() + third, wave.getBottom(), third, 15);
    // Multiplying before dividing keeps the rounding small: for a width of 161 the offset is 107,
    // where twice the rounded third would give 106.
    getSlider(P::lfoPhaseIndex).setBounds(wave.getX() + 2 * wave.getWidth() / 3, wave.getBottom(), third, 15);

    getSlider(P::mixIndex).setBounds(w - 20, 0, 20, h - 15);
    for (int index : unplaced)
        if (index < sliders.size())
            getSlider(index).setBounds({});
}

void BitCrusherUI::layoutFilterControls()
{
    const auto f = filterGraph->getBounds();
    auto& drive = getSlider(filterDriveIndex);
    // With drive in use it takes the upright bar, and frequency and resonance share the row below;
    // otherwise resonance moves to the upright bar and frequency gets the whole row. The frequency
    // bar's bottom is the same either way, so the waveform does not move.
    if (processor->getMidiParam(filterDriveIndex)->isEnabled())
    {
        drive.setVisible(true);
        drive.setBounds(f.getX() - 15, f.getY(), 15, f.getHeight());
        getSlider(P::filterFreqIndex).setBounds(f.getX(), f.getBottom(), f.getWidth() / 2, 15);
        getSlider(filterResIndex).setBounds(f.getX() + f.getWidth() / 2, f.getBottom(), f.getWidth() / 2, 15);
    }
    else
    {
        drive.setVisible(false);
        getSlider(filterResIndex).setBounds(f.getX() - 15, f.getY(), 15, f.getHeight());
        getSlider(P::filterFreqIndex).setBounds(f.getX(), f.getBottom(), f.getWidth(), 15);
    }
}

juce::Rectangle<int> BitCrusherUI::getCaptionArea() const
{
    // The caption fills the graph's width left of the button, less a gap of 2. At 620 x 300 that
    // is 161 - 40 - 2 = 119 pixels; the limit of 62 keeps it at least 60 wide.
    const int spare = filterGraph->getWidth() - noiseButton.getWidth();
    if (getWidth() < 100 || getHeight() < 100 || spare < 62)
        return {};
    return { filterGraph->getX(), noiseButton.getY(), spare - 2, noiseButton.getHeight() };
}

void BitCrusherUI::paint(juce::Graphics& g)
{
    const auto caption = getCaptionArea();
    if (caption.isEmpty())
        return;
    g.setColour(findColour(StyleSheet::panelColorId));
    g.fillRect(caption);
    g.setColour(findColour(StyleSheet::textColorId));
    g.drawText("Noise Mode", caption, juce::Justification::centred);
}
