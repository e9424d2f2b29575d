/*
 * Builds a parameter's context menu and later applies the item chosen from it. The two halves
 * share nothing but item ids: a quantisation or key item carries a base plus its index, and the
 * callback subtracts the same base to get the index back. An id changed on one side must therefore
 * change on the other.
 */
#include "ui/toolkit/MidiParamMenu.h"

#include "framework/params/Q_Functions.h"
#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Null when the default look and feel is of another class; the helpers below then give no icon or
// an empty path.
StyleSheet* styleSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

// Takes a pointer to member, so that a caller can name an icon such as &StyleSheet::gridIcon
// without having a style sheet at hand. The caller owns the copy.
std::unique_ptr<juce::Drawable> iconOf(juce::DrawablePath StyleSheet::*icon)
{
    auto* sheet = styleSheet();
    return sheet != nullptr ? (sheet->*icon).createCopy() : nullptr;
}

juce::DrawablePath pathOf(juce::DrawablePath StyleSheet::*icon)
{
    juce::DrawablePath copy;
    if (auto* sheet = styleSheet())
    {
        const auto& source = sheet->*icon;
        copy.setPath(source.getPath());
        copy.setFill(source.getFill());
        copy.setStrokeFill(source.getStrokeFill());
    }
    return copy;
}

// A missing parameter and an empty identifier both read "invalid", so the administrators' lines
// are not left blank.
juce::String identifierOrInvalid(const MidiParam* p)
{
    const auto id = p != nullptr ? p->getIdentifier().toString() : juce::String();
    return id.isNotEmpty() ? id : juce::String("invalid");
}

// The item itself is named by title, while the custom component is given text: the links item
// below is "Mods" with "Mix Mods" for its component. The item holds the component by reference
// count, so nothing here deletes it.
void addCustom(juce::PopupMenu& menu, int id, juce::DrawablePath StyleSheet::*icon, const juce::String& text,
               const juce::String& title, bool ticked)
{
    juce::PopupMenu::Item item(title);
    item.itemID = id;
    item.isTicked = ticked;
    item.customComponent = new CustomMenuItem(pathOf(icon), text, false);
    menu.addItem(std::move(item));
}
} // namespace

juce::PopupMenu getMidiParamMenu(MidiParam* param, bool admin)
{
    juce::PopupMenu menu;
    if (param == nullptr)
        return menu;
    // May be null, so each use below is guarded; without it the range line and the quantisation
    // menus are absent.
    auto* valueObject = param->getParam();

    if (admin)
    {
        menu.addItem(ParamMenuIds::nameLine, param->getName(10) + "(" + identifierOrInvalid(param) + ")");
        if (valueObject != nullptr)
        {
            const auto& current = param->getCurrentRange();
            const auto& maximum = param->getMaxRange();
            menu.addItem(ParamMenuIds::rangeLine,
                         "range: [" + juce::String(current.start) + " " + juce::String(current.end) + "] / ["
                             + juce::String(maximum.start) + " " + juce::String(maximum.end) + "]");
        }
        menu.addItem(ParamMenuIds::unitsLine, "units: " + param->getUnits());
        menu.addItem(ParamMenuIds::skewLine, "skew: " + juce::String(param->getNormalisableRange().skew));
        menu.addItem(ParamMenuIds::valueLine,
                     "val: " + juce::String(param->getParamValue()) + " Prop: " + juce::String(param->getValue()));
        if (auto* master = param->getMasterParameter())
            menu.addItem(ParamMenuIds::masterLine, "master: " + identifierOrInvalid(master));
        menu.addItem(ParamMenuIds::debugFlag, "DEBUG Param", true, valueObject != nullptr && valueObject->debugFlag);
        menu.addSeparator();
    }

    menu.addSubMenu("Learn", param->getMidiLearnMenu(), true, iconOf(&StyleSheet::noteIcon));

    if (valueObject != nullptr)
    {
        const auto beat = valueObject->getQProps(QuantizeBeat);
        const auto pitch = valueObject->getQProps(QuantizePitch);
        // With beat and pitch both active each sub-menu says which it is; one alone is called just
        // "Quantization".
        if (beat.active)
            menu.addSubMenu(pitch.active ? "Beat Quantization" : "Quantization",
                            Q_Functions::getMenu(valueObject->getBeatQuant(), false), true,
                            iconOf(&StyleSheet::gridIcon));
        if (pitch.active)
        {
            menu.addSubMenu(beat.active ? "Pitch Quantization" : "Quantization",
                            Q_Functions::getMenu(valueObject->getPitchQuant(), true), true,
                            iconOf(&StyleSheet::gridIcon));
            if (pitch.keyFlag)
            {
                juce::PopupMenu keys;
                // Key k gets the id keyMenuBase + k and a hue turned by 0.02 * k, so the last key,
                // 11, is turned by 0.22.
                for (int k = 0; k < 12; ++k)
                    keys.addColouredItem(Q_Functions::keyMenuBase + k, keyNames[k],
                                         juce::Colours::lightblue.withRotatedHue(0.02f * (float) k), true,
                                         pitch.key == k);
                menu.addSubMenu("Base Key", keys);
            }
        }
    }

    addCustom(menu, ParamMenuIds::modulationLinks, &StyleSheet::sineIcon, "Mix Mods", "Mods", false);

    const bool inverted = param->isOrientationInverted();
    // The name is compared without regard to case. Both forms carry the same id, so the callback
    // treats them alike.
    if (param->getName(10).equalsIgnoreCase("Crossfade"))
        menu.addItem(ParamMenuIds::invert, "Hamster Style (inverted)", true, inverted);
    else
        addCustom(menu, ParamMenuIds::invert, &StyleSheet::upDownIcon, "Invert", "Invert", inverted);
    return menu;
}

void midiParamMenuCallback(int result, MidiParam* param, juce::Component* component)
{
    // JUCE reports 0 when a menu is dismissed without a choice.
    if (result < 1 || param == nullptr)
        return;

    // The first test that matches wins. Each quantisation family owns 10000 ids from its base, so
    // beatMenuBase + 3 sets beat quantisation 3. Keys are also taken modulo 12: keyMenuBase + 14
    // would set key 2. The link viewer needs both a component and an installed hook, otherwise its
    // item does nothing.
    if (result == MidiLearner::clearTriggersId)
        param->clearMap();
    else if (result == MidiLearner::addMidiTriggerId || result == MidiLearner::addKeyboardTriggerId)
        param->midiMenuCallback(result);
    else if (result >= Q_Functions::beatMenuBase && result < Q_Functions::beatMenuBase + 10000)
        param->setBeatQuant(result - Q_Functions::beatMenuBase);
    else if (result >= Q_Functions::scaleMenuBase && result < Q_Functions::scaleMenuBase + 10000)
        param->setPitchQuant(result - Q_Functions::scaleMenuBase);
    else if (result >= Q_Functions::keyMenuBase && result < Q_Functions::keyMenuBase + 10000)
        param->setQKey((result - Q_Functions::keyMenuBase) % 12);
    else if (result == ParamMenuIds::invert)
        param->setInverted(! param->isInverted());
    else if (result == ParamMenuIds::modulationLinks && component != nullptr && QV_Slider::openLinkViewer)
        QV_Slider::openLinkViewer(*component, *param, juce::Desktop::getMousePosition() - juce::Point<int>(10, 10),
                                  juce::Justification::topLeft);
}
