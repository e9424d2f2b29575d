#include "ui/toolkit/ParameterEditor.h"

#include "framework/learn/MidiMessageParsed.h"

ParameterEditor::ParameterEditor(MidiParam* p) : param(p), mapList(p)
{
    addAndMakeVisible(rangeSlider);
    rangeSlider.setSliderStyle(juce::Slider::TwoValueHorizontal);
    rangeSlider.setTextBoxStyle(juce::Slider::NoTextBox, true, 10, 10);
    if (p != nullptr)
    {
        const auto& maxRange = p->getMaxRange();
        // A range of zero width is refused by the slider; such a parameter has nothing to narrow.
        if (maxRange.end > maxRange.start)
            rangeSlider.setRange(maxRange.start, maxRange.end, 0.0);
        const auto& current = p->getCurrentRange();
        rangeSlider.setMinValue(current.start, juce::dontSendNotification);
        rangeSlider.setMaxValue(current.end, juce::sendNotificationSync);
    }
    // The slider announces drag values asynchronously, so its last value may arrive after the release:
    // the end of the drag applies it too.
    rangeSlider.onValueChange = [this] { applyRange(rangeSlider.isMouseButtonDown(true)); };
    rangeSlider.onDragEnd = [this] { applyRange(true); };

    addAndMakeVisible(learnButton);
    addAndMakeVisible(monitor);
    addAndMakeVisible(mapList);
    learnButton.onClick = [this] { learnSelected(); };

    setSize(defaultWidth, defaultHeight);
}

ParameterEditor::~ParameterEditor() = default;

void ParameterEditor::resized()
{
    const auto half = getWidth() / 2;
    rangeSlider.setBounds(10, 10, 100, 20);
    learnButton.setBounds(10, 100, 60, 20);
    monitor.setBounds(4, 120, half - 8, 200);
    mapList.setBounds(half, 120, half - 8, 200);
}

void ParameterEditor::applyRange(bool byUser)
{
    // Only the user's drags narrow the range: values set in code (the constructor's) change nothing.
    auto* p = param.get();
    if (p == nullptr || ! byUser)
        return;

    const auto lo = juce::jlimit(0.0f, minimumLowProportion,
                                 (float) rangeSlider.valueToProportionOfLength(rangeSlider.getMinValue()));
    auto hi = juce::jlimit(minimumHighProportion, 1.0f,
                           (float) rangeSlider.valueToProportionOfLength(rangeSlider.getMaxValue()));
    if (hi <= lo)
        hi = lo + minimumWidthProportion;

    const auto& range = p->getNormalisableRange();
    const auto plainLo = range.convertFrom0to1(lo);
    const auto plainHi = range.convertFrom0to1(hi);
    if (plainHi > plainLo)
        p->setRange(plainLo, plainHi);
    repaint();
}

void ParameterEditor::learnSelected()
{
    auto* p = param.get();
    if (p == nullptr)
        return;

    const auto& selected = monitor.getSelectedMessage();
    if (! selected.isController() && ! selected.isNoteOnOrOff())
        return;

    MidiMessageParsed learnt(selected, juce::String());
    p->mapMidiCommand(learnt);
    mapList.repaint();
}

//==== Map list =======================================================================================
ParameterEditor::MidiMapUI::MidiMapUI(MidiParam* p) : param(p) {}

void ParameterEditor::MidiMapUI::mouseDown(const juce::MouseEvent& e)
{
    auto* p = param.get();
    if (p == nullptr || e.y < 0)
        return;

    const auto row = e.y / rowPitch;
    auto& messages = p->getMappedMessages();
    if (auto* entry = messages[row])
    {
        // The map shown is the master parameter's when there is one; the mark goes where the map lives.
        auto* owner = p->getMasterParameter() != nullptr ? p->getMasterParameter() : p;
        owner->setAsFineMessage(entry->message, ! entry->fine);
        repaint();
    }
}

void ParameterEditor::MidiMapUI::paint(juce::Graphics& g)
{
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId, true));
    auto* p = param.get();
    if (p == nullptr)
        return;

    g.setFont(juce::Font(14.0f));
    auto& messages = p->getMappedMessages();
    for (int i = 0; i < messages.size(); ++i)
    {
        const auto* entry = messages.getUnchecked(i);
        g.setColour(entry->fine ? juce::Colours::green : juce::Colours::white);
        g.drawText(entry->message.getDescription(), juce::Rectangle<int>(4, 2 + rowPitch * i, getWidth() - 8, 20),
                   juce::Justification::centredLeft, true);
    }
}
