/*
 * Turns host, MIDI, key and stored values into the plain value held by a value object that several
 * parameters may share, and reports changes back to the host and to listeners. Normalised writes
 * run through updateValue and applyValue, which undoes inversion, into applyPlainValue, which
 * limits, quantises, modulates and stores; stored scene values may enter at applyPlainValue
 * directly. Gestures are state of the shared object, so while one is open host writes are dropped
 * for each parameter on that object. Learning calls are forwarded to the master processor's
 * parameter on the same object, when one is found. Scene loading restores ranges and quantisation
 * before the value, because the conversion depends on them.
 */
#include "framework/params/MidiParam.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"

#include <cmath>

// Selects one of two routes for gestures: when true, startGesture and endGesture call the host
// directly; when false, valueChanged passes them on to followGestureOnMessageThread.
std::atomic<bool> DawSupportsSyncAutomation { true };

namespace
{
// These names are the storage format of scenes and settings. Renaming one makes existing saved
// states miss that property and fall back to the defaults used at load.
const juce::Identifier valueId { "value" };
const juce::Identifier unitsId { "units" };
const juce::Identifier qIndexId { "QIndex" };
const juce::Identifier pitchQIndexId { "pitch_QIndex" };
const juce::Identifier automatorId { "Automator" };
const juce::Identifier invertedId { "inverted" };
const juce::Identifier unqMaxMinId { "UnQ_Prop_MaxRange_min" }, unqMaxMaxId { "UnQ_Prop_MaxRange_max" };
const juce::Identifier unqCurMinId { "UnQ_Prop_CurrentRange_min" }, unqCurMaxId { "UnQ_Prop_CurrentRange_max" };
const juce::Identifier beatCurMinId { "Beat_Prop_CurrentRange_min" }, beatCurMaxId { "Beat_Prop_CurrentRange_max" };
const juce::Identifier pitchCurMinId { "Pitch_Prop_CurrentRange_min" }, pitchCurMaxId { "Pitch_Prop_CurrentRange_max" };

// Static because getNormalisableRange returns a reference, which must stay valid when there is no
// value object to supply the range.
const juce::NormalisableRange<float>& fallbackRange()
{
    static const juce::NormalisableRange<float> range { 0.0f, 1.0f };
    return range;
}

// The parameter name doubles as the host's identifier, so changing a name changes what saved host
// automation refers to. The 1 is JUCE's version hint.
juce::ParameterID hostId(const juce::String& name) { return { name, 1 }; }

// A double property that must be finite to be taken; anything else keeps the fallback.
float readFinite(const juce::ValueTree& node, const juce::Identifier& id, float fallback)
{
    // A missing property yields the fallback through getProperty itself, so absent and non-finite
    // values end the same way.
    const auto v = static_cast<double>(node.getProperty(id, fallback));
    return std::isfinite(v) ? static_cast<float>(v) : fallback;
}
} // namespace

//==== Construction ===================================================================================
MidiParam::MidiParam(const juce::String& paramName, juce::NormalisableRange<float> range)
    : juce::RangedAudioParameter(hostId(paramName), paramName), valueObject(new ParameterValueObject())
{
    // The range is set before listening starts, so anything this setup reports does not come back
    // to the half-built parameter.
    valueObject->setQProps(QuantizeNone, range, 0, true);
    listenTo(valueObject.get());
    setId(paramName);
}

MidiParam::MidiParam(const juce::String& paramName, MidiParam& other)
    : juce::RangedAudioParameter(hostId(paramName), paramName), valueObject(other.valueObject)
{
    listenTo(valueObject.get());
    // The identifier comes from the parameter's own name if filtering leaves anything of it, then
    // from the other parameter, and last from a fixed word, so the scene node name is not empty.
    if (filterIdentifier(paramName).isNotEmpty())
        setId(paramName);
    else
        setId(other.getIdentifier().toString().isNotEmpty() ? other.getIdentifier().toString() : "invalid");
    settingsMode = other.settingsMode;
    // Goes through setParam, which removes the listeners added above before adding them again, and
    // also copies the display format, name and enabled state and looks up the master.
    linkToParam(&other, true, true);
}

MidiParam::MidiParam(const juce::String& paramName, ParameterValueObject::Ptr object)
    : juce::RangedAudioParameter(hostId(paramName), paramName), valueObject(object)
{
    listenTo(valueObject.get());
    if (paramName.isNotEmpty())
        setId(paramName);
}

MidiParam::~MidiParam()
{
    // The timer stops first so no callback reaches a parameter being torn down. The listeners are
    // then removed because the shared value object may outlive this one, and clearing the master
    // reference makes pending asynchronous gesture messages see null.
    stopTimer();
    stopListening();
    masterReference.clear();
}

void MidiParam::listenTo(ParameterValueObject* p)
{
    if (p == nullptr)
        return;
    p->add_PVO_Listener(this);
    p->gesturing.addListener(this);
    p->enabled.addListener(this);
}

// Must undo exactly what listenTo adds, and must run while valueObject still points to the old
// object.
void MidiParam::stopListening()
{
    if (valueObject == nullptr)
        return;
    valueObject->remove_PVO_Listener(this);
    valueObject->gesturing.removeListener(this);
    valueObject->enabled.removeListener(this);
}

//==== Learning =======================================================================================
MidiParam* MidiParam::learnTarget()
{
    auto* master = masterParameter.get();
    return master != nullptr ? master : this;
}

// The MidiLearner:: qualification in these forwards is essential: a plain virtual call would land
// in this override again and, when the target is this parameter itself, recurse without end.
bool MidiParam::isMappedToMidi() { return learnTarget()->MidiLearner::isMappedToMidi(); }
bool MidiParam::isKeyLearnEnabled() { return learnTarget()->MidiLearner::isKeyLearnEnabled(); }
void MidiParam::enableKeyLearn(bool b) { learnTarget()->MidiLearner::enableKeyLearn(b); }
void MidiParam::setMappedKey(const juce::KeyPress& k) { learnTarget()->MidiLearner::setMappedKey(k); }
juce::OwnedArray<MidiMessageParsed>& MidiParam::getMappedMessages()
{
    return learnTarget()->MidiLearner::getMappedMessages();
}
void MidiParam::mapMidiCommand(MidiMessageParsed& m) { learnTarget()->MidiLearner::mapMidiCommand(m); }
void MidiParam::clearMap() { learnTarget()->MidiLearner::clearMap(); }
juce::KeyPress MidiParam::getMappedKey() { return learnTarget()->MidiLearner::getMappedKey(); }
// Truncates rather than rounds: a host value of 0.5 gives 63.5 and so 63.
int MidiParam::getMidiValue() { return static_cast<int>(getValue() * 127.0f); }

void MidiParam::onMidiMatched(float v, double time)
{
    // Button modes ignore velocity: any value above zero counts as a full press, so 0.3 becomes 1.
    // Continuous mode passes the value through.
    auto x = (buttonMode != continuous && v > 0.0f) ? 1.0f : v;

    // A zero is a release. Toggle ignores it because only presses flip the value, and momentary
    // ignores it while the control is still held.
    if (x == 0.0f && ((buttonMode == momentary && isCurrentlyHeld()) || buttonMode == toggle))
        return;

    // A toggle press is decided by the current plain value: below 0.5 it sends 1, otherwise 0.
    if (x != 0.0f && buttonMode == toggle)
        x = getParamValue() < 0.5f ? 1.0f : 0.0f;

    startGesture();
    updateValue(x, true, time);
    endGesture();
}

bool MidiParam::handleKeyPress(const juce::KeyPress& key, bool isDown)
{
    // While learning, a key press is taken as the new mapping and consumed, so it does not also
    // operate the parameter. Releases fall through to the normal matching.
    if (isKeyLearnEnabled() && isDown)
    {
        setMappedKey(key);
        displayMessageWindow(mappedKeyText + key.getTextDescription());
        return true;
    }

    const auto mapped = getMappedKey();
    if (mapped.getKeyCode() == 0)
        return false;

    // A mapping without modifiers matches on key code alone, so a mapped A also answers to
    // Shift+A. A mapping with modifiers needs the exact combination.
    const bool matches = key == mapped
                         || (mapped.getModifiers() == juce::ModifierKeys() && key.getKeyCode() == mapped.getKeyCode());
    if (! matches)
        return false;

    auto x = isDown ? 1.0f : 0.0f;
    if (buttonMode == toggle)
    {
        // The release of a toggle key is reported as handled although it changes nothing, so that
        // it is not offered elsewhere as an unused key.
        if (! isDown)
            return true;
        x = getParamValue() < 0.5f ? 1.0f : 0.0f;
    }

    startGesture();
    updateValue(x, true, 0.0);
    endGesture();
    return true;
}

//==== Host parameter =================================================================================
juce::String MidiParam::getName(int) const { return hostName; }
float MidiParam::getDefaultValue() const
{
    if (valueObject == nullptr)
        return 0.0f;
    // A host value, as getValue is: through the skew, and mirrored while the parameter is inverted.
    const auto d = valueObject->getDefaultValue();
    return isInverted() ? 1.0f - d : d;
}

const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    // The reference is to the shared object's active maximum range, so JUCE's convertTo0to1 and
    // convertFrom0to1 follow a change of range or quantisation at once.
    return valueObject != nullptr ? valueObject->getMaxRange() : fallbackRange();
}

// Text that does not start with a number reads as 0 and is then limited to the range. In a linear
// range of 0 to 100, "25 %" gives 0.25.
float MidiParam::getValueForText(const juce::String& text) const { return convertTo0to1(text.getFloatValue()); }
juce::String MidiParam::getLabel() const { return getUnits(); }

int MidiParam::getNumSteps() const
{
    if (isBoolean())
        return 2;
    // Both ends count as steps, so a whole-step range of 0 to 10 has 11.
    if (valueObject != nullptr && valueObject->isWholeStep())
        return static_cast<int>(getNormalisableRange().end - getNormalisableRange().start) + 1;
    if (isQuantizing())
        return 32767;
    return juce::RangedAudioParameter::getNumSteps();
}

bool MidiParam::isDiscrete() const
{
    return isBoolean() || (valueObject != nullptr && valueObject->isWholeStep()) || isQuantizing();
}

bool MidiParam::isBoolean() const
{
    const auto& r = getNormalisableRange();
    // The null check matters although a range is always available: the fallback range is also 0 to
    // 1 and would otherwise pass the first two tests.
    return r.start == 0.0f && r.end == 1.0f && valueObject != nullptr && valueObject->isWholeStep();
}

juce::String MidiParam::getCurrentValueAsText() const { return juce::String(getParamValue(), 2); }
juce::String MidiParam::getText(float v, int) const { return juce::String(convertFrom0to1(v)); }

// Reports the position without modulation, so the host does not see modulation as parameter
// movement. When inverted, a position of 0.3 is reported as 0.7.
float MidiParam::getValue() const
{
    if (valueObject == nullptr)
        return 0.0f;
    const auto n = valueObject->getNormalisedValue();
    return isInverted() ? 1.0f - n : n;
}

void MidiParam::setValue(float v)
{
    // Host automation never fights a user's drag or a MIDI gesture.
    if (isGesturing())
        return;
    if (v != getValue())
        updateValue(v, false, 0.0);
}

//==== Values =========================================================================================
float MidiParam::snapToRange(const juce::NormalisableRange<float>& r, float v) { return r.snapToLegalValue(v); }

void MidiParam::updateValue(float v, bool notify, double time)
{
    if (valueObject == nullptr || ! std::isfinite(v))
        return;
    // This mark is the only difference from applyValue. It records that the value was set
    // deliberately, so later range or skew changes re-apply it instead of leaving it to follow the
    // default.
    valueObject->markValueGiven();
    applyValue(v, notify, time);
}

void MidiParam::applyValue(float v, bool notify, double time)
{
    if (valueObject == nullptr || ! std::isfinite(v))
        return;

    auto& pvo = *valueObject;

    // An unchanged host value is skipped only once something has been applied. The first write
    // passes even if it equals the starting position, so that the plain value and notifications
    // are settled once.
    if (getValue() == v)
    {
        if (pvo.appliedFlag)
            return;
        pvo.appliedFlag = true;
    }

    // Inversion is undone before the range is used: with an inverted linear range of 0 to 100, a
    // host value of 0.25 becomes 0.75 and then the plain value 75.
    const auto x = isInverted() ? 1.0f - v : v;
    applyPlainValue(pvo.getMaxRange().convertFrom0to1(juce::jlimit(0.0f, 1.0f, x)), notify, time);
}

// Needs a value object, which the callers check. It stores two results: the position p, which the
// host sees and scenes save, and the audible value q, which includes modulation and the current
// range.
void MidiParam::applyPlainValue(float plain, bool notify, double time)
{
    auto& pvo = *valueObject;
    // Written even when the value turns out unchanged, because timerCallback uses it to judge
    // whether a gesture has gone quiet.
    lastUpdateTime = juce::Time::getMillisecondCounter();
    const auto& maxRange = pvo.getMaxRange();
    const bool wholeStep = pvo.isWholeStep();

    // The minimum and maximum of the two ends are taken so that a range running downwards still
    // gives jlimit its bounds in ascending order.
    auto p = pvo.quantizeValue(
        juce::jlimit(juce::jmin(maxRange.start, maxRange.end), juce::jmax(maxRange.start, maxRange.end), plain));
    if (wholeStep)
        p = std::round(p);

    const auto n = convertTo0to1(p);
    // Read before the position is overwritten, so the notification below can tell whether the host
    // value really moved or only the modulated result did.
    const auto hostBefore = getValue();
    pvo.setPosition(n, p);

    const auto modulation = std::isfinite(pvo.modulationValue) ? pvo.modulationValue : 0.0f;
    // Unmodulated, the value is p itself: taking it to its position and back would move it by float steps.
    auto q = modulation != 0.0f ? convertFrom0to1(n + modulation) : p;
    q = snapToRange(pvo.getCurrentRange(), q);
    // Quantising can push the value off the current range's edge, so the result is snapped once
    // more, this time to the maximum range.
    q = snapToRange(maxRange, pvo.quantizeValue(q));
    if (wholeStep)
        q = std::round(q);

    // With the same or a non-finite result the new position stays stored, but there is no
    // recording, callback or notification.
    if (pvo.getValue() == q || ! std::isfinite(q))
        return;

    pvo.moveValue(q, notify);

    if (pvo.realTimeRecording)
        pvo.addRealTimePoint(q, static_cast<float>(time));

    if (changeCallback)
        changeCallback();

    if (notify)
    {
        // setValueNotifyingHost first calls setValue, which finds the value already in place and
        // returns, so the change is not applied twice.
        if (getValue() != hostBefore)
            setValueNotifyingHost(getValue());
        sendChangeMessage();
    }
}

void MidiParam::loadStoredValue(float stored)
{
    if (valueObject == nullptr || ! std::isfinite(stored))
        return;
    valueObject->markValueGiven();
    // An inverted parameter stores the plain value at its mirrored host position, which only a host
    // position can carry back.
    if (isInverted())
        applyValue(convertTo0to1(stored), true, 0.0);
    else
        applyPlainValue(stored, true, 0.0);
}

float MidiParam::storedValue() const
{
    if (valueObject == nullptr)
        return 0.0f;
    // With an inverted linear range of 0 to 100 and a plain value of 30, the host position is 0.7
    // and 70 is stored. Loading turns 70 into 0.7, which applyValue mirrors back to 0.3 and so 30.
    // The other branch reads the position rather than the current value, which keeps modulation
    // out of the saved scene.
    return isInverted() ? convertFrom0to1(getValue())
                        : snapToRange(valueObject->getMaxRange(), valueObject->getPositionPlainValue());
}

void MidiParam::setParamValue(float plain) { updateValue(convertTo0to1(plain), true, 0.0); }
float MidiParam::getParamValue() const { return valueObject != nullptr ? valueObject->getValue() : 0.0f; }
float MidiParam::getParamValueProp() const
{
    return valueObject != nullptr ? convertTo0to1(valueObject->getValue()) : 0.0f;
}

void MidiParam::setWithGesture(float v)
{
    startGesture();
    updateValue(v, true, 0.0);
    endGesture();
}

void MidiParam::setDefaultValue(float d, bool isNormalised)
{
    if (valueObject != nullptr)
        valueObject->setDefaultValue(d, isNormalised);
}

juce::String MidiParam::getUnits() const { return valueObject != nullptr ? valueObject->getUnits() : juce::String(); }

void MidiParam::setUnits(const juce::String& u)
{
    if (valueObject == nullptr || u == getUnits())
        return;
    // Measures make sense only with beat quantisation, so the request is dropped while that kind
    // is inactive.
    if (u == "meas" && ! valueObject->getQProps(QuantizeBeat).active)
        return;
    valueObject->setCurrentUnits(u);
}

//==== Ranges and skew ================================================================================
juce::NormalisableRange<float>& MidiParam::getMaxRange() { return valueObject->getMaxRange(); }
juce::NormalisableRange<float>& MidiParam::getCurrentRange() { return valueObject->getCurrentRange(); }

void MidiParam::setMaxRange(float min, float max)
{
    if (valueObject != nullptr)
        valueObject->setMaxRange(min, max);
}

void MidiParam::setRange(float min, float max)
{
    if (valueObject == nullptr)
        return;

    const auto& current = valueObject->getCurrentRange();
    if (current.start == min && current.end == max)
        return;

    const auto& maxRange = valueObject->getMaxRange();
    // An untouched range of 0 to 1 is treated as not yet configured and replaced outright.
    // Otherwise the maximum only changes when the new range reaches outside it: with a maximum of
    // 0 to 100, asking for 20 to 50 narrows just the current range.
    const bool isDefaultRange = maxRange.start == 0.0f && maxRange.end == 1.0f;
    if (isDefaultRange || maxRange.start > min || maxRange.end < max)
        valueObject->setMaxRange(min, max);

    valueObject->setRange(min, max);
    // A value that follows its default has been put at it inside the new range already.
    if (! valueObject->followsDefault())
        applyValue(convertTo0to1(juce::jlimit(min, max, getParamValue())), true, 0.0);
    sendChangeMessage();
}

void MidiParam::setSkewFactor(double s)
{
    if (valueObject == nullptr || static_cast<float>(s) == getNormalisableRange().skew)
        return;
    // The host value must be read before the skew changes, since it is the position, not the plain
    // value, that is applied again afterwards.
    const auto remembered = getValue();
    valueObject->setSkewFactor(s);
    if (! valueObject->followsDefault())
        applyValue(remembered, true, 0.0);
}

void MidiParam::setSkewFactorFromMidPoint(double mid)
{
    if (valueObject == nullptr)
        return;
    const auto remembered = getValue();
    auto& r = valueObject->getMaxRange();
    // The formula below holds only for one-sided skew. Symmetric skew bends the range about its
    // centre, which would leave mid away from position 0.5.
    r.symmetricSkew = false;
    const auto proportion = (mid - static_cast<double>(r.start)) / static_cast<double>(r.end - r.start);
    // Solves proportion ^ skew = 0.5. In a range of 0 to 100 with mid 25, the proportion is 0.25
    // and the skew 0.5, so position 0.5 maps to 0.5 ^ 2 = 0.25, which is 25. A mid on or beyond
    // either end, or an empty range, leaves the skew as it was.
    if (proportion > 0.0 && proportion < 1.0)
        r.skew = static_cast<float>(std::log(0.5) / std::log(proportion));
    if (valueObject->followsDefault())
        valueObject->applyDefault();
    else
        applyValue(remembered, true, 0.0);
}

// Maps a position to its linear proportion of the range, and getUnskewedValue goes the other way:
// with skew 0.5, 0.5 becomes 0.25 here and 0.25 becomes 0.5 there.
float MidiParam::getSkewedValue(float p) const
{
    const auto skew = getNormalisableRange().skew;
    if (skew == 1.0f)
        return p;
    if (p == 0.0f)
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, std::pow(p, 1.0f / skew));
}

float MidiParam::getUnskewedValue(float p) const
{
    // Limited before the power is taken, because a negative base with a fractional exponent gives
    // NaN.
    p = juce::jlimit(0.0f, 1.0f, p);
    const auto skew = getNormalisableRange().skew;
    if (skew == 1.0f)
        return p;
    if (p == 0.0f)
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, std::pow(p, skew));
}

void MidiParam::setBeatQuant(BeatQuantizations::Beat b)
{
    if (valueObject != nullptr)
        valueObject->setBeatQuant(b);
}
void MidiParam::setPitchQuant(MusicalScales::Scale s)
{
    if (valueObject != nullptr)
        valueObject->setPitchQuant(s);
}
void MidiParam::setQKey(int key)
{
    if (valueObject != nullptr)
        valueObject->setQKey(key);
}

void MidiParam::setQProps(QuantizeType t, juce::NormalisableRange<float> r, int key, bool flag)
{
    if (valueObject != nullptr)
        valueObject->setQProps(t, r, key, flag);
}

float MidiParam::quantizeValue(float v) const { return valueObject != nullptr ? valueObject->quantizeValue(v) : v; }
bool MidiParam::isQuantizing() const { return valueObject != nullptr && valueObject->isQuantizing(); }

//==== Links and state ================================================================================
void MidiParam::setParam(ParameterValueObject* p, bool)
{
    // Order matters: listeners leave the old object before the pointer changes, and the master is
    // looked up last because it is found by comparing the new object.
    stopListening();
    valueObject = p;
    listenTo(p);
    sendChangeMessage();
    resolveMasterParam();
}

void MidiParam::linkToParam(MidiParam* other, bool takeName, bool flag)
{
    if (other != nullptr)
    {
        displayFormat = other->displayFormat;
        if (takeName)
            setName(other->getDisplayName());
        setParam(other->valueObject.get(), flag);
        // Must follow setParam, since the flag lives in the value object: earlier, this would
        // switch the previous object, which other parameters may still share.
        setEnabled(other->valueObject != nullptr && (other->isEnabled()));
    }
    else
    {
        // Unlinking installs a fresh, disabled object rather than null, so callers that need a
        // value object still find one.
        setParam(new ParameterValueObject(), true);
        setEnabled(false);
        setName({});
    }
    sendChangeMessage();
}

bool MidiParam::isPrimaryProcessorParameter() const
{
    return MySharedData::anyRegistered(
        [this](InternalPlugin& plugin) { return plugin.isMasterProcessor() && plugin.getParamArray().contains(this); });
}

// A parameter of the master processor does not search for a master; it only drops a reference that
// no longer shares its object. Other parameters take the first master-processor parameter with the
// same value object, or none.
void MidiParam::resolveMasterParam()
{
    if (isPrimaryProcessorParameter())
    {
        auto* master = masterParameter.get();
        if (master == nullptr || master->valueObject != valueObject)
            masterParameter = nullptr;
        return;
    }

    masterParameter = nullptr;
    if (valueObject == nullptr)
        return;

    MySharedData::anyRegistered([this](InternalPlugin& plugin) {
        if (! plugin.isMasterProcessor())
            return false;
        for (auto* p : plugin.getParamArray())
        {
            if (p != this && p->valueObject == valueObject)
            {
                masterParameter = p;
                return true;
            }
        }
        return false;
    });
}

void MidiParam::setEnabled(bool e)
{
    if (valueObject == nullptr)
        return;
    // The flag is a juce::Value, which a scene loading on the load/save thread and the message thread (a
    // slot switching its effect on or off) may both write: one writer at a time, in the order they come.
    static juce::CriticalSection enabledWriteLock;
    const juce::ScopedLock sl(enabledWriteLock);
    valueObject->enabled = e;
}

bool MidiParam::isEnabled() const
{
    // A parameter being moved counts as enabled for the length of the gesture, even with its flag
    // off.
    return valueObject != nullptr && (static_cast<bool>(valueObject->enabled.getValue()) || valueObject->isGesturing());
}

bool MidiParam::isGesturing() const { return valueObject != nullptr && valueObject->isGesturing(); }

void MidiParam::startGesture()
{
    // The flag is shared, so a start through a second parameter on the same object does nothing
    // and the host receives one begin.
    if (valueObject == nullptr || valueObject->isGesturing())
        return;
    // JUCE change gestures need a parameter index, which a parameter has only after it was added
    // to a processor.
    if (DawSupportsSyncAutomation.load() && isRegistered())
        beginChangeGesture();
    valueObject->gestureStarted();
}

void MidiParam::endGesture()
{
    if (valueObject == nullptr || ! valueObject->isGesturing())
        return;
    // The host is told before the flag is cleared, so a value it writes back during this call is
    // still ignored by setValue.
    if (DawSupportsSyncAutomation.load() && isRegistered())
        endChangeGesture();
    valueObject->setGesturing(false);
}

float MidiParam::getModValue() const { return valueObject != nullptr ? valueObject->modulationValue : 0.0f; }
void MidiParam::setModValue(float m)
{
    if (valueObject != nullptr)
        valueObject->modulationValue = m;
}
float MidiParam::getVisualModValue() const
{
    return valueObject != nullptr ? valueObject->getVisualModulation() : 0.0f;
}

bool MidiParam::isAutomating() const
{
    return valueObject != nullptr
           && (valueObject->modulationValue != 0.0f || valueObject->modulationAccumulator != 0.0f);
}

void MidiParam::PVO_Changed(ParameterValueObject& o)
{
    // Ignores reports from an object this parameter no longer views.
    if (&o == valueObject.get())
        sendChangeMessage();
}

void MidiParam::valueChanged(juce::Value& changed)
{
    if (valueObject == nullptr)
        return;

    if (changed.refersToSameSourceAs(valueObject->enabled))
    {
        sendChangeMessage();
        return;
    }

    if (changed.refersToSameSourceAs(valueObject->gesturing) && isRegistered() && ! DawSupportsSyncAutomation.load())
    {
        // The parameter may be deleted before the message arrives, so the callback holds it weakly
        // and does nothing if it is gone.
        juce::WeakReference<MidiParam> weak(this);
        juce::MessageManager::callAsync([weak] {
            if (auto* param = weak.get())
                param->followGestureOnMessageThread();
        });
    }
}

void MidiParam::followGestureOnMessageThread()
{
    if (valueObject == nullptr)
        return;

    // A gesture shorter than the message's way here has already ended: the host still gets its begin,
    // so that every end it sees follows a begin.
    if (! hostGestureOpen)
    {
        beginChangeGesture();
        hostGestureOpen = true;
    }

    // The host's end is delayed through the timer, so value changes still arriving just after a
    // short gesture fall inside it. A gesture that starts meanwhile finds hostGestureOpen set and
    // adds no second begin.
    if (! valueObject->isGesturing())
        startTimer(10);
}

void MidiParam::timerCallback()
{
    // Closes the gesture once 100 ms have passed without an applied value. The unsigned difference
    // survives the counter's wrap: from 0xfffffff0 to 0x54 it is still 100.
    if (juce::Time::getMillisecondCounter() - lastUpdateTime.load() >= 100)
    {
        if (hostGestureOpen)
            endChangeGesture();
        hostGestureOpen = false;
        stopTimer();
    }
}

//==== Scenes and settings ============================================================================
void MidiParam::loadScene(juce::ValueTree parent)
{
    // A thread asked to stop leaves before touching anything, and a meta parameter takes no value
    // from scenes.
    if (! parent.isValid() || metaParameter || juce::Thread::currentThreadShouldExit() || valueObject == nullptr)
        return;

    auto node = parent.getOrCreateChildWithName(getNodeId(), nullptr);
    // The copy is detached, so later edits to the scene tree do not reach it.
    sceneCopy = node.createCopy();
    auto& pvo = *valueObject;
    pvo.clearModBuffer(0);
    pvo.modulationValue = 0.0f;
    // A scene loads on the load-save thread while a host may prepare or play: the audio-rate buffer and its
    // marks are left to the audio thread, which clears them before every piece.
    pvo.clearAudioModDisplay();

    // A node without a value, including one just created above, means the scene does not know this
    // parameter: it gets its default, and ranges, units and the enabled flag stay as they are.
    if (! node.hasProperty(valueId))
    {
        updateValue(getDefaultValue(), true, 0.0);
        return;
    }

    setEnabled(true);
    if (juce::Thread::currentThreadShouldExit())
        return;

    const auto readRange = [&node](juce::NormalisableRange<float> r, const juce::Identifier& minId,
                                   const juce::Identifier& maxId) {
        r.start = readFinite(node, minId, r.start);
        r.end = readFinite(node, maxId, r.end);
        return r;
    };

    if (settingsMode == valueInSettings)
        loadNarrowedRange(node);
    else
    {

        // The current range starts from the maximum just read, so a missing bound means not
        // narrowed: a maximum of 0 to 100 with only a saved current minimum of 20 gives 20 to 100.
        // Beat and pitch keep their own maximum and take only the current range from the scene.
        const auto noneMax = readRange(pvo.getQProps(QuantizeNone).maxRange, unqMaxMinId, unqMaxMaxId);
        pvo.setKindRanges(QuantizeNone, noneMax, readRange(noneMax, unqCurMinId, unqCurMaxId));
        const auto beatMax = pvo.getQProps(QuantizeBeat).maxRange;
        pvo.setKindRanges(QuantizeBeat, beatMax, readRange(beatMax, beatCurMinId, beatCurMaxId));
        const auto pitchMax = pvo.getQProps(QuantizePitch).maxRange;
        pvo.setKindRanges(QuantizePitch, pitchMax, readRange(pitchMax, pitchCurMinId, pitchCurMaxId));

        auto q = static_cast<int>(node.getProperty(qIndexId, 0));
        const auto s = static_cast<int>(node.getProperty(pitchQIndexId, 1));

        // These parameters have fixed ranges whatever the scene stored, and the beat index is
        // reset to 0 with them.
        if (getUnits() == "%" && hostName.containsIgnoreCase("Mix"))
        {
            setMaxRange(0.0f, 100.0f);
            setRange(0.0f, 100.0f);
            q = 0;
        }
        else if (hostName.equalsIgnoreCase("Pan"))
        {
            setMaxRange(-100.0f, 100.0f);
            setRange(-100.0f, 100.0f);
            q = 0;
        }

        if (pvo.getQProps(QuantizeBeat).active && q != pvo.getBeatQuant())
            setBeatQuant(q);
        if (pvo.getQProps(QuantizePitch).active && s != pvo.getPitchQuant())
            setPitchQuant(s);

        const auto units = node.getProperty(unitsId, getUnits()).toString();
        if (units != getUnits())
            setUnits(units);

        const auto& current = pvo.getCurrentRange();
        // An empty or reversed range would pin the value to its start, as snapToLegalValue returns
        // start for it, so the full range is restored.
        if (! (current.start < current.end))
            pvo.resetToMaxRange();
    }

    // Comes after ranges, quantisation and units, since the stored number is limited and converted
    // by whichever range is active now. A non-finite number keeps the present value.
    loadStoredValue(readFinite(node, valueId, getParamValue()));
    sendChangeMessage();
}

void MidiParam::loadCurrentRange(juce::ValueTree parent)
{
    // Looks the node up without creating it; when it is absent the invalid node makes
    // loadNarrowedRange return with nothing changed.
    if (parent.isValid() && valueObject != nullptr && ! metaParameter)
        loadNarrowedRange(parent.getChildWithName(getNodeId()));
}

void MidiParam::loadNarrowedRange(const juce::ValueTree& node)
{
    if (! node.isValid() || valueObject == nullptr)
        return;
    // The maximum range and quantisation stay the object's own, but a current range the user narrowed is
    // saved with the parameter and comes back with it, inside the maximum range.
    auto& pvo = *valueObject;
    const auto noneMax = pvo.getQProps(QuantizeNone).maxRange;
    auto current = noneMax;
    // With a maximum of 0 to 10, a saved 2 to 15 becomes 2 to 10. A saved 12 to 15 collapses to 10
    // to 10 and is rejected below, leaving the existing current range.
    current.start = juce::jlimit(noneMax.start, noneMax.end, readFinite(node, unqCurMinId, noneMax.start));
    current.end = juce::jlimit(noneMax.start, noneMax.end, readFinite(node, unqCurMaxId, noneMax.end));
    if (current.start < current.end)
        pvo.setKindRanges(QuantizeNone, noneMax, current);
}

void MidiParam::saveScene(juce::ValueTree parent)
{
    if (! parent.isValid() || valueObject == nullptr)
        return;

    auto node = parent.getOrCreateChildWithName(getNodeId(), nullptr);
    const auto none = valueObject->getQProps(QuantizeNone);
    node.setProperty(unqCurMinId, none.currentRange.start, nullptr);
    node.setProperty(unqCurMaxId, none.currentRange.end, nullptr);
    node.setProperty(unqMaxMinId, none.maxRange.start, nullptr);
    node.setProperty(unqMaxMaxId, none.maxRange.end, nullptr);

    const std::tuple<QuantizeType, juce::Identifier, juce::Identifier> narrowed[] = {
        { QuantizeBeat, beatCurMinId, beatCurMaxId }, { QuantizePitch, pitchCurMinId, pitchCurMaxId }
    };
    // Only bounds that differ from the maximum are written, as loadScene fills an absent bound
    // from the maximum range.
    for (const auto& [type, minId, maxId] : narrowed)
    {
        const auto props = valueObject->getQProps(type);
        if (props.currentRange.start != props.maxRange.start)
            node.setProperty(minId, props.currentRange.start, nullptr);
        if (props.currentRange.end != props.maxRange.end)
            node.setProperty(maxId, props.currentRange.end, nullptr);
    }

    node.setProperty(unitsId, getUnits(), nullptr);
    node.setProperty(qIndexId, valueObject->getBeatQuant(), nullptr);
    node.setProperty(pitchQIndexId, valueObject->getPitchQuant(), nullptr);
    node.setProperty(valueId, static_cast<double>(storedValue()), nullptr);
    node.getOrCreateChildWithName(automatorId, nullptr);
}

void MidiParam::loadSettings(juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;
    auto node = settingsTree.getOrCreateChildWithName(getNodeId(), nullptr);
    loadMap(node);
    // Must precede loadScene, because both the default and a stored value are interpreted through
    // the inversion state.
    setInverted(node.getProperty(invertedId, false));
    // The scene is nested: loadScene looks for a child with this parameter's node name inside the
    // settings node, and saveSettings writes to the same place.
    if (settingsMode == wholeSceneInSettings || settingsMode == valueInSettings)
        loadScene(node);
}

void MidiParam::saveSettings(juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;
    auto node = settingsTree.getOrCreateChildWithName(getNodeId(), nullptr);
    node.setProperty(invertedId, isInverted(), nullptr);
    if (settingsMode == wholeSceneInSettings || settingsMode == valueInSettings)
        saveScene(node);
}

juce::ValueTree MidiParam::getSceneCopy()
{
    // Invalid until the first scene has been loaded. The returned tree shares its data with the
    // member, so a caller's edits show up in later calls.
    if (sceneCopy.isValid())
        sceneCopy.setProperty(valueId, static_cast<double>(getValue()), nullptr);
    return sceneCopy;
}
