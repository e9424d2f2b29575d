/*
 * Binds a JUCE combo box to a parameter and keeps its selection in a scene tree. The binding runs
 * one way: a change message from the parameter ends in a repaint, and nothing here writes the
 * selection back to it. Saving and loading meet through the key built from the box's and its
 * parent's names, so both names must be the same at both times.
 */
#include "ui/toolkit/QV_ComboBox.h"

#include "ui/toolkit/StyleSheet.h"

namespace
{
juce::String keyPart(const juce::String& s)
{
    return s.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
} // namespace

QV_ComboBox::QV_ComboBox(juce::String name, MidiParam* param) : nameLabel("namelabel", name)
{
    juce::ComboBox::setName("QV combobox");
    nameLabel.setJustificationType(juce::Justification::centred);
    nameLabel.setColour(juce::Label::textColourId,
                        StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white));
    nameLabel.setSize(getWidth(), 10);
    nameLabel.setVisible(false);
    nameLabel.setWantsKeyboardFocus(false);
    if (param != nullptr)
        setMidiParam(param);
}

QV_ComboBox::~QV_ComboBox()
{
    // The reference is weak: a parameter deleted before the box reads as null here and is left
    // alone.
    if (auto* p = boundParam.get())
        p->removeChangeListener(this);
    boundParam = nullptr;
}

void QV_ComboBox::setMidiParam(MidiParam* param)
{
    if (param == boundParam.get())
        return;
    if (auto* old = boundParam.get())
        old->removeChangeListener(this);
    boundParam = param;
    if (param != nullptr)
        param->addChangeListener(this);
    refreshUI();
}

void QV_ComboBox::refreshUI()
{
    if (isShowing() && getWidth() > 0 && getHeight() > 0)
        repaint();
}

void QV_ComboBox::changeListenerCallback(juce::ChangeBroadcaster*) { refreshUI(); }

juce::Identifier QV_ComboBox::getSceneKey() const
{
    auto* parent = getParentComponent();
    // A box "Filter 1" in a parent "Osc-A" gets the key "Filter1OscA". Boxes in one parent need
    // names that still differ after this reduction to keep separate entries.
    const auto key = keyPart(getName()) + (parent != nullptr ? keyPart(parent->getName()) : juce::String());
    return key.isNotEmpty() ? juce::Identifier(key) : juce::Identifier("combobox");
}

void QV_ComboBox::saveToScene(juce::ValueTree& scene)
{
    if (! scene.isValid())
        return;
    scene.getOrCreateChildWithName(getSceneKey(), nullptr)
        .setProperty(selectedIndexId, getSelectedItemIndex(), nullptr);
}

void QV_ComboBox::loadFromScene(juce::ValueTree& scene)
{
    const auto child = scene.getChildWithName(getSceneKey());
    // A scene without an entry for this box selects the first item, index 0.
    const int index = child.isValid() ? (int) child.getProperty(selectedIndexId, 0) : 0;
    setSelectedItemIndex(index, juce::sendNotificationAsync);
}

void QV_ComboBox::colourChanged()
{
    juce::ComboBox::colourChanged();
    // The inner label and button follow every colour set on the box. JUCE keeps a set colour as a
    // component property named "jcclr_" followed by the id in hexadecimal.
    const auto& props = getProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        const auto name = props.getName(i).toString();
        if (! name.startsWith("jcclr_"))
            continue;
        // For example, "jcclr_1000a00" gives the colour id 0x1000a00.
        const auto id = name.fromFirstOccurrenceOf("jcclr_", false, false).getHexValue32();
        for (auto* child : getChildren())
            child->setColour(id, findColour(id));
    }
}
