#pragma once

#include "framework/params/MidiParam.h"

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A plain text selector drawn by the style sheet, which can be bound to a parameter (held weakly) and can
// keep its selection in a scene tree. Message thread.
class QV_ComboBox : public juce::ComboBox, public juce::ChangeListener
{
public:
    static inline const juce::Identifier selectedIndexId { "selectedIndex" };

    QV_ComboBox(juce::String name, MidiParam* param);
    ~QV_ComboBox() override;

    void setMidiParam(MidiParam* param);
    MidiParam* getMidiParam() const noexcept { return boundParam.get(); }
    // A showing box repaints when its bound parameter changes.
    void refreshUI();
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    // The scene child of this box: its own name and its parent's, each reduced to letters, digits and "_".
    juce::Identifier getSceneKey() const;
    void saveToScene(juce::ValueTree& scene);
    void loadFromScene(juce::ValueTree& scene);

    void colourChanged() override;

    juce::Label nameLabel;

private:
    juce::WeakReference<MidiParam> boundParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_ComboBox)
};
