// The audio source's editor: construction, the input choice and the layout. Its shape control and meters
// are in AudioModShapeControl.cpp and AudioModMeters.cpp.
#include "ui/modulation/AudioModUI.h"

#include "modulation/sources/ModSourceViews.h"

#include "ui/toolkit/StyleSheet.h"

namespace
{
// The icons come from the process's default sheet; a process without one (a bare test) draws them from a
// private sheet of the default colour.
const StyleSheet& iconSheet()
{
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        return *sheet;
    static StyleSheet fallback;
    return fallback;
}

// The pair every plug-in object offers, for a source that was never given its owner's list.
juce::Array<ModSource> defaultInputs()
{
    return { ModSource { "input", "Input", 0, false, nullptr },
             ModSource { "sidechain", "Sidechain", 2, false, nullptr } };
}
} // namespace

AudioModUI::AudioModUI(AudioMod* s)
    : AutoModUI(AutoMod::Ptr(s)), source(s), depth(&s->getDepthParam()), range(&s->getRangeParam()),
      skew(&s->getSkewParam()), time(&s->getTimeParam()), hold(&s->getStepParam()), transfer(&s->getLogModeParam()),
      shapeControl(s), inputMeter(s), outputMeter(s)
{
    setName(s->getName());
    for (auto* c : std::initializer_list<juce::Component*> { &depth, &range, &skew, &time, &hold, &transfer,
                                                             &shapeControl, &inputChoice, &inputMeter, &outputMeter })
        addAndMakeVisible(c);
    hold.labelMode = true;
    transfer.labelMode = true;

    // The audio thread reads the source's list without a lock: it is only read here, never edited.
    fillInputChoice(s->sources.isEmpty() ? defaultInputs() : s->sources);
    inputChoice.onChange = [this] {
        const int index = inputChoice.selectedIndex;
        source->sourceIndex = index >= 0 && index < inputChoice.getNumItems() ? inputChoice.getItemId(index) : 0;
    };

    depth.setTooltip("Depth\nAmount of audio-rate modulation.");
    range.setTooltip("Range\nFull-range (0, bipolar) or positive-only (1) modulation.");
    skew.setTooltip("Skew\nBend the modulation curve: negative pulls toward zero, positive pushes toward extremes.");
    time.setTooltip("Time\nSmoothing time in milliseconds. Smoothes the audio-rate modulation signal.");
    hold.setTooltip("Hold\nSample-and-hold interval. Holds the modulation value for the selected beat division.");
    transfer.setTooltip("Transfer\nLinear or log(dB) magnitude. Log mode applies a dB perceptual compression before "
                        "modulation.");
    inputChoice.setTooltip("Source\nAudio source for modulation: main input or sidechain.");
    shapeControl.setTooltip("Shape\nDrag left/right to adjust attack/release balance.");
    inputMeter.setTooltip("Input Level\nCurrent audio level from the selected source.");
    outputMeter.setTooltip("Output Range\nMin/max of the modulated signal sent to the linked parameter.");
}

AudioModUI::~AudioModUI() { inputChoice.onChange = nullptr; }

void AudioModUI::fillInputChoice(const juce::Array<ModSource>& inputs)
{
    // Items are only added here, before the change handler is attached, so the source is not written.
    const auto& sheet = iconSheet();
    for (int i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs.getReference(i);
        juce::DrawablePath icon;
        icon.setPath((input.isSkipped ? sheet.sineIcon : sheet.soundIcon).getPath());
        icon.setStrokeType(juce::PathStrokeType(1.0f));
        icon.setStrokeFill(juce::Colours::lightgreen);
        icon.setFill(juce::Colours::lightgreen.withAlpha(0.0f));
        inputChoice.addIconItem(icon, i, input.displayName);
    }
    // A stored index beyond the list shows the last item (a negative one the first) and stays stored until
    // the user picks.
    const int shown = juce::jlimit(0, juce::jmax(inputs.size(), 1) - 1, source->sourceIndex.load());
    if (inputChoice.selectedIndex != shown)
        inputChoice.selectedIndex = shown;
}

void AudioModUI::paint(juce::Graphics&)
{
    refreshColors();
    for (auto* c : std::initializer_list<juce::Component*> { &inputChoice, &inputMeter, &outputMeter, &shapeControl })
        copyAllExplicitColoursTo(*c);
}

void AudioModUI::resized()
{
    if (getWidth() < 60 || getHeight() < 60)
        return; // too small: the children stay where they were

    const float h = static_cast<float>(getHeight());
    const float u = static_cast<float>(getWidth()) / 8.0f;
    const float cw = u - 8.0f, ks = 2.0f * u - 8.0f;
    const auto place = [](juce::Component& c, float x, float y, float width, float height) {
        c.setBounds(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
    };

    place(inputChoice, 4.0f, 4.0f, cw, 24.0f);
    place(inputMeter, 4.0f, 28.0f, cw, h - 28.0f - 4.0f);
    place(skew, u + 4.0f, 4.0f, ks, ks);
    place(transfer, u + 4.0f, h - ks - 4.0f, ks, ks);
    place(shapeControl, 3.0f * u + 4.0f, 4.0f, ks, ks);
    place(time, 3.0f * u + 4.0f, h - 30.0f, ks, 20.0f);
    place(depth, 5.0f * u + 4.0f, 4.0f, ks, ks);
    place(hold, 5.0f * u + 4.0f, h - ks - 4.0f, ks, ks);
    place(outputMeter, 7.0f * u, 4.0f, cw, h - 8.0f - cw);
    place(range, 7.0f * u, h - cw, cw, cw);
}

void AudioModUI::installMakers()
{
    ViewMakers<ModSourceViews::Editor>::set<AudioMod>(
        [](AudioMod& source) -> juce::Component* { return new AudioModUI(&source); });
}
