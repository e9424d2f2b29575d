/*
 * Builds the row of favourite slots, fits as many as the width allows and saves their names on
 * destruction. The plug-in is held by a plain pointer that the destructor uses, so it must outlive
 * the row.
 */
#include "ui/editor/PresetQuickLaunch.h"

#include "framework/plugin/InternalPlugin.h"

namespace
{
constexpr float cornerSize = 4.0f;
constexpr int margin = 4;
constexpr int minWidthForMore = 400, widthPerSlot = 100;
} // namespace

PresetQuickLaunch::PresetQuickLaunch(InternalPlugin* p) : plugin(p)
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto* button = buttons.add(new PresetButton(plugin, i));
        button->setRepaintsOnMouseActivity(true);
        addAndMakeVisible(button);
    }
}

// Names are read before the buttons go. Hidden slots are saved too, so a narrow window loses no
// favourites.
PresetQuickLaunch::~PresetQuickLaunch()
{
    if (plugin != nullptr)
        for (int i = 0; i < buttons.size(); ++i)
            plugin->setFavorite(i, buttons[i]->getPresetName());
    buttons.clear();
}

// A width of 650 shows 6 slots, anything below 400 shows 4, and 1000 or more shows all ten.
int PresetQuickLaunch::getNumShown() const
{
    const int w = getWidth();
    return w < minWidthForMore ? 4 : juce::jmin(w / widthPerSlot, numSlots);
}

void PresetQuickLaunch::resized()
{
    if (buttons.isEmpty())
        return;

    const int shown = getNumShown();
    const float cell = static_cast<float>(getWidth() - 2 * margin) / static_cast<float>(shown);
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        if (i < shown)
        {
            // Multiplying the fractional cell width before truncating keeps rounding errors from
            // adding up along the row.
            button->setBounds(static_cast<int>(static_cast<float>(margin) + static_cast<float>(i) * cell), margin,
                              static_cast<int>(cell), getHeight() - 2 * margin);
            button->setVisible(true);
        }
        else
        {
            button->setVisible(false);
        }
    }
}

void PresetQuickLaunch::paint(juce::Graphics& g)
{
    refreshColors();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(findColour(StyleSheet::panelColorId));
    g.fillRoundedRectangle(bounds, cornerSize);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.drawRoundedRectangle(bounds, cornerSize, 1.0f);
}
