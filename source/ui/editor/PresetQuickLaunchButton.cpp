/*
 * Implements one favourite slot: its clicks, its drawing and its reaction to plug-in changes.
 * presetName is the state that matters: empty or filled decides both what a click does and which
 * mark is painted. Clicks change the name in memory, and the owning row saves it later through
 * getPresetName(). Plug-in notifications lead to a repaint, since the text colour depends on which
 * preset is current.
 */
#include "ui/editor/PresetQuickLaunch.h"

#include <cmath>

#include "framework/plugin/InternalPlugin.h"

namespace
{
constexpr float markSize = 15.0f;
constexpr float markInset = 8.0f;
} // namespace

// presetIndex holds the slot number until a click fills or empties the slot; from then on it is a
// position in the preset list, or -1 once emptied.
PresetQuickLaunch::PresetButton::PresetButton(InternalPlugin* p, int slot)
    : plugin(p), presetName(p != nullptr ? p->getFavorite(slot) : juce::String()), presetIndex(slot)
{
    // Set before registering, because a notification from another thread may copy this reference
    // as soon as the listener is added.
    selfReference = this;
    if (plugin != nullptr)
        plugin->addListener(this);
}

PresetQuickLaunch::PresetButton::~PresetButton()
{
    if (plugin != nullptr)
        plugin->removeListener(this);
}

void PresetQuickLaunch::PresetButton::mouseDown(const juce::MouseEvent& e)
{
    if (plugin == nullptr)
        return;

    if (presetName.isNotEmpty())
    {
        if (e.x > getWidth() - removeZoneWidth)
        {
            presetName = {};
            presetIndex = -1;
        }
        else
        {
            plugin->loadPreset(presetName, false);
        }
    }
    else
    {
        presetName = plugin->getCurrentPresetName();
        presetIndex = plugin->getPresetsList().indexOf(presetName);
    }
    repaint();
}

void PresetQuickLaunch::PresetButton::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&)
{
    // The callback may run on any thread, and a repaint belongs on the message thread. The slot
    // may be deleted before the message arrives; the weak reference then yields null.
    juce::MessageManager::callAsync([self = selfReference] {
        if (auto* button = self.get())
            button->repaint();
    });
}

// For a slot 107 x 32 this is a 15-pixel square at (84, 8.5), inside the click zone that begins
// past x = 82.
juce::Rectangle<float> PresetQuickLaunch::PresetButton::getMarkArea() const
{
    return { static_cast<float>(getWidth()) - markSize - markInset, static_cast<float>(getHeight()) / 2.0f - 7.5f,
             markSize, markSize };
}

bool PresetQuickLaunch::PresetButton::isRemoveHovered() const
{
    if (! isMouseOver(true))
        return false;
    const auto mouseX = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().x;
    return mouseX > static_cast<float>(getScreenBounds().getRight() - removeZoneWidth);
}

void PresetQuickLaunch::PresetButton::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const bool filled = presetName.isNotEmpty();

    auto c = findColour(StyleSheet::raisedColorId);
    if (isMouseOver(true))
        c = c.withMultipliedBrightness(1.5f);
    // Multiplies with the hover factor, so a filled slot under the mouse gets 1.5 * 1.2 = 1.8
    // times the brightness, up to the maximum.
    if (filled)
        c = c.withMultipliedBrightness(1.2f);
    g.setColour(c);
    g.fillRoundedRectangle(2.0f, 2.0f, static_cast<float>(w - 4), static_cast<float>(h - 4), static_cast<float>(h / 4));

    // The filled test keeps an empty slot from being highlighted when the current preset name is
    // empty as well.
    const bool current = plugin != nullptr && filled && presetName == plugin->getCurrentPresetName();
    g.setColour(findColour(current ? StyleSheet::accentColorId : StyleSheet::textColorId));
    g.drawText(filled ? presetName : juce::String(" - set - "), juce::Rectangle<int>(10, 4, w - 35 - 4, h - 8),
               juce::Justification::centredLeft, true);

    g.setFont(juce::Font(15.0f));
    if (filled)
    {
        g.setColour(isRemoveHovered() ? juce::Colours::darkred : juce::Colours::lightgrey);
        g.drawText("x", getMarkArea(), juce::Justification::centred, false);
    }
    else
    {
        g.setColour(juce::Colours::lightgrey);
        g.drawText("+", getMarkArea(), juce::Justification::centred, false);
    }

    paintGlint(g);
}

void PresetQuickLaunch::PresetButton::paintGlint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const auto base = findColour(StyleSheet::raisedColorId).interpolatedWith(juce::Colours::white, 0.33f);

    const auto screen = getScreenBounds().toFloat();
    juce::Point<float> monitorCentre;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
        monitorCentre = display->totalArea.toFloat().getCentre();
    // Angle, clockwise from up, from the point at the monitor's centre x and desktop y = 0 to this
    // slot. Adding pi below turns it back towards that point, so a slot right of the centre gets
    // its glint at the upper left.
    const float angle = std::atan2(screen.getCentreX() - monitorCentre.x, -screen.getCentreY());

    const float half = juce::jmin(w / 2.0f, h / 2.0f);
    const float r = 1.25f * half;
    const float turned = angle + juce::MathConstants<float>::pi;
    const juce::Point<float> p(w / 2.0f + r * std::sin(turned), h / 2.0f - r * std::cos(turned));
    // The distance from p to q is the gradient's radius, about 1.27 * half. For a slot 32 high, p
    // lies 20 pixels from the centre and the radius is 20.4, so the glint fades out near the
    // middle.
    const juce::Point<float> q = p + juce::Point<float>(0.9f * half, 0.9f * half);

    juce::ColourGradient glint(base.withAlpha(0.05f), p,
                               base.withAlpha(0.05f).withBrightness(0.0f).withRotatedHue(0.2f), q, true);
    // The two transparent stops leave a clear ring between the faint light near p and the faint
    // black further out.
    glint.addColour(0.4, base.withAlpha(0.0f).withRotatedHue(0.1f));
    glint.addColour(0.6, base.withAlpha(0.0f).withRotatedHue(0.15f));
    g.setGradientFill(glint);
    g.fillRect(getLocalBounds());
}
