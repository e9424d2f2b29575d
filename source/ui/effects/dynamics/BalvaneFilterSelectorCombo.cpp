/*
 * Offers the bands as a coloured popup menu and paints the current choice as a numbered ring.
 * showPopup() builds the menu afresh from the processor and returns at once; the answer arrives
 * later in myMenuCallback(), which selects the band in the effect. No selection is stored here:
 * painting and ticking both read the processor's selectedBand.
 */
#include "ui/effects/dynamics/BalvaneFilterSelectorCombo.h"

#include "effects/eq/BalvaneEQAP.h"
#include "ui/effects/filters/FilterTypeBox.h"
#include "ui/effects/dynamics/ParaFreqGraph.h"

BalvaneEditor::FilterSelectorCombo::FilterSelectorCombo(BalvaneEQAP* p)
    : QV_ComboBox("Filter Select", nullptr), processor(p)
{}

BalvaneEditor::FilterSelectorCombo::~FilterSelectorCombo() = default;

juce::PopupMenu BalvaneEditor::FilterSelectorCombo::buildMenu() const
{
    juce::PopupMenu menu;
    for (int b = 0; b < processor->getNumBands(); ++b)
    {
        auto c = processor->getBandColour(b);
        // A disabled band keeps a twentieth of its saturation, so it looks almost grey but can
        // still be chosen.
        if (! processor->getBand(b).enabled)
            c = c.withSaturation(c.getSaturation() * 0.05f);
        std::unique_ptr<juce::Drawable> icon;
        const int type = processor->getBand(b).getFilterType();
        // Types outside LP to Peak, or without a shape, get a menu item with no icon.
        if (type >= LP && type <= Peak)
            if (const auto* shape = FilterTypeBox::iconFor(type))
            {
                auto path = std::make_unique<juce::DrawablePath>();
                path->setPath(shape->getPath());
                path->setStrokeFill(c);
                path->setStrokeType(juce::PathStrokeType(1.5f));
                path->setFill(c.withMultipliedAlpha(0.2f));
                icon = std::move(path);
            }
        menu.addColouredItem(b + 1, juce::String(b + 1), c, true, b == processor->selectedBand, std::move(icon));
    }
    return menu;
}

void BalvaneEditor::FilterSelectorCombo::showPopup()
{
    // The menu is asynchronous, so the combo may be deleted while it is open; the safe pointer
    // then yields null and the answer is dropped.
    juce::Component::SafePointer<FilterSelectorCombo> safe(this);
    buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (auto* combo = safe.getComponent())
            myMenuCallback(result, combo);
    });
}

void BalvaneEditor::FilterSelectorCombo::myMenuCallback(int result, FilterSelectorCombo* combo)
{
    if (combo == nullptr)
        return;
    // Item ids are band + 1 because a result of 0 means the menu was dismissed: result 1 selects
    // band 0. Closing and repainting below happen in both cases.
    if (result != 0)
        ParaFreqGraph::selectBand(*combo->processor, result - 1);
    combo->hidePopup();
    combo->repaint();
}

void BalvaneEditor::FilterSelectorCombo::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ComboBox::backgroundColourId));
    const int b = processor->selectedBand;
    const auto area = getLocalBounds().toFloat();
    if (b >= 0 && b < processor->getNumBands())
    {
        const auto c = processor->getBandColour(b);
        const juce::Rectangle<float> ring(2.0f, 2.0f, area.getWidth() - 4.0f, area.getHeight() - 4.0f);
        g.setColour(c.withAlpha(0.3f));
        g.fillEllipse(ring);
        g.setColour(c);
        g.drawEllipse(ring, 1.5f);
        g.drawText(juce::String(b + 1), ring, juce::Justification::centred);
        return;
    }
    g.setColour(findColour(juce::ComboBox::textColourId));
    g.drawText(getTextWhenNothingSelected(), area, juce::Justification::centred);
}
