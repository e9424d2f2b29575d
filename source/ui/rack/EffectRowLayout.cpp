// The effect row's refresh and layout: which of its parts a slot's state shows, and where they go.
#include "ui/rack/EffectRowUI.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
constexpr int nameLength = 10;

// The parameters the knob grid offers: a built-in's own array, a hosted plug-in's parameters.
int gridParameterCount(PluginEffect& slotEffect)
{
    auto* instance = slotEffect.getInstance();
    if (instance == nullptr)
        return 0;
    const int count = slotEffect.getBuiltIn() != nullptr ? slotEffect.getBuiltIn()->getNumParams()
                                                         : instance->getParameters().size();
    // layOutKnobs() reads the slot's own parameters by index, so the count is capped at what the
    // slot has: 200 plug-in parameters in a slot of 50 offer 50.
    return juce::jmin(count, slotEffect.getNumParams());
}
} // namespace

// Points the enable switch, the mix slider and the meter at the slot's present effect, or at null
// when there is none. Each is first compared with what it already shows, so a refresh that finds
// the same effect rebinds nothing.
void EffectRowUI::bindToEffect()
{
    auto* slotEffect = getEffect();
    auto* enabled = slotEffect != nullptr ? &slotEffect->getEnabledParam() : nullptr;
    if (enabled != nullptr && getEnableButton() == nullptr)
        addEnableButton(enabled);
    else if (auto* button = getEnableButton(); button != nullptr && button->getMidiParam() != enabled)
        button->setMidiParam(enabled);
    if (auto* button = getEnableButton(); button != nullptr && enabled != nullptr)
    {
        // The switch's colour says whether the slot is in live mode.
        button->setColour(juce::TextButton::buttonOnColourId, enabled->getDisplayColour());
        button->refreshUI();
    }
    if (mixSlider.getMidiParam() != (slotEffect != nullptr ? &slotEffect->getMixParam() : nullptr))
        mixSlider.setMidiParam(slotEffect != nullptr ? &slotEffect->getMixParam() : nullptr, false);
    if (meteredEffect.get() != slotEffect)
    {
        meteredEffect = slotEffect;
        meter.setAudioNode(slotEffect);
        meter.setSliderVisible(false);
    }
}

// clearEffectRowsFor() can run while the slot still reports the instance as loaded, so the mark is
// compared as well; without it resized() would build a new panel on an instance about to be
// deleted.
bool EffectRowUI::showsLoaded() const
{
    auto* slotEffect = getEffect();
    return slotEffect != nullptr && slotEffect->isLoaded() && slotEffect->getInstance() != leavingInstance;
}

void EffectRowUI::refreshUI()
{
    // The switch and the meter follow the slot's present effect even while the row is off screen.
    bindToEffect();
    auto* slotEffect = getEffect();
    // The mark is lifted once the slot holds anything else, null included. Left in place, it would
    // hide a later instance that happened to be allocated at the same address.
    if (auto* now = slotEffect != nullptr ? slotEffect->getInstance() : nullptr; now != leavingInstance)
        leavingInstance = nullptr;
    if (! RefreshReadiness::isReady(*this, true))
        return;

    const bool loaded = showsLoaded();
    // A panel stays only while the instance it was made by is the one shown. It has to go before
    // resized() below, which makes a panel only when the row has none.
    if (effectPanel != nullptr && (! loaded || slotEffect->getInstance() != panelOwner))
        dropPanel();
    if (loaded)
    {
        presets.setVisible(true);
        saveButton.setVisible(true);
        browseButton.setVisible(true);
    }
    else
    {
        automationButton.setToggleState(false, juce::dontSendNotification);
        presets.setVisible(false);
        saveButton.setVisible(false);
        browseButton.setVisible(false);
        setName("Effect");
    }
    loadButton.setToggleState(loaded, juce::dontSendNotification);
    // Called directly because the size need not have changed, in which case JUCE would not call
    // it. A newly loaded effect gets its panel or knobs here.
    resized();
}

// Hidden knobs are kept for the next effect: with 8 made and 6 in use, hideKnobs(6) hides those at
// 6 and 7.
void EffectRowUI::hideKnobs(int from)
{
    for (int i = from; i < knobs.size(); ++i)
        knobs.getUnchecked(i)->setVisible(false);
}

// Fills up to two rows from the left, the cell size following the height. At 250 by 150 with 6
// parameters, half is 75 and cell 50, so perRow is the smaller of 6 / 2 + 1 = 4 and 220 / 50 = 4,
// and all 6 are shown. Knob 5 falls in row 1, column 1, at 75, 95, sized 45 by 35.
bool EffectRowUI::layOutKnobs(int w, int h)
{
    auto* slotEffect = getEffect();
    const int count = slotEffect != nullptr ? gridParameterCount(*slotEffect) : 0;
    if (count == 0)
    {
        hideKnobs();
        for (juce::Component* c :
             { static_cast<juce::Component*>(&meter), static_cast<juce::Component*>(&loadButton),
               static_cast<juce::Component*>(&viewButton), static_cast<juce::Component*>(&presets),
               static_cast<juce::Component*>(&saveButton), static_cast<juce::Component*>(&browseButton) })
            c->setVisible(false);
        return false;
    }

    const int half = h / 2, cell = half - 25;
    // A row too low for a cell of a pixel has no grid.
    const int perRow = cell > 0 ? juce::jmin(count / 2 + 1, (w - 30) / cell) : 0;
    // When perRow is 0 this is 0 too, so the loop never reaches its division by perRow.
    const int shown = juce::jmin(2 * perRow, count);
    for (int i = 0; i < shown; ++i)
    {
        auto* param = slotEffect->getMidiParam(i);
        if (i >= knobs.size())
            addAndMakeVisible(knobs.add(new QV_Slider(param)));
        auto* knob = knobs.getUnchecked(i);
        if (knob->getMidiParam() != param)
            knob->setMidiParam(param, false);
        knob->setVisible(true);
        const auto name = param != nullptr ? param->getDisplayName().substring(0, nameLength) : juce::String();
        if (knob->getName() != name)
        {
            knob->setName(name);
            knob->refreshLabel();
        }
        const int row = i / perRow, column = i - row * perRow;
        // A further gap of 5 follows each fourth column: with cells of 50, column 3 starts at 175
        // and column 4 at 230.
        knob->setBounds(25 + column * cell + 5 * (column / 4), 35 + row * (half - 15), half - 30, half - 40);
    }
    hideKnobs(shown);
    return true;
}

// Needs an effect, which it uses untested; resized() calls it only when showsLoaded() is true. A
// negative slot position gives the ID "Effect0".
void EffectRowUI::layOutLoaded(int w)
{
    auto* slotEffect = getEffect();
    setComponentID("Effect" + juce::String(juce::jmax(0, getSlotPosition())));
    setName(slotEffect->getName());

    // Below the selector's width the selector and its buttons would overlap the others: they hide.
    const bool presetsFit = w >= presetsWidth;
    presets.setVisible(presetsFit);
    saveButton.setVisible(presetsFit);
    browseButton.setVisible(presetsFit);
    if (presetsFit)
    {
        presets.setBounds(w / 2 - 50, 3, 100, 17);
        saveButton.setBounds(presets.getRight(), 3, 17, 17);
        browseButton.setBounds(saveButton.getRight(), 3, 17, 17);
    }
    if (w >= minOpenWidth)
    {
        automationButton.setVisible(false);
        automationButton.setBounds(viewButton.getX(), viewButton.getBottom(), 15, 15);
    }
}

void EffectRowUI::resized()
{
    int w = getWidth(), h = getHeight();
    auto* slotEffect = getEffect();
    const bool loaded = showsLoaded();

    if (loaded)
    {
        layOutLoaded(w);
        if (slotEffect->isNativeEffect() && effectPanel == nullptr)
            if (auto* builtIn = slotEffect->getBuiltIn())
                if (auto* panel = builtIn->createNativeUI())
                {
                    // takePanel() sets the row's size, which can call resized() again from inside
                    // this call. The nested pass finds effectPanel already set, so it does not
                    // make a second one.
                    takePanel(panel, slotEffect->getInstance());
                    // Taking the panel resized the row: the rest is laid out for its new size.
                    w = getWidth();
                    h = getHeight();
                    layOutLoaded(w);
                }

        if (effectPanel != nullptr)
        {
            if (w >= 21)
                effectPanel->setSize(w - 40, h - 30);
            hideKnobs();
        }
        else if (w < minOpenWidth)
            hideKnobs();
        else if (! layOutKnobs(w, h))
            return;
    }
    else
    {
        hideKnobs();
        presets.setVisible(false);
        saveButton.setVisible(false);
        browseButton.setVisible(false);
        if (w >= minOpenWidth)
        {
            loadButton.setVisible(true);
            loadButton.setBounds(w / 2 - 10, h / 2 - 10, 20, 20);
            viewButton.setVisible(false);
            automationButton.setVisible(false);
            repaint();
        }
        else
        {
            viewButton.setVisible(false);
            loadButton.setVisible(false);
            loadButton.setBounds((int) (getExpandedWidth() + 4), h / 2 - 10, 20, 20);
        }
    }

    w = getWidth();
    if (w >= minOpenWidth && loaded)
    {
        loadButton.setVisible(true);
        loadButton.setToggleState(true, juce::dontSendNotification);
        loadButton.setBounds(w - 17, 2, 15, 15);
        viewButton.setVisible(true);
        // Placed from the load button's edge, so that button must be placed first: in a row 250
        // wide they start at 233 and 218.
        viewButton.setBounds(loadButton.getX() - 15, 2, 15, 15);
    }
    else if (w >= minOpenWidth)
    {
        // The empty row's button ends up with these bounds, which replace the 20 pixel square set
        // above.
        loadButton.setBounds(w / 2 - 15, h / 2 - 17, 30, 30);
        viewButton.setVisible(false);
        automationButton.setVisible(false);
    }
    else
    {
        viewButton.setVisible(false);
        loadButton.setVisible(false);
    }

    PluginRow::resized();
    meter.setVisible(true);
    meter.setBounds(w - 15, h - 50, 10, 40);
}
