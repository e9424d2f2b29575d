#pragma once

#include "framework/params/Q_Functions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

// One time-stamped value change: time is in samples from the start of the block that consumes it.
struct RealTimeCurve
{
    float value = 0.0f;
    double time = 0.0;
};

// The value behind one or more linked parameters: plain value, ranges per quantisation kind, units,
// default, display attributes, gesture state, real-time points and the modulation state.
class ParameterValueObject : public juce::ReferenceCountedObject, private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    // A block covers at most this many samples for modulation purposes.
    static constexpr int maxModulationBlock = 8192;
    // Real-time points one block can hold; later points of a crowded block are dropped rather than
    // growing the list on the audio thread.
    static constexpr int maxRealTimePoints = 64;
    static constexpr int visualRingSize = 64;

    struct QuantProperties
    {
        bool active = false;
        juce::NormalisableRange<float> maxRange;
        juce::NormalisableRange<float> currentRange;
        int32_t key = 0;
        bool keyFlag = false;
        juce::String units;
        // A default given as a normalised value is a host position 0..1 of the max range; one given as a
        // plain value is kept as that value, so that a range set after it does not move it.
        float defaultValue = 0.0f;
        bool defaultIsPlain = false;
        bool defaultGiven = false;
    };

    struct RealTimeDataSorter
    {
        static int compareElements(const RealTimeCurve& a, const RealTimeCurve& b) noexcept
        {
            return a.time < b.time ? -1 : (b.time < a.time ? 1 : 0);
        }
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void PVO_Changed(ParameterValueObject&) = 0;
    };

    ParameterValueObject();
    ~ParameterValueObject() override;

    //==== Values and ranges ==========================================================================
    // The value and the normalised value are written by one thread and read by others.
    float getValue() const noexcept { return value.load(std::memory_order_relaxed); }
    // A value given from outside: a parameter's update, modulation, a scene.
    void setValue(float v, bool notify);
    // The value moved by its own ranges or skew changing: one that follows its default goes on following it.
    void moveValue(float v, bool notify);
    float getValueProp() const;
    void setValueProp(float p);

    juce::NormalisableRange<float>& getCurrentRange() noexcept { return activeProperties().currentRange; }
    juce::NormalisableRange<float>& getMaxRange() noexcept { return activeProperties().maxRange; }
    const juce::NormalisableRange<float>& getMaxRange() const noexcept { return activeProperties().maxRange; }
    juce::NormalisableRange<float>& getBaseRange() noexcept { return noneProps.maxRange; }
    void setMaxRange(float min, float max);
    void setRange(float min, float max);
    void resetToMaxRange();
    void resetRanges();
    void copyRanges(ParameterValueObject& other);
    void setSkewFactor(double s);

    // The default as the position a host sees, and as a plain value inside the max range. The two convert
    // through the range's skew here and nowhere else.
    float getDefaultValue() const;
    float getDefaultPlainValue() const;
    // Until a value is given, the value is the default: it follows the default and every range and skew set
    // after it, so that a new object holds its default whatever order its owner sets them up in.
    void setDefaultValue(float d, bool isNormalised);
    bool followsDefault() const noexcept;
    // Any value written from outside (a parameter's update, modulation) ends the following.
    void markValueGiven() noexcept { valueGiven.store(true, std::memory_order_relaxed); }
    // Puts the value (and its normalised position) at the default; what the range operations do meanwhile.
    void applyDefault();
    const juce::String& getUnits() const noexcept { return units; }
    void setCurrentUnits(const juce::String& u);

    bool isQuantizing() const noexcept { return quantizeType != QuantizeNone; }
    bool isQuantizingBeat() const noexcept { return quantizeType == QuantizeBeat; }
    bool isQuantizingPitch() const noexcept { return quantizeType == QuantizePitch; }

    //==== Quantisation ===============================================================================
    void setBeatQuant(BeatQuantizations::Beat b);
    void setPitchQuant(MusicalScales::Scale s);
    void setQKey(int key) noexcept { pitchProps.key = key; }
    void setQProps(QuantizeType t, juce::NormalisableRange<float> r, int key, bool flag);
    QuantProperties getQProps(QuantizeType t) const;
    // Both ranges of one kind, whether it is active or not (scene loading).
    void setKindRanges(QuantizeType t, juce::NormalisableRange<float> maxRange,
                       juce::NormalisableRange<float> currentRange);
    float quantizeValue(float v) const noexcept;
    BeatQuantizations::Beat getBeatQuant() const noexcept { return beat; }
    MusicalScales::Scale getPitchQuant() const noexcept { return scale; }
    QuantizeType getQuantizeType() const noexcept { return quantizeType; }
    void setWholeStep() noexcept { wholeStep = true; }
    bool isWholeStep() const noexcept { return wholeStep; }

    //==== Gestures, listeners, display ===============================================================
    void gestureStarted();
    void gestureEnded() {}
    // Gestures end by clearing the flag; readable from any thread.
    void setGesturing(bool isGesturing);
    bool isGesturing() const noexcept { return gesturingNow.load(); }
    int getGestureCount() const noexcept { return gestureCounter.load(); }
    int getChangeStamp() const noexcept { return changeStamp.load(std::memory_order_relaxed); }
    juce::uint32 getLastChangeTime() const noexcept { return lastChangeTime.load(std::memory_order_relaxed); }

    void add_PVO_Listener(Listener* l);
    void remove_PVO_Listener(Listener* l);
    void sendMessage(bool synchronous);

    void setIconPath(const juce::Path& p) { icon = p; }
    void setOnIconPath(const juce::Path& p) { onIcon = p; }
    const juce::Path& getIconPath() const noexcept { return icon; }
    const juce::Path& getOnIconPath() const noexcept { return onIcon; }
    void setColor(juce::Colour c, bool solid);
    juce::Colour getColor() const noexcept { return colour.withAlpha(1.0f); }
    // The colour as set: an alpha of 0 asks the controls for their palette colour instead.
    juce::Colour getStoredColor() const noexcept { return colour; }
    const juce::FillType& getFill(int index) const { return fills[(size_t) juce::jlimit(0, 3, index)]; }

    juce::Value gesturing { juce::var(false) };
    juce::Value enabled { juce::var(true) };

    // Looks the controls take: a button face (buttonFlag), a value that is only ever 0 or 1 (switchFlag),
    // and the administrator's debug marking of the value (debugFlag). Message thread.
    bool buttonFlag = false;
    bool switchFlag = false;
    bool debugFlag = false;

    //==== State read and written by MidiParam ========================================================
    float getNormalisedValue() const noexcept { return normalisedValue.load(std::memory_order_relaxed); }
    // The plain value the normalised position was set from, as it was given: the value without modulation
    // or the current range's limit. Converting a position back to a plain value moves it by a few float
    // steps, so a saved scene stores this one and loads back to the very same value.
    float getPositionPlainValue() const noexcept { return positionPlainValue.load(std::memory_order_relaxed); }
    void setPosition(float normalised, float plain) noexcept
    {
        positionPlainValue.store(plain, std::memory_order_relaxed);
        normalisedValue.store(normalised, std::memory_order_relaxed);
    }
    // Values change on the audio, message and load threads alike: what each change stamps is atomic.
    std::atomic<bool> appliedFlag { false };
    bool realTimeRecording = false;
    std::atomic<bool> recordingMark { false };

    //==== Real-time points and the automation curve ==================================================
    // Message thread: sizes the curve so that buildAutomationCurve never allocates for blocks up to
    // maxBlockSize. Call from prepareToPlay.
    void prepareAutomationCurve(int maxBlockSize);
    void addRealTimePoint(float value, float time);
    int getNumRealTimePoints() const;
    // The recording switch: with it on, every value change adds a point at its time in the block. Turning
    // it on starts the curve from the present value.
    void setRealTimeRecording(bool on);
    // Audio thread: moves up to maxPoints of the recorded points, oldest first, into destination and empties
    // the list. -1 while another thread holds the list (the points then wait for the next block). Frees
    // nothing.
    int takeRealTimePoints(RealTimeCurve* destination, int maxPoints);
    // Removes the points whose time lies in [from, to]; frees nothing and never waits, so it is safe on the
    // audio thread. False (nothing removed) while another thread holds the list.
    bool clearRealTimeData(double from, double to);
    const float* buildAutomationCurve(int numSamples, int sampleRate); // audio thread

    //==== Modulation (audio thread, apart from prepareAudioModBuffer) ================================
    float modulationValue = 0.0f;
    float modulationAccumulator = 0.0f;
    int32_t linkCount = 0;
    bool audioRateFlag = false;
    bool writtenMark = false;
    juce::Colour audioModColour { 0xffffff00 };

    bool hasAnyModLinks() const noexcept { return linkCount > 0; }
    float* getModBuffer() noexcept { return modBuffer.data(); }
    void clearModBuffer(int numSamples) noexcept;

    // Message thread, before processing: allocates the audio-rate buffer once.
    void prepareAudioModBuffer();
    float* getAudioModBuffer() noexcept { return audioModBuffer.get(); }
    int getAudioModCapacity() const noexcept { return audioModCapacity; }
    void clearAudioModBuffer(int numSamples) noexcept;
    void clearAudioModState() noexcept;
    // Any thread: the meters and the ring the screens read. The buffer and its marks are the audio thread's,
    // which clears them before every piece.
    void clearAudioModDisplay() noexcept;
    // For a value object whose audio source did not run: meters at rest and numSamples cleared.
    void resetAudioModulation(int numSamples) noexcept;
    void rescaleAudioModArray(int numSamples) noexcept;
    void commitVisualModulation(int) noexcept;

    float getVisualModulation() const noexcept { return visualModulation.load(); }
    float getAudioModMax() const noexcept { return audioModMax.load(); }
    float getAudioModMin() const noexcept { return audioModMin.load(); }
    // The ring of recent offsets and how many were written (kept below 2 x visualRingSize once the ring is
    // full, so that it never overflows; the ring position stays the count modulo the ring size).
    float getVisualRingValue(int index) const noexcept
    {
        return visualRing[(size_t) (index & (visualRingSize - 1))].load(std::memory_order_relaxed);
    }
    int getVisualRingCounter() const noexcept { return visualRingCounter.load(std::memory_order_relaxed); }

private:
    QuantProperties& activeProperties() noexcept;
    const QuantProperties& activeProperties() const noexcept;
    QuantProperties& defaultProperties() noexcept;
    const QuantProperties& defaultProperties() const noexcept;
    void fitValueIntoCurrentRange();
    void callListeners();
    void handleAsyncUpdate() override;

    std::atomic<int> gestureCounter { 0 };
    std::atomic<bool> gesturingNow { false };
    std::atomic<int> changeStamp { 0 };
    juce::Array<float> automationCurve;
    juce::Path icon, onIcon;
    std::array<juce::FillType, 4> fills;
    juce::Colour colour { 0x00ffffff };
    juce::String units;
    BeatQuantizations::Beat beat = BeatQuantizations::none;
    MusicalScales::Scale scale = MusicalScales::none;
    bool wholeStep = false;
    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<float> positionPlainValue { 0.0f };
    std::atomic<float> value { 0.0f };
    std::atomic<bool> valueGiven { false };

    struct Ramp
    {
        float start = 0.0f, target = 0.0f, increment = 0.0f;
        int remaining = 0, length = 0;
        double sampleRate = 0.0;
    } ramp;

    std::array<float, maxModulationBlock> modBuffer {};
    std::atomic<float> visualModulation { 0.0f };
    juce::HeapBlock<float> audioModBuffer;
    int audioModCapacity = 0;
    bool rescaled = false;
    std::atomic<float> audioModMax { 0.0f }, audioModMin { 0.0f };
    // Written by the audio thread, read by the views' paint.
    std::array<std::atomic<float>, visualRingSize> visualRing {};
    std::atomic<int> visualRingCounter { 0 };

    QuantProperties pitchProps, noneProps, beatProps;
    QuantizeType quantizeType = QuantizeNone;
    juce::Array<Listener*> listeners;
    juce::CriticalSection listenersLock;
    std::atomic<juce::uint32> lastChangeTime { 0 };
    // Sorted by time. Consuming points on the audio thread must free nothing and adding them must
    // allocate nothing. juce::Array reserves half as much again as asked and shrinks after removals down to its minimum
    // size: a minimum above that reserve keeps the audio thread's removals from reallocating.
    juce::Array<RealTimeCurve, juce::CriticalSection, maxRealTimePoints * 2> realTimePoints;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ParameterValueObject)
    JUCE_DECLARE_NON_COPYABLE(ParameterValueObject)
};
