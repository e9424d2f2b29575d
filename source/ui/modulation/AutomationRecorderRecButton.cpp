/*
 * Keeps a toggle button in step with the plug-in's recording flag and draws the host's position as
 * a ring over it. A click writes the new toggle state to the plug-in, while a timer copies the
 * flag back and repaints, which is what moves the ring. Painting first checks for a step sequencer
 * under the source lock, then turns the phase into the ring's angle.
 */
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/modulation/AutomationRecorder.h"

AutomationRecorder::RecButton::RecButton(InternalPlugin* pluginToUse)
    : juce::DrawableButton("Rec", juce::DrawableButton::ImageFitted), plugin(pluginToUse)
{
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        setImages(&sheet->recordIcon, nullptr, nullptr, nullptr, &sheet->recordOnIcon);
    setClickingTogglesState(true);
    // Set without notification, so that showing the flag does not run a click handler that writes
    // it back.
    if (plugin != nullptr)
        setToggleState(plugin->isRecordingMods(), juce::dontSendNotification);
    onClick = [this] {
        if (plugin != nullptr)
            plugin->setRecordMods(getToggleState());
    };
    startTimer(repaintIntervalMs);
}

AutomationRecorder::RecButton::~RecButton() { stopTimer(); }

void AutomationRecorder::RecButton::timerCallback()
{
    if (plugin != nullptr && getToggleState() != plugin->isRecordingMods())
        setToggleState(plugin->isRecordingMods(), juce::dontSendNotification);
    repaint();
}

float AutomationRecorder::RecButton::getPhase() const
{
    const auto position = sharedData->getPlayHead().getPosition();
    if (! position.hasValue())
        return 0.0f;
    const auto ppq = position->getPpqPosition();
    if (! ppq.hasValue() || ! std::isfinite(*ppq))
        return 0.0f;
    // Quarter note 6 gives a span of 1.5 and a phase of 0.5. Floor rather than truncation keeps
    // positions before zero in range: -1 gives -0.25 and a phase of 0.75.
    const double span = *ppq / 4.0;
    return juce::jlimit(0.0f, 1.0f, static_cast<float>(span - std::floor(span)));
}

bool AutomationRecorder::RecButton::hasSequencer() const
{
    if (plugin == nullptr)
        return false;
    const juce::ScopedLock sl(plugin->getModSourceLock());
    for (int i = 0; i < plugin->getNumModSources(); ++i)
        if (auto* source = plugin->getModSource(i); source != nullptr && source->getType() == AutoMod::STEP_SEQUENCER)
            return true;
    return false;
}

void AutomationRecorder::RecButton::paintOverChildren(juce::Graphics& g)
{
    // Also returns when the plug-in is gone, so the pointer can be used below without another
    // check.
    if (! hasSequencer())
        return;

    const float phase = getPhase();
    juce::Path ring;
    // Angles run clockwise from the top: a phase of 0.25 fills the ring from twelve to three
    // o'clock.
    ring.addPieSegment(getLocalBounds().toFloat(), 0.0f, phase * juce::MathConstants<float>::twoPi,
                       ringInnerProportion);
    const bool recording = plugin->isRecordingMods();
    g.setColour(recording ? juce::Colours::orange.withBrightness(0.4f + 0.4f * phase)
                          : juce::Colours::grey.withBrightness(0.4f));
    g.fillPath(ring);
}
