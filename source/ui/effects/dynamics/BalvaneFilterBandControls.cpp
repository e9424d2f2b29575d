/*
 * Edits the selected band through one set of controls. refreshUI() carries the band's state into
 * the controls, without notifications where the controls would otherwise call back. The click and
 * choice handlers go the other way: they look up the selected band, give up if there is none,
 * write to it, mark its response as outdated and call recomputeCurves(). The list of response
 * types depends on the band's character, so topologyChanged() rebuilds it both after a refresh
 * that finds a difference and after a choice made here.
 */
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"

#include "effects/eq/BalvaneEQAP.h"
#include "ui/effects/filters/FilterTypeBox.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
using FilterTypeBox::indexOfId;
using FilterTypeBox::Item;
using FilterTypeBox::morphTypes;
using FilterTypeBox::selectedId;
using FilterTypeBox::standardTypes;

// The equaliser's characters, in this panel's order (item id = character + 1).
constexpr Item characters[] = {
    { "Modern", 14 },         { "Analog", 2 },         { "Warm", 3 },       { "Dark", 8 },
    { "Vintage Ladder", 12 }, { "Modern Ladder", 13 }, { "Formant", 16 },   { "Comb", 10 },
    { "Robot", 11 },          { "Chord", 9 },          { "Metamorph", 15 }, { "Mirror", 17 }
};

bool offersMorphTypes(CreativeFilter& filter)
{
    // While a swap is pending the active filter is still the old one, so the pending type decides.
    // The acquire load keeps the reads that follow from moving ahead of the flag.
    if (filter.swapPending.load(std::memory_order_acquire))
    {
        const int pending = filter.pendingType.load();
        return pending == MetamorphFilterType || pending == MorphFilterType;
    }
    return filter.activeSupportsMorphTypes();
}
} // namespace

//==== Construction ===================================================================================
BalvaneEditor::FilterBandControls::FilterBandControls(BalvaneEQAP* p)
    : processor(p), freqSlider(p->getMidiParam(2)), resSlider(p->getMidiParam(3)), driveSlider(p->getMidiParam(4)),
      slopeSlider(p->getMidiParam(5))
{
    // Names and knobs pair up by position, here and in refreshUI(), so the order must stay Freq,
    // Res, Drive, Slope in both places.
    const char* names[] = { "Freq", "Res", "Drive", "Slope" };
    int k = 0;
    for (auto* knob : { &freqSlider, &resSlider, &driveSlider, &slopeSlider })
    {
        if (knob->getName() != names[k])
        {
            knob->setName(names[k]);
            knob->refreshLabel();
        }
        knob->forceKnob = true;
        addAndMakeVisible(knob);
        ++k;
    }

    styleSheet = std::make_unique<StyleSheet>();
    // The style sheet belongs to this panel and the child controls inherit it, so recolouring it
    // for a band leaves the rest of the editor alone.
    setLookAndFeel(styleSheet.get());
    setRepaintsOnMouseActivity(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);

    enableButton.setImages(&styleSheet->onOffIcon, nullptr, nullptr, nullptr, &styleSheet->onOffActiveIcon);
    enableButton.setClickingTogglesState(true);
    enableButton.onClick = [this] { enableClicked(); };
    addAndMakeVisible(enableButton);

    addAndMakeVisible(closeButton);
    closeButton.onClick = [this] { closeClicked(); };

    addAndMakeVisible(typeCombo);
    // This is only the starting list; topologyChanged() clears it and fills in the types that suit
    // the band's character.
    for (int id = 1; id <= 7; ++id)
    {
        juce::DrawablePath icon = FilterTypeBox::copyOf(id);
        typeCombo.addIconItem(icon, id, {});
    }
    typeCombo.onChange = [this] { typeChosen(); };

    addAndMakeVisible(topologyCombo);
    for (const auto& item : characters)
        topologyCombo.addItem(item.name, item.id);
    topologyCombo.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    topologyCombo.onChange = [this] { topologyChosen(); };

    addAndMakeVisible(channelModeButton);
    channelModeButton.onClick = [this] { channelClicked(); };

    // Shows the present selection at once, since the listener added next hears only later changes.
    refreshUI();
    processor->addChangeListener(this);
}

BalvaneEditor::FilterBandControls::~FilterBandControls()
{
    // JUCE requires that no component still uses a LookAndFeel when it is destroyed, and the style
    // sheet dies with this panel, so it is detached first.
    setLookAndFeel(nullptr);
    processor->removeChangeListener(this);
}

// Folds an index outside the present bands into -1, so callers need a single test before
// getBand().
int BalvaneEditor::FilterBandControls::selectedBand() const noexcept
{
    const int b = processor->selectedBand;
    return b >= 0 && b < processor->getNumBands() ? b : -1;
}

// The right flag counts only when the left one is set; a band with neither flag therefore shows as
// rightOnly.
int BalvaneEditor::FilterBandControls::modeForFlags(bool useLeft, bool useRight) noexcept
{
    if (! useLeft)
        return ChannelModeButton::rightOnly;
    return useRight ? ChannelModeButton::both : ChannelModeButton::leftOnly;
}

//==== Showing the selected band ======================================================================
void BalvaneEditor::FilterBandControls::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;

    const int b = selectedBand();
    if (b < 0)
    {
        // With no band selected the knobs keep their last binding, and paint() falls back to dark
        // grey.
        resized();
        repaint();
        return;
    }

    auto& band = processor->getBand(b);
    const auto c = processor->getBandColour(b);
    // The palette is rebuilt before the change is announced, so that the controls pick up the new
    // colours and not the previous band's.
    styleSheet->buildColors(c);
    sendLookAndFeelChange();

    enableButton.setColour(juce::TextButton::buttonColourId, c.withMultipliedBrightness(0.5f));
    enableButton.setColour(juce::TextButton::buttonOnColourId, c);
    enableButton.setColour(juce::TextButton::textColourOffId, c);
    enableButton.setColour(juce::TextButton::textColourOnId, c.withMultipliedBrightness(2.5f));
    // A notification here would run enableClicked() and write the state straight back to the band.
    enableButton.setToggleState(band.enabled, juce::dontSendNotification);

    channelModeButton.mode = modeForFlags(band.use_L, band.use_R);
    channelModeButton.repaint();

    const int topology = band.getTopologyInForce();
    // Rebuilding the list is limited to a changed character or type. shownTopology starts at -1,
    // which forces a rebuild the first time a band with a valid character is shown.
    if (shownTopology != topology || selectedId(typeCombo) != band.getFilterType())
    {
        shownTopology = topology;
        topologyCombo.setSelectedId(topology + 1, juce::dontSendNotification);
        // topologyChanged() takes the combo's selection as the type to keep and may write it to
        // the band, so the band's own type is put into the combo first if the present list holds
        // it.
        const int index = indexOfId(typeCombo, band.getFilterType());
        if (index >= 0 && index != typeCombo.selectedIndex)
        {
            typeCombo.selectedIndex = index;
            typeCombo.repaint();
        }
        topologyChanged();
    }

    // A band's four parameters are consecutive, so knob k is bound to parameter first + k.
    const int first = BalvaneEQAP::firstBandParam(b);
    QV_Slider* knobs[] = { &freqSlider, &resSlider, &driveSlider, &slopeSlider };
    for (int k = 0; k < 4; ++k)
    {
        auto* param = processor->getMidiParam(first + k);
        const auto name = band.getParamName(k);
        if (name.isNotEmpty() && param->getDisplayName() != name)
            param->setName(name);
        knobs[k]->setMidiParam(param, true);
    }

    // Only colours set on this panel itself are handed on; for the others findColour() would
    // merely return a look-and-feel default.
    for (int id : { (int) juce::ComboBox::backgroundColourId, (int) juce::ComboBox::textColourId,
                    (int) juce::ComboBox::arrowColourId })
        if (isColourSpecified(id))
            topologyCombo.setColour(id, findColour(id));
    topologyCombo.repaint();
    resized();
    repaint();
}

void BalvaneEditor::FilterBandControls::topologyChanged()
{
    const int b = selectedBand();
    if (b < 0)
        return;
    auto& band = processor->getBand(b);

    // Both values are read before clear() empties the list they refer to.
    const int remembered = selectedId(typeCombo);
    const int previousIndex = typeCombo.selectedIndex;
    typeCombo.clear();
    const bool morph = offersMorphTypes(band);
    if (morph)
        FilterTypeBox::addTypes(typeCombo, morphTypes);
    else
        FilterTypeBox::addTypes(typeCombo, standardTypes);

    // The old type survives if the new list also offers it. Otherwise the choice falls to LpBpHp
    // in a morph list or LP in a standard one, and the band is changed to match below.
    const int chosen = indexOfId(typeCombo, remembered) >= 0 ? remembered : (morph ? (int) LpBpHp : (int) LP);
    typeCombo.selectedIndex = indexOfId(typeCombo, chosen);
    if (typeCombo.selectedIndex != previousIndex)
        typeCombo.repaint();

    if (chosen >= 1 && chosen != band.getFilterType())
        band.setFilterType((FilterType) chosen);
    processor->refreshBandParams(b);
}

//==== Actions ========================================================================================
void BalvaneEditor::FilterBandControls::recomputeCurves()
{
    // The right edge of the existing curve, cut to a whole number, is passed on as the extent for
    // the new ones.
    processor->refreshResponseCurves((int) processor->getFreqResponse(-1).getBounds().getRight());
}

void BalvaneEditor::FilterBandControls::enableClicked()
{
    const int b = selectedBand();
    if (b < 0)
        return;
    // The button has already flipped its state when onClick runs, so the state read here is the
    // new one.
    processor->getBand(b).enabled = enableButton.getToggleState();
    processor->getBand(b).needsResponseUpdate = true;
    recomputeCurves();
}

void BalvaneEditor::FilterBandControls::closeClicked()
{
    const int b = selectedBand();
    if (b < 0)
        return;
    processor->getBand(b).set = false;
    // Modulation links to the band's four parameters go with it. The enabled flag and the
    // selection are not touched here.
    processor->removeModLinksForParamRange(BalvaneEQAP::firstBandParam(b), 4);
    processor->getBand(b).needsResponseUpdate = true;
    recomputeCurves();
}

void BalvaneEditor::FilterBandControls::typeChosen()
{
    const int b = selectedBand();
    const int id = selectedId(typeCombo);
    // An id below 1 means that nothing is selected in the list.
    if (b < 0 || id < 1)
        return;
    processor->setBandType(b, (FilterType) id);
    processor->getBand(b).responseDirty.store(true);
    recomputeCurves();
}

void BalvaneEditor::FilterBandControls::topologyChosen()
{
    const int b = selectedBand();
    const int id = topologyCombo.getSelectedId();
    if (b < 0 || id < 1)
        return;
    // Item ids are one above the character because JUCE keeps id 0 for no selection: "Modern" has
    // id 14 and sets character 13.
    processor->setBandTopology(b, id - 1, true);
    processor->getBand(b).responseDirty.store(true);
    recomputeCurves();
    // The type list follows the new character at once, not only at the next change message.
    shownTopology = id - 1;
    // If the swap to the new character is still pending at this point, offersMorphTypes() judges
    // by the pending type, so the list already suits the new one.
    topologyChanged();
}

void BalvaneEditor::FilterBandControls::channelClicked()
{
    const int b = selectedBand();
    if (b < 0)
        return;
    auto& mode = channelModeButton.mode;
    // A click on both (2) gives (2 + 1) % 3 = 0, leftOnly, which sets use_L and clears use_R. No
    // mode clears both flags, and modeForFlags() turns each pair back into the same mode.
    mode = (mode + 1) % 3;
    channelModeButton.repaint();
    auto& band = processor->getBand(b);
    band.use_L = mode == ChannelModeButton::leftOnly || mode == ChannelModeButton::both;
    band.use_R = mode == ChannelModeButton::rightOnly || mode == ChannelModeButton::both;
    band.needsResponseUpdate = true;
    recomputeCurves();
}

//==== Painting, layout and dragging ==================================================================
void BalvaneEditor::FilterBandControls::paint(juce::Graphics& g)
{
    const int b = selectedBand();
    auto c = b >= 0 ? processor->getBandColour(b) : juce::Colours::darkgrey;
    c = c.withSaturation(c.getSaturation() * 0.5f);
    const float h = (float) getHeight();

    const auto top = c.withMultipliedBrightness(0.5f);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, top.withMultipliedAlpha(0.5f), 0.0f, h, false));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);

    // Half the 1.5 stroke width is taken off each side, so the outline stays inside the panel's
    // bounds.
    auto outline = getLocalBounds().toFloat().reduced(0.75f);
    outline.setSize(juce::jmax(0.0f, outline.getWidth()), juce::jmax(0.0f, outline.getHeight()));
    g.setGradientFill(juce::ColourGradient(c, 0.0f, 0.0f, top.withMultipliedAlpha(0.5f), 0.0f, h, false));
    g.drawRoundedRectangle(outline, 8.0f, 1.5f);
}

void BalvaneEditor::FilterBandControls::resized()
{
    // At a width of 220 the top row runs 4-24, 28-116, 120-150 and 154-174, with the close button
    // at 200-217; the knobs start at 4, 52, 100 and 148 and end at 192.
    enableButton.setBounds(4, 6, 20, 20);
    topologyCombo.setBounds(enableButton.getRight() + 4, 6, (int) (0.4 * getWidth()), 20);
    typeCombo.setBounds(topologyCombo.getRight() + 4, 6, 30, 20);
    channelModeButton.setBounds(typeCombo.getRight() + 4, 6, 20, 20);
    closeButton.setBounds(getWidth() - 20, 3, 17, 17);
    int x = 4;
    for (auto* knob : { &freqSlider, &resSlider, &driveSlider, &slopeSlider })
    {
        knob->setBounds(x, 28, 44, 44);
        x += 48;
    }
}

void BalvaneEditor::FilterBandControls::mouseDown(const juce::MouseEvent& e)
{
    dragger.startDraggingComponent(this, e);
}

void BalvaneEditor::FilterBandControls::mouseDrag(const juce::MouseEvent& e)
{
    if (getParentComponent() == nullptr)
        return;
    // At least 20 pixels stay visible past the parent's top, left or bottom edge and 50 past its
    // right, so the panel can be caught again.
    constrainer.setMinimumOnscreenAmounts(20, 20, 20, 50);
    dragger.dragComponent(this, e, &constrainer);
}
