/*
 * Builds the deck's parameter list and gives each entry its range, start value, default, colour
 * and button behaviour. Parameters are appended one after another, while the rest of the deck
 * fetches them by enum index through param(), so the order of the add calls has to match the Param
 * enum. Colouring the transport buttons relies on those indices too and therefore comes last.
 * Later writes go through setParam, which takes plain values rather than normalised ones.
 */
#include "turntable/deck/Turntable.h"

namespace
{
MidiParam& makeButton(MidiParam& p, int buttonMode)
{
    p.setButtonMode(buttonMode);
    p.setMaxRange(0.0f, 1.0f);
    p.getParam()->setWholeStep();
    return p;
}

void setColour(MidiParam& p, juce::Colour c) { p.getParam()->setColor(c, true); }
} // namespace

void Turntable::createParameters()
{
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f };
    // Every parameter starts with a 0 to 1 range; those that need another one set it after being
    // added.
    const auto add = [this, &unit](const juce::String& name) -> MidiParam& {
        return *addParam(new MidiParam(name, unit));
    };

    // Starts at 1 so that a new deck runs: getBaseSpeed returns 0 while this is 0.
    auto& playP = makeButton(add("Play"), MidiParam::toggle);
    playP.setParamValue(1.0f);
    playP.setDefaultValue(1.0f, true);
    playP.setSettingsMode(MidiParam::wholeSceneInSettings);

    auto& stopP = add("Stop");
    stopP.setDefaultValue(0.0f, true);

    auto& sync = makeButton(add("syncTrigger"), MidiParam::toggle);
    sync.setName("Sync");
    sync.setDefaultValue(0.0f, true);
    sync.setSettingsMode(MidiParam::wholeSceneInSettings);
    setColour(sync, juce::Colours::goldenrod);

    // checkAutoSync switches Sync on only while this is non-zero.
    auto& syncLock = makeButton(add("slipMode"), MidiParam::toggle);
    syncLock.setName("Sync Lock");
    syncLock.setParamValue(1.0f);
    syncLock.setDefaultValue(0.0f, true);
    syncLock.setSettingsMode(MidiParam::wholeSceneInSettings);
    setColour(syncLock, juce::Colours::darkgoldenrod);

    add("FF");
    add("Rew");

    auto& playSpeed = add("Play Speed");
    playSpeed.setMaxRange(-12.0f, 12.0f);
    playSpeed.setRange(-12.0f, 12.0f);
    playSpeed.setUnits("semis");
    playSpeed.setQProps(QuantizePitch, { -12.0f, 12.0f }, 0, true);
    playSpeed.setPitchQuant(MusicalScales::semis);
    playSpeed.setParamValue(0.0f);
    // The default is normalised: 0.5 of the way from -12 to 12 is 0 semitones, which is normal
    // speed.
    playSpeed.setDefaultValue(0.5f, true);
    playSpeed.setSettingsMode(MidiParam::wholeSceneInSettings);

    auto& touch = makeButton(add("Touch"), MidiParam::momentary);
    touch.setDefaultValue(0.0f, true);
    setColour(touch, juce::Colours::limegreen);

    // Holds a speed factor, with 1 as normal speed and negative values running backwards. The deck
    // writes its speed here each block, except in automation mode, where it reads its speed from
    // here.
    auto& scratch = add("freqTarget");
    scratch.setName("Scratch");
    scratch.setMaxRange(-16.0f, 16.0f);
    scratch.setRange(-16.0f, 16.0f);
    scratch.setParamValue(1.0f);

    auto& useTicks = add("Use Ticks");
    useTicks.setParamValue(1.0f);
    useTicks.setDefaultValue(1.0f, true);
    setColour(useTicks, juce::Colours::skyblue);

    for (const auto* name : { "Tick Forward", "Tick Back" })
    {
        auto& tick = makeButton(add(name), MidiParam::momentary);
        tick.setMidiIgnored(true);
        setColour(tick, juce::Colours::orange);
    }

    // 1 is the neutral value for both: isSynced refuses a deck unless each is exactly 1.
    for (const auto* name : { "Tempo Shift", "Pitch Shift" })
    {
        auto& shift = add(name);
        shift.setMaxRange(0.5f, 2.0f);
        shift.setRange(0.5f, 2.0f);
        shift.setSkewFactor(0.5);
        shift.setParamValue(1.0f);
    }
    // Fetched by index because the loop's reference is out of scope; this works only if the two
    // shifts sit at their enum places.
    auto& pitchShift = param(pitchShiftParam);
    pitchShift.setQProps(QuantizePitch, { -24.0f, 24.0f }, 0, true);
    pitchShift.setPitchQuant(MusicalScales::semis);
    pitchShift.setParamValue(1.0f);

    // All cues come before all clear buttons: pressCue tells them apart by comparing with
    // firstClearCueParam and subtracts the first index of the block to get the cue number. Merging
    // the two loops would break that.
    for (int k = 0; k < numCues; ++k)
    {
        auto& cue = makeButton(add("Cue" + juce::String(k + 1)), MidiParam::momentary);
        cue.setName(juce::String(k + 1));
        setColour(cue, juce::Colours::lime.withRotatedHue(static_cast<float>(k) / 12.0f));
    }
    for (int k = 0; k < numCues; ++k)
    {
        auto& clear = makeButton(add("Clear Cue" + juce::String(k + 1)), MidiParam::momentary);
        clear.setName("X");
        // The same hue as the matching cue, but dull and dark, so the pair can be recognised.
        setColour(clear, juce::Colours::lime.withRotatedHue(static_cast<float>(k) / 12.0f)
                             .withSaturation(0.2f)
                             .withBrightness(0.2f));
    }

    setColour(add("Slice Trigger"), juce::Colours::gold);

    auto& sliceLength = add("Slice Length");
    // From 1/64 of a measure (0.015625) up to 16 measures.
    sliceLength.setMaxRange(0.015625f, 16.0f);
    sliceLength.setRange(0.015625f, 16.0f);
    sliceLength.setSkewFactor(0.2);
    sliceLength.setBeatQuant(BeatQuantizations::straight);
    sliceLength.setUnits("meas");
    sliceLength.setDisplayFormat("1/");
    sliceLength.setParamValue(0.015625f);

    add("Slice Offset");

    for (int k = 0; k < numSlices; ++k)
        makeButton(add("Slice " + juce::String(k + 1)), MidiParam::momentary).setName(juce::String(k + 1));

    auto& sensitivity = add("Sensitivity");
    sensitivity.setMaxRange(1.0f, 200.0f);
    sensitivity.setRange(1.0f, 200.0f);
    sensitivity.setSkewFactorFromMidPoint(25.0);
    sensitivity.setUnits("%");
    sensitivity.setParamValue(100.0f);
    sensitivity.setDefaultValue(100.0f, false);
    sensitivity.setSettingsMode(MidiParam::valueInSettings);

    // The skew after the default: the normalised default stays at mid-travel, which the skew makes 0.2.
    auto& friction = add("Friction");
    friction.setMaxRange(0.01f, 1.0f);
    friction.setRange(0.01f, 1.0f);
    friction.setParamValue(0.5f);
    friction.setDefaultValue(0.5f, true);
    friction.setSkewFactorFromMidPoint(0.2);
    friction.setParamValue(0.5f);
    friction.setSettingsMode(MidiParam::valueInSettings);

    // Checks the count only; two parameters swapped in order would pass.
    jassert(params.size() == numDeckParams);
    loadTriggerIcons();
}

void Turntable::loadTriggerIcons()
{
    // The icons themselves are the style sheet's, which the views hand to the controls.
    setColour(param(playParam), juce::Colours::green);
    setColour(param(stopParam), juce::Colours::blue);
    setColour(param(ffParam), juce::Colours::yellowgreen);
    setColour(param(rewParam), juce::Colours::yellowgreen);
    setColour(param(syncParam), juce::Colours::goldenrod);
}

void Turntable::setParam(Param index, float plainValue) { param(index).setParamValue(plainValue); }
