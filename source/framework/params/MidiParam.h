#pragma once

#include "framework/learn/MidiLearner.h"
#include "framework/params/ParameterValueObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Whether the host takes change gestures from the thread that changes a value. Cleared for hosts that
// do not; parameters then post their gestures to the message thread.
extern std::atomic<bool> DawSupportsSyncAutomation;

// The one parameter type: a host parameter, a MIDI and key learner, and a view on a shared value object.
// Host values are normalised over the value object's active max range, and are 1 - v when inverted.
class MidiParam : public MidiLearner,
                  public juce::RangedAudioParameter,
                  public ParameterValueObject::Listener,
                  public juce::Value::Listener,
                  public juce::Timer
{
public:
    enum ButtonMode
    {
        continuous = 0,
        toggle = 1,
        momentary = 2
    };
    enum SettingsMode
    {
        sceneOnly = 0,
        wholeSceneInSettings = 1,
        valueInSettings = 2
    };

    MidiParam(const juce::String& paramName, juce::NormalisableRange<float> range);
    MidiParam(const juce::String& paramName, MidiParam& other);
    MidiParam(const juce::String& paramName, ParameterValueObject::Ptr object);
    ~MidiParam() override;

    //==== Learning, forwarded to the master parameter when there is one ==============================
    bool isMappedToMidi() override;
    bool isKeyLearnEnabled() override;
    void enableKeyLearn(bool shouldLearn) override;
    juce::KeyPress getMappedKey() override;
    void setMappedKey(const juce::KeyPress& key) override;
    juce::OwnedArray<MidiMessageParsed>& getMappedMessages() override;
    void mapMidiCommand(MidiMessageParsed& m) override;
    void onMidiMatched(float v, double time) override;
    int getMidiValue() override;
    void clearMap() override;
    const MidiLearnMap* getAudioMap() noexcept override { return learnTarget()->MidiLearner::getAudioMap(); }
    bool handleKeyPress(const juce::KeyPress& key, bool isDown);
    static inline const juce::String mappedKeyText { "Mapped Key: " };

    //==== Host parameter =============================================================================
    using MidiLearner::getName;
    juce::String getName(int maximumStringLength) const override;
    float getDefaultValue() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;
    float getValueForText(const juce::String& text) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return metaParameter; }
    juce::String getCurrentValueAsText() const override;
    juce::String getText(float normalisedValue, int) const override;
    bool isOrientationInverted() const override { return isInverted(); }
    void setValue(float v) override; // host write
    float getValue() const override;
    bool isRegistered() const { return getParameterIndex() != -1; }

    //==== Values =====================================================================================
    // The one path by which a normalised (host) value becomes the plain value; safe on any thread.
    void updateValue(float v, bool notify, double time);
    void setParamValue(float plain);
    float getParamValue() const;
    float getParamValueProp() const;
    void setWithGesture(float v);
    void setDefaultValue(float d, bool isNormalised);
    juce::String getUnits() const;
    void setUnits(const juce::String& u);
    juce::String getDisplayName() const { return displayName; }

    //==== Ranges and skew ============================================================================
    juce::NormalisableRange<float>& getMaxRange();
    juce::NormalisableRange<float>& getCurrentRange();
    void setMaxRange(float min, float max);
    void setRange(float min, float max);
    void setSkewFactor(double s);
    void setSkewFactorFromMidPoint(double mid);
    float getSkewedValue(float p) const;
    float getUnskewedValue(float p) const;

    void setBeatQuant(BeatQuantizations::Beat b);
    void setPitchQuant(MusicalScales::Scale s);
    void setQKey(int key);
    void setQProps(QuantizeType t, juce::NormalisableRange<float> r, int key, bool flag);
    float quantizeValue(float v) const;
    bool isQuantizing() const;

    //==== Links and state ============================================================================
    ParameterValueObject* getParam() const noexcept { return valueObject.get(); }
    void setParam(ParameterValueObject* p, bool);
    void linkToParam(MidiParam* other, bool takeName, bool flag);
    void resolveMasterParam();
    MidiParam* getMasterParameter() const { return masterParameter.get(); }
    bool isPrimaryProcessorParameter() const;
    void setEnabled(bool e);
    bool isEnabled() const;
    bool isGesturing() const;
    void startGesture();
    void endGesture();
    float getModValue() const;
    void setModValue(float m);
    float getVisualModValue() const;
    bool isAutomating() const;

    void loadScene(juce::ValueTree parent);
    // Only the narrowed current range of the parameter's node in parent: for a parameter whose value lives in
    // the settings, so that a scene does not move its value but keeps the range the user set.
    void loadCurrentRange(juce::ValueTree parent);
    void saveScene(juce::ValueTree parent);
    void loadSettings(juce::ValueTree settingsTree);
    void saveSettings(juce::ValueTree settingsTree);
    // The node of the last loaded scene, with "value" brought up to date (never edited on the audio thread).
    juce::ValueTree getSceneCopy();

    //==== Owner settings =============================================================================
    void setMetaParameter(bool b) noexcept { metaParameter = b; }
    void setProcessorParameter(bool b) noexcept { processorParameter = b; }
    bool isProcessorParameter() const noexcept { return processorParameter; }
    void setSettingsMode(int m) noexcept { settingsMode = m; }
    int getSettingsMode() const noexcept { return settingsMode; }
    void setButtonMode(int m) noexcept { buttonMode = m; }
    int getButtonMode() const noexcept { return buttonMode; }
    void setDisplayFormat(const juce::String& f) { displayFormat = f; }
    const juce::String& getDisplayFormat() const noexcept { return displayFormat; }
    void setValueLabels(const juce::StringArray& labels, bool shown)
    {
        valueLabels = labels;
        labelsShown = shown;
    }
    const juce::StringArray& getValueLabels() const noexcept { return valueLabels; }
    bool areLabelsShown() const noexcept { return labelsShown; }
    // Buttons of this parameter also turn their hue and dim while off.
    void setOffColourFlag(bool b) noexcept { offColourFlag = b; }
    bool hasOffColourFlag() const noexcept { return offColourFlag; }
    void setDisplayColour(juce::Colour c) noexcept { displayColour = c; }
    juce::Colour getDisplayColour() const noexcept { return displayColour; }
    // For a value read inside the master's oversampled block: the times its MIDI learn records in the
    // master's block are internal samples, like the reader's own.
    void setReadAtInternalRate(bool b) noexcept { readAtInternalRate = b; }
    bool isReadAtInternalRate() const noexcept { return readAtInternalRate; }
    // Called after every applied change, on the thread that made it.
    std::function<void()> changeCallback;

    static inline const juce::Identifier sceneCopyId { "paramState" };

private:
    void PVO_Changed(ParameterValueObject& o) override;
    void valueChanged(juce::Value& changed) override;
    void timerCallback() override;
    void followGestureOnMessageThread();
    MidiParam* learnTarget();
    void listenTo(ParameterValueObject* p);
    void stopListening();
    void loadNarrowedRange(const juce::ValueTree& node);
    // updateValue for a value the parameter itself moves (a new range or skew): it gives no value, so a value
    // that follows its default goes on following it.
    void applyValue(float v, bool notify, double time);
    // The plain value inside the max range, quantised, becomes the value and gives the host position.
    void applyPlainValue(float plain, bool notify, double time);
    // A scene's "value": the plain value at the host position, which loads back as the same value.
    void loadStoredValue(float stored);
    float storedValue() const;
    static float snapToRange(const juce::NormalisableRange<float>& r, float v);

    juce::ValueTree sceneCopy;
    ParameterValueObject::Ptr valueObject;
    bool metaParameter = false;
    juce::Colour displayColour { 0xffffffff };
    bool processorParameter = false;
    int settingsMode = sceneOnly;
    juce::String displayFormat;
    juce::StringArray valueLabels;
    bool labelsShown = false;
    bool offColourFlag = false;
    std::atomic<juce::uint32> lastUpdateTime { 0xffffffff };
    juce::WeakReference<MidiParam> masterParameter;
    int buttonMode = continuous;
    bool readAtInternalRate = false;
    bool hostGestureOpen = false; // message thread: a gesture opened for a host without sync automation

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiParam)
    JUCE_DECLARE_NON_COPYABLE(MidiParam)
};
