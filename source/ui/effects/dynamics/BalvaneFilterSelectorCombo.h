#pragma once

#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/toolkit/QV_ComboBox.h"

// A selector of the equaliser's bands, each in its colour with its response icon; a choice selects the band
// in the effect, taking a band that is not in use into use at 1 kHz. Message thread.
class BalvaneEditor::FilterSelectorCombo : public QV_ComboBox
{
public:
    explicit FilterSelectorCombo(BalvaneEQAP* p);
    ~FilterSelectorCombo() override;

    juce::PopupMenu buildMenu() const;
    void showPopup() override;
    void paint(juce::Graphics& g) override;
    static void myMenuCallback(int result, FilterSelectorCombo* combo);

    BalvaneEQAP* processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilterSelectorCombo)
};
