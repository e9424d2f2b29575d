// What the slider's menus carry out.
#include "ui/toolkit/QV_Slider.h"

#include "framework/params/Q_Functions.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/ParameterEditor.h"

namespace
{
// A value name that spells a number: "1/4" is 0.25, "2" is 2, and a word such as "off" is 0.
float valueOfName(const juce::String& name)
{
    const auto t = name.trim();
    if (t.contains("/"))
    {
        const auto numerator = t.upToFirstOccurrenceOf("/", false, false).getFloatValue();
        const auto denominator = t.fromFirstOccurrenceOf("/", false, false).getFloatValue();
        // A denominator that is zero or a word, as in "1/x", gives 0 instead of a division by
        // zero.
        return denominator != 0.0f ? numerator / denominator : 0.0f;
    }
    return t.getFloatValue();
}
} // namespace

// Carries out a chosen menu id; a dismissed menu gives 0 and does nothing. Branches that change
// the parameter or the slider fall through to the refresh at the end, while those that hand over
// to another handler or window return on their own.
void myMenuCallback(int result, QV_Slider* slider)
{
    auto* p = slider != nullptr ? slider->getMidiParam() : nullptr;
    if (result < 1 || p == nullptr || p->getParam() == nullptr)
        return;

    if (result == MidiLearner::addMidiTriggerId || result == MidiLearner::clearTriggersId
        || result == MidiLearner::addKeyboardTriggerId)
    {
        p->midiMenuCallback(result);
        return;
    }

    // Each group of ids runs from its base up to the next one, so the bases must keep the order
    // param, scale, beat, key. The offset within the group is the choice: keyMenuBase + 14 gives
    // key 14 % 12 = 2.
    if (result >= Q_Functions::beatMenuBase && result < Q_Functions::keyMenuBase)
        p->setBeatQuant(result - Q_Functions::beatMenuBase);
    else if (result >= Q_Functions::scaleMenuBase && result < Q_Functions::beatMenuBase)
        p->setPitchQuant(result - Q_Functions::scaleMenuBase);
    else if (result >= Q_Functions::keyMenuBase && result < Q_Functions::keyMenuBase + 10000)
        p->setQKey((result - Q_Functions::keyMenuBase) % 12);
    else if (result >= ParamLinkableComponent::paramMenuBase && result < Q_Functions::scaleMenuBase)
    {
        auto* owner = slider->getParamObject();
        const auto index = result - ParamLinkableComponent::paramMenuBase;
        // The id carries just an index, so it is checked against the owner's current number of
        // parameters.
        if (owner == nullptr || index >= owner->getNumParams())
            return;
        p->linkToParam(owner->getMidiParam(index), true, false);
    }
    else if (result == QV_Slider::linkViewerResult)
    {
        if (QV_Slider::openLinkViewer)
        {
            const auto screen = slider->getScreenBounds();
            QV_Slider::openLinkViewer(*slider, *p, { screen.getCentreX(), screen.getBottom() + 2 },
                                      juce::Justification::centredTop);
        }
        return;
    }
    else if (result == QV_Slider::parameterEditorResult)
    {
        Screen::show(new ParameterEditor(p), "Parameter");
        return;
    }
    else if (result == QV_Slider::invertResult)
        slider->toggleInverted();
    else if (result == QV_Slider::debugFlagResult)
        p->getParam()->debugFlag = ! p->getParam()->debugFlag;
    else
        return;

    slider->refreshUI();
    slider->repaint();
}

// Sets the parameter to the chosen name, whose id is its index plus 1.
void enumMenuCallback(int result, QV_Slider* slider)
{
    auto* p = slider != nullptr ? slider->getMidiParam() : nullptr;
    if (p == nullptr || p->getParam() == nullptr)
        return;
    const auto& names = p->getValueLabels();
    if (result < 1 || result > names.size())
        return;

    const auto index = result - 1;
    p->startGesture();
    // Shown labels are read as numbers in the parameter's own units. Otherwise the names are
    // spread evenly over 0 to 1: the third of five gives 2 / 4 = 0.5, and a single name gives 0,
    // avoiding a division by zero.
    if (p->areLabelsShown())
        p->setParamValue(valueOfName(names[index]));
    else
        p->updateValue(names.size() > 1 ? (float) index / (float) (names.size() - 1) : 0.0f, true, 0.0);
    p->endGesture();
}
