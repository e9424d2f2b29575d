/*
 * Builds the glitch effect's parameters, saves and loads its scenes, answers position and tail
 * queries, and supplies the recording ring to the audio thread. The constructor adds the
 * parameters in enum order, because later code finds them by index, and starts the timer last. A
 * block that wants a ring of another length leaves the number in requestedRingLength;
 * serviceRingRequest, run by the timer, builds that ring through publishRing and reclaims retired
 * ones. The read-outs combine separate atomics, so a call during a block may mix old and new
 * values.
 */
#include "effects/glitch/GlitchProcessor.h"

#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"

#include <cmath>

namespace
{
juce::NormalisableRange<float> linear(float low, float high) { return { low, high }; }

// A quarter of one sixteenth step: in a measure of 88200 samples the shortest pass is 1378
// samples.
constexpr float shortestLength = 1.0f / 64.0f;

// The two starting figures use different scales: `initial` is in the parameter's own units,
// `normalisedDefault` is a place between 0 and 1. "Repeats" starts at 8 passes with its default at
// 0.5 of the range.
MidiParam& addOwn(ObjectWithParamArray& owner, const char* name, float low, float high, const char* units,
                  float initial, float normalisedDefault)
{
    auto& p = *owner.addParam(new MidiParam(name, linear(low, high)));
    p.setMaxRange(low, high);
    p.setRange(low, high);
    p.setUnits(units);
    p.setParamValue(initial);
    p.setDefaultValue(normalisedDefault, true);
    return p;
}

// The new parameter is built on `target` and gets no range or value here, so `target` has to
// outlive it; the targets used below are members of the processor or parts of them.
MidiParam& addNamedAlias(ObjectWithParamArray& owner, const juce::String& name, MidiParam& target)
{
    return *owner.addParam(new MidiParam(name, target));
}
} // namespace

//==== Construction (message thread) ==================================================================
GlitchProcessor::GlitchProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    getEnabledParam().setParamValue(1.0f);
    getMixParam().updateValue(1.0f, true, 0.0);

    filter.setLoadDefaultPreset(false);
    filter.getEnabledParam().setParamValue(1.0f);
    filter.setFilterType(filterBandPass);

    // From here to the ADSR loop the order of the calls must match ParamIndex. A parameter added
    // or moved here without the same change in the enum would make every later index reach the
    // wrong knob.
    addNamedAlias(*this, "intPlugEnabled", getEnabledParam()).setName("Enabled");
    addNamedAlias(*this, "Dry", dryNode.volume);
    addNamedAlias(*this, "Wet", wetNode.volume);
    addOwn(*this, "Length", shortestLength, 1.0f, "meas", 0.5f, 0.5f);
    addOwn(*this, "Repeats", 1.0f, 16.0f, "", 8.0f, 0.5f);
    addOwn(*this, "Decay", 0.0f, 3.0f, "dB", 0.2f, 0.5f);
    addNamedAlias(*this, "Pan", wetNode.pan).getParam()->resetToMaxRange();
    addOwn(*this, "Reverse Chance", 0.0f, 100.0f, "%", 0.0f, 0.5f);
    addOwn(*this, "Pitch Chance", 0.0f, 100.0f, "%", 0.0f, 0.5f);
    addOwn(*this, "Pitch Shift", -12.0f, 12.0f, "semis", 0.0f, 0.5f);
    addOwn(*this, "Pitch Ramp", 0.0f, 100.0f, "%", 50.0f, 0.0f);
    reimposeDefinitions();
    // Set after reimposeDefinitions, which has just replaced the ranges and quantisation of these
    // two parameters.
    getMidiParam(lengthIndex)->setParamValue(0.5f);
    getMidiParam(pitchShiftIndex)->setParamValue(0.0f);

    // All the filter's parameters are added in its own order, so firstFilterIndex + k is the
    // filter's k. The enum goes on to the ADSR entries right after the fourth LFO knob, so those
    // four must stay the filter's last parameters.
    for (int k = 0; k < SwerlinProcessor::numParams; ++k)
    {
        auto& target = *filter.getMidiParam(k);
        // The filter's switch is known to hosts by its learn name; under the glitch it is the filter's
        // "Enabled".
        const auto targetName = k == SwerlinProcessor::enabledIndex ? juce::String("Enabled") : target.getName(100);
        // Ten characters of the filter's name are kept, which limits the whole name to 17.
        const auto name = "Filter " + targetName.substring(0, 10);
        addNamedAlias(*this, name, target).setName(name);
    }
    getMidiParam(filterLfoFreqIndex)->setName("Filter LFO F");

    // The four LFO knobs drive a locked LFO of the glitch's own on the filter's cutoff, not the filter's own
    // source, which an embedded filter never runs.
    if (auto lfo = getLfo())
    {
        lfo->isLocked = true;
        // With a modulator of another type the four knobs are left as plain aliases of the
        // filter's parameters.
        if (auto* wave = dynamic_cast<WaveGenMod*>(lfo.get()))
        {
            // The order has to be that of the enum from filterLfoFreqIndex on, since k indexes
            // both.
            MidiParam* lfoParams[] = { &wave->getFreqParam(), &wave->getAmpParam(), &wave->getSkewParam(),
                                       &wave->getPhaseParam() };
            for (int k = 0; k < 4; ++k)
            {
                auto& p = *getMidiParam(filterLfoFreqIndex + k);
                p.linkToParam(lfoParams[k], false, true);
                p.setEnabled(true);
            }
        }
    }

    const std::pair<MidiParam*, const char*> envelopeParams[] = { { &envelope.getAttackParam(), "Attack" },
                                                                  { &envelope.getDecayParam(), "Decay" },
                                                                  { &envelope.getSustainParam(), "Sustain" },
                                                                  { &envelope.getReleaseParam(), "Release" } };
    // Normalised values in the order of envelopeParams: attack 0, decay 0.5, sustain and release
    // 1.
    const float envelopeDefaults[] = { 0.0f, 0.5f, 1.0f, 1.0f };
    for (int k = 0; k < 4; ++k)
    {
        auto& alias = addNamedAlias(*this, juce::String("ADSR ") + envelopeParams[k].second, *envelopeParams[k].first);
        alias.setName(envelopeParams[k].second);
        alias.setDefaultValue(envelopeDefaults[k], true);
    }

    initParams();
    // The timer looks twenty times a second, so after a tempo change the repeats stay silent for
    // roughly 50 ms or more, until the new ring is published and a block picks it up.
    ringTimer.startTimer(50);
}

GlitchProcessor::~GlitchProcessor()
{
    // The callback uses the rings and their lock, and a scene load uses the filter and the
    // sequencer, so both are stopped while those members still exist.
    ringTimer.stopTimer();
    stopLoadThreads();
}

AutoMod::Ptr GlitchProcessor::getLfo() { return getOrCreateModFor(AutoMod::LFO, getMidiParam(filterFreqIndex)); }

// The definitions that older scenes may have changed, imposed again after every load.
void GlitchProcessor::reimposeDefinitions()
{
    auto& repeats = *getMidiParam(repeatsIndex);
    repeats.setMaxRange(1.0f, 16.0f);
    repeats.setRange(1.0f, 16.0f);
    repeats.getParam()->setWholeStep();

    auto& pitch = *getMidiParam(pitchShiftIndex);
    pitch.setQProps(QuantizePitch, linear(-12.0f, 12.0f), 0, false);
    pitch.setPitchQuant(MusicalScales::semis);
    pitch.setMaxRange(-12.0f, 12.0f);
    pitch.setRange(-12.0f, 12.0f);
    pitch.setUnits("semis");

    auto& length = *getMidiParam(lengthIndex);
    juce::NormalisableRange<float> beats(shortestLength, 1.0f);
    // The knob's middle stands for 0.2 of a measure instead of about 0.51, which gives short
    // slices more of its travel.
    beats.setSkewForCentre(0.2f);
    length.setQProps(QuantizeBeat, beats, 0, true);
    length.setBeatQuant(BeatQuantizations::straight);
    length.setMaxRange(shortestLength, 1.0f);
    length.setRange(shortestLength, 1.0f);
    length.setSkewFactorFromMidPoint(0.2);
    length.setUnits("meas");
    length.setDefaultValue(0.5f, true);
}

void GlitchProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    // The embedded filter and its analyser are not reached by the host directly, so the play head
    // is passed on by hand.
    filter.setPlayHead(newPlayHead);
    filter.analyser.setPlayHead(newPlayHead);
}

bool GlitchProcessor::isLoading() { return InternalPlugin::isLoading() || filter.isLoading(); }

//==== Scenes (load/save thread) ======================================================================
void GlitchProcessor::saveScene(juce::ValueTree tree)
{
    filter.saveToTree(tree);
    sequencer.saveScene(tree);
}

void GlitchProcessor::loadScene(juce::ValueTree tree)
{
    filter.loadFromTree(tree);
    sequencer.loadScene(tree);
    // Must come last: the loads before it may bring in other settings.
    reimposeDefinitions();
}

//==== Read-outs (any thread) =========================================================================
double GlitchProcessor::getTailLengthSeconds() const
{
    const double rate = getInternalSampleRate();
    const int ring = ringLength.load();
    if (rate <= 0.0 || ring <= 0)
        return 0.0;
    // The slice may wrap past the ring's end, and C++ keeps the sign in %, hence the second
    // addition. With a ring of 176400, start 170000 and end 5000, the steps give -165000, 11400,
    // 11400; eight repeats at 44100 Hz last about 2.07 seconds.
    const int span = ((getRepeatEnd() - getRepeatStart()) % ring + ring) % ring;
    return (double) getMidiParam(repeatsIndex)->getParamValue() * span / rate;
}

float GlitchProcessor::getPlayPosPercent() const
{
    const auto position = const_cast<GlitchProcessor*>(this)->getSharedPlayHead().getPosition();
    const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
    if (! bpm.hasValue() || *bpm <= 0.0 || getInternalSampleRate() <= 0.0)
        return 0.0f;
    const double m = (double) measure.load();
    if (m <= 0.0)
        return 0.0f;
    // The read position runs over two measures and is folded into one: 100000 in a measure of
    // 88200 becomes 11800 / 88200, about 0.13.
    return (float) (std::fmod(readPosition.load(), m) / m);
}

//==== The ring (preparing thread and message thread) =================================================
int GlitchProcessor::measureLength(double rate) const
{
    auto& self = *const_cast<GlitchProcessor*>(this);
    const int m = MySharedData::measureLengthSamples(rate, self.getSharedPlayHead().getPosition());
    // At 44100 Hz the limit is 2822400 samples. The ceiling of 1 << 24 keeps the length exact in
    // the float `measure` and its double well inside an int; the floor of 1 keeps later divisions
    // and modulos away from zero.
    const double longest = juce::jlimit(1.0, (double) (1 << 24), rate * longestMeasureSeconds);
    return juce::jlimit(1, (int) longest, m);
}

void GlitchProcessor::publishRing(int length)
{
    // The comparison and the hand-over share one lock, so preparation and the timer cannot both
    // build a ring for the same request.
    const juce::ScopedLock sl(ringWriterLock);
    if (const auto* current = rings.getPublished(); current != nullptr && current->buffer.getNumSamples() == length)
        return;
    rings.publish(std::make_unique<Ring>(length));
}

const juce::AudioBuffer<float>* GlitchProcessor::acquireRingForView() noexcept
{
    auto* ring = rings.acquire(1);
    return ring != nullptr ? &ring->buffer : nullptr;
}

void GlitchProcessor::serviceRingRequest()
{
    // Zero means that no length has been asked for yet. The request is not cleared afterwards;
    // publishRing returns early while the length is unchanged.
    const int length = requestedRingLength.load();
    if (length > 0)
        publishRing(length);
    const juce::ScopedLock sl(ringWriterLock);
    if (rings.getNumRetired() > 0)
        rings.reclaim();
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* GlitchProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* GlitchProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
