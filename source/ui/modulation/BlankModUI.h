#pragma once

#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// Editor panel of an empty modulation slot: six large buttons, one for each kind a user can pick. A click
// asks the plug-in object of the enclosing strip to replace the source by one of that kind; the strip then
// hosts the new source's editor in place of this panel.
class BlankModUI : public ColorShiftingComponent
{
public:
    // One choice of kind: its name over a copy of the kind's icon.
    class ModTypeSelector : public juce::TextButton
    {
    public:
        ModTypeSelector(const juce::String& buttonText, const juce::DrawablePath& icon, juce::Colour sourceColour);

        void paint(juce::Graphics& g) override;

        const juce::DrawablePath& getIcon() const noexcept { return *icon; }
        juce::Colour getSourceColour() const noexcept { return colour; }

    private:
        std::unique_ptr<juce::DrawablePath> icon;
        juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE(ModTypeSelector)
    };

    explicit BlankModUI(AutoMod::Ptr source);

    AutoMod* getSource() const noexcept { return source.get(); }
    int getNumSelectors() const noexcept { return selectors.size(); }
    ModTypeSelector* getSelector(int index) const noexcept { return selectors[index]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void choose(AutoMod::MOD_TYPE kind);

    AutoMod::Ptr source;
    juce::OwnedArray<ModTypeSelector> selectors;

    JUCE_DECLARE_NON_COPYABLE(BlankModUI)
};
