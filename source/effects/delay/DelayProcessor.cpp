// The delay's construction, its tap filters' descriptions and its scene.
#include "effects/delay/DelayProcessor.h"

#include "effects/FilterSlotDescription.h"
#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"

#include <cmath>

namespace
{
constexpr float sweepDepth = 0.5f;
constexpr float legacySweepHz = 8000.1f;
constexpr float wetDefault = 0.7f, dryDefault = 1.0f;
// Pause before another try at the metadata lock, short enough that the filter names follow soon
// after a load ends.
constexpr int tapRefreshRetryMs = 20;

juce::NormalisableRange<float> linear(float low, float high) { return { low, high }; }

// The wet and dry levels' ranges as they are now; older scenes stored them as 0 .. 100. Their defaults are host
// positions: the wet one 0.7 of its travel (about -9 dB), the dry one the top, 0 dB.
void describeLevel(MidiParam& p, float normalisedDefault)
{
    p.setMaxRange(-80.0f, 0.0f);
    p.setRange(-80.0f, 0.0f);
    p.setUnits("dB");
    // A skew of 3 turns position p into -80 + 80 * p^(1/3). Position 0.7 gives 0.888 of the range,
    // about -9 dB, and half the travel gives about -16.5 dB, so most of the travel covers the loud
    // end.
    p.setSkewFactor(3.0);
    p.setDefaultValue(normalisedDefault, true);
}

MidiParam& addLevel(ObjectWithParamArray& owner, const juce::String& name, float normalisedDefault)
{
    auto& p = *owner.addParam(new MidiParam(name, linear(-80.0f, 0.0f)));
    describeLevel(p, normalisedDefault);
    // Both levels start at 0 dB, the start a new value has always had here, whatever the wet default: a new
    // delay's repeats come at full level.
    p.setParamValue(0.0f);
    return p;
}

// Adds a parameter counted in measures that can snap to beat divisions. The centre applies only
// when mid lies above low: "Time" passes 0.25 and gets a quarter measure at half travel, while
// "Offset" passes -1 with a low of 0 and stays linear.
MidiParam& addMeasures(ObjectWithParamArray& owner, const juce::String& name, float low, float high, float mid)
{
    auto& p = *owner.addParam(new MidiParam(name, linear(low, high)));
    p.setMaxRange(low, high);
    p.setRange(low, high);
    juce::NormalisableRange<float> beats(low, high);
    if (mid > low)
        beats.setSkewForCentre(mid);
    p.setQProps(QuantizeBeat, beats, 0, true);
    p.setBeatQuant(BeatQuantizations::common);
    p.setUnits("meas");
    return p;
}

// name is the key the parameter is made with, shownAs only its label, so the labels can follow the
// filter's character while the key stays. The alias works on the target itself: setting it sets
// the tap filter.
MidiParam& addFilterAlias(ObjectWithParamArray& owner, const juce::String& name, const juce::String& shownAs,
                          MidiParam& target)
{
    auto& alias = *owner.addParam(new MidiParam(name, target));
    alias.setName(shownAs);
    return alias;
}

// Exact comparison of the floats is enough here, as the applied description is a plain copy of an
// earlier one and no arithmetic comes between.
bool sameMeta(const FilterTopology::ParamMeta& a, const FilterTopology::ParamMeta& b)
{
    return a.name == b.name && a.minValue == b.minValue && a.maxValue == b.maxValue && a.defaultValue == b.defaultValue
           && a.skewMidpoint == b.skewMidpoint && a.units == b.units;
}

// A missing property and a stored NaN or infinity both give the fallback. This matters before a
// clamp, because NaN fails both comparisons in jlimit and would pass through it.
double finiteOr(const juce::var& v, double fallback)
{
    const double d = v.isVoid() ? fallback : (double) v;
    return std::isfinite(d) ? d : fallback;
}
} // namespace

//==== Construction (message thread) ==================================================================
DelayProcessor::DelayProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    // The taps come first, since the parameters added below are aliases into their filters.
    for (int t = 0; t < numTaps; ++t)
        taps.add(new DelayLine());

    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    for (auto* line : taps)
    {
        auto& f = line->filter;
        // A tap filter takes its settings from this effect's scene, never from a preset of its own.
        f.setLoadDefaultPreset(false);
        f.getEnabledParam().setParamValue(1.0f);
        f.setFilterType(BP);
    }

    const auto enabledId = getEnabledParam().getIdentifier().toString();
    // The alias of the enabled switch must be the first parameter, then wet, then dry, to match
    // enabledIndex, wetIndex and dryIndex.
    auto& enabled = *addParam(
        new MidiParam(enabledId.isNotEmpty() ? enabledId : juce::String("invalid"), getEnabledParam()));
    enabled.setParamValue(1.0f);

    addLevel(*this, "Wet", wetDefault);
    addLevel(*this, "Dry", dryDefault);

    // All nine parameters of one tap are added before those of the next, as tapParam expects: tap
    // 1 starts at 3 + 9 * 1 = 12 and its sweep is 12 + 5 = 17.
    for (int t = 0; t < numTaps; ++t)
        addTapParams(t);

    // The LFOs need the sweep parameters to exist, hence a second loop.
    for (int t = 0; t < numTaps; ++t)
    {
        auto* sweep = getMidiParam(tapParam(t, sweepOffset));
        if (auto source = getOrCreateModFor(AutoMod::LFO, sweep))
        {
            source->isLocked = true;
            // One link at the sweep's depth: the source made for the parameter came with one at full depth.
            const int existing = source->findLinkTo(sweep->getParam());
            if (existing >= 0)
                source->setLinkDepth(existing, sweepDepth);
            else
                source->addLink(sweep, sweepDepth);
        }
        getTapFilter(t).addChangeListener(this);
    }

    // The same 4096 bytes that copyMidiForTap takes as its limit, so that filling the buffer on
    // the audio thread does not allocate.
    tapMidi.ensureSize(4096);
    initParams();
}

// Load threads stop first because loadScene works on the tap filters. The listeners go while the
// filters still exist, as the taps are freed after this body.
DelayProcessor::~DelayProcessor()
{
    stopLoadThreads();
    for (auto* line : taps)
        line->filter.removeChangeListener(this);
}

// Adds one tap's parameters in the order of TapParam, which tapParam relies on. Keys and labels
// count taps from 1, while the index counts from 0.
void DelayProcessor::addTapParams(int tap)
{
    const juce::String n(tap + 1);
    auto& f = getTapFilter(tap);

    auto& gain = *addParam(new MidiParam("Gain " + n, linear(-80.0f, 0.0f)));
    gain.setName("Mix " + n);
    gain.setUnits("dB");
    gain.setMaxRange(-80.0f, 0.0f);
    gain.setRange(-80.0f, 0.0f);
    // Half the travel is -12 dB, which leaves the quiet part of the range on the lower half.
    gain.setSkewFactorFromMidPoint(-12.0);
    gain.setDefaultValue(-6.0f, false);
    gain.setParamValue(-10.0f);

    auto& feedback = *addParam(new MidiParam("Feedback " + n, linear(0.0f, 97.0f)));
    feedback.setUnits("%");
    // The block divides this by 100, so the highest feedback is a gain of 0.97: each repeat is
    // weaker than the last and the line cannot build up without end.
    feedback.setMaxRange(0.0f, 97.0f);
    feedback.setRange(0.0f, 97.0f);
    feedback.setDefaultValue(0.0f, false);
    feedback.setParamValue(0.5f);

    // From 1/64 of a measure to a whole one. At 120 bpm in 4/4 a measure lasts 2000 ms, so the
    // first tap starts at 1000 ms and the second at 500 ms.
    auto& time = addMeasures(*this, "Time " + n, 0.015625f, 1.0f, 0.25f);
    time.setDefaultValue(0.25f, false);
    time.setParamValue(tap == 0 ? 0.5f : 0.25f);

    auto& offset = addMeasures(*this, "Offset " + n, 0.0f, 1.0f, -1.0f);
    offset.setDefaultValue(0.0f, false);
    offset.setParamValue(0.0f);

    auto& pan = *addParam(new MidiParam("Pan " + n, linear(-100.0f, 100.0f)));
    pan.setUnits("%");
    pan.setMaxRange(-100.0f, 100.0f);
    pan.setRange(-100.0f, 100.0f);
    // The default is a position and the value below is in percent; both mean the centre, which the
    // block's pan law puts at -3 dB on each side.
    pan.setDefaultValue(0.5f, true);
    pan.setParamValue(0.0f);

    auto& sweep = addFilterAlias(*this, "Sweep " + n, "Freq " + n, *f.getMidiParam(SwerlinProcessor::freqIndex));
    sweep.setUnits("Hz");
    sweep.setParamValue(tap == 0 ? 3000.0f : 18000.0f);

    auto& res = addFilterAlias(*this, "Res " + n, "Res " + n, *f.getMidiParam(SwerlinProcessor::resIndex));
    if (tap == 0)
        res.setParamValue(0.5f);
    else
        res.updateValue(0.2f, true, 0.0);

    addFilterAlias(*this, "Filter Gain " + n, "Gain " + n, *f.getMidiParam(SwerlinProcessor::driveIndex))
        .setParamValue(0.5f);
    addFilterAlias(*this, "Filter Shape " + n, "Shape " + n, *f.getMidiParam(SwerlinProcessor::slopeIndex))
        .setParamValue(0.5f);
}

AutoMod::Ptr DelayProcessor::getSweepSource(int tap) const
{
    // Held for the whole scan, so that the list cannot change between the count and the reads. The
    // returned Ptr is made before the lock is released.
    const juce::ScopedLock sl(getModSourceLock());
    const auto* sweep = getMidiParam(tapParam(tap, sweepOffset))->getParam();
    for (int i = 0; i < getNumModSources(); ++i)
        if (auto* s = getModSource(i); s != nullptr && s->getType() == AutoMod::LFO && s->findLinkTo(sweep) >= 0)
            return s;
    return nullptr;
}

void DelayProcessor::setClock(Clock newClock) { clock = std::move(newClock); }

void DelayProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    for (auto* line : taps)
    {
        line->filter.setPlayHead(newPlayHead);
        line->filter.analyser.setPlayHead(newPlayHead);
    }
}

// The tap filters load on their own account, so the delay counts as loading until the last of them
// is done.
bool DelayProcessor::isLoading()
{
    if (InternalPlugin::isLoading())
        return true;
    for (auto* line : taps)
        if (line->filter.isLoading())
            return true;
    return false;
}

//==== Filter descriptions (message thread) ===========================================================
void DelayProcessor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback(source);
    bool fromTapFilter = false;
    for (auto* line : taps)
    {
        fromTapFilter = fromTapFilter || source == &line->filter;
        // Relies on the four filter parameters having consecutive indices from freqIndex to
        // slopeIndex. Messages from anything else skip the refresh but are still passed on below.
        for (int i = SwerlinProcessor::freqIndex; i <= SwerlinProcessor::slopeIndex; ++i)
            fromTapFilter = fromTapFilter || source == line->filter.getMidiParam(i);
    }
    if (fromTapFilter)
        refreshPerTapFilterParamsOutsideALoad();
    sendChangeMessage();
}

void DelayProcessor::refreshPerTapFilterParamsOutsideALoad()
{
    // A load job restores these same parameters on its own thread and holds the metadata lock from start
    // to end. The message thread never waits for it: it tries again once the job has let go.
    const juce::ScopedTryLock noLoadRuns(getMetadataLock());
    if (! noLoadRuns.isLocked())
    {
        // The weak reference is to the base class, hence the cast. If the delay is deleted during
        // the wait, the pointer is null and the retries end.
        juce::Timer::callAfterDelay(tapRefreshRetryMs, [weak = juce::WeakReference<InternalPlugin>(this)] {
            if (auto* self = dynamic_cast<DelayProcessor*>(weak.get()))
                self->refreshPerTapFilterParamsOutsideALoad();
        });
        return;
    }
    refreshPerTapFilterParams();
}

void DelayProcessor::refreshPerTapFilterParams()
{
    for (int t = 0; t < numTaps; ++t)
    {
        const juce::String n(t + 1);
        for (int k = 0; k < 4; ++k)
        {
            // Slot k of the filter belongs to the parameter at sweepOffset + k: 0 sweep, 1
            // resonance, 2 gain, 3 shape. TapParam has to keep these four together and in this
            // order.
            const auto d = getTapFilter(t).filter.getParamMeta(k);
            auto& applied = appliedMeta[(size_t) t][(size_t) k];
            if (sameMeta(d, applied))
                continue;
            // Recorded before the parameter is touched, so the change message that the touch
            // causes finds nothing new and the chain ends. A slot without a name is recorded too,
            // but its parameter keeps its last description.
            applied = d;
            auto& p = *getMidiParam(tapParam(t, sweepOffset + k));
            if (d.name.isEmpty())
                continue;
            describeFilterSlot(p, d, d.name + " " + n);
        }
    }
}

//==== Scene (load/save thread) =======================================================================
void DelayProcessor::saveScene(juce::ValueTree scene)
{
    for (int t = 0; t < numTaps; ++t)
    {
        // The child names count from 0, "filter0" and "filter1", unlike the parameters' names, and
        // loadScene looks for the same ones.
        auto child = scene.getOrCreateChildWithName("filter" + juce::String(t), nullptr);
        getTapFilter(t).saveToTree(child);
    }
}

void DelayProcessor::loadScene(juce::ValueTree scene)
{
    // Whether the scene stored the sweeps: the parameters' loading leaves an empty node for each one
    // that it did not find.
    std::array<bool, numTaps> storedSweep {};
    for (int t = 0; t < numTaps; ++t)
    {
        const auto node = scene.getChildWithName(getMidiParam(tapParam(t, sweepOffset))->getNodeId());
        storedSweep[(size_t) t] = node.isValid() && node.hasProperty("value");
    }

    for (int t = 0; t < numTaps; ++t)
    {
        auto& line = getTap(t);
        // The next block ramps up from silence instead of from the level of the scene before.
        line.previousLeftGain = line.previousRightGain = 0.0;
        auto child = scene.getChildWithName("filter" + juce::String(t));
        // A scene without a child for this tap hands the filter the whole scene to read from.
        if (child.isValid())
            line.filter.loadFromTree(child);
        else
            line.filter.loadFromTree(scene);
    }

    auto& wet = *getMidiParam(wetIndex);
    auto& dry = *getMidiParam(dryIndex);

    // A scene with a "Mix" node gives the wet level as a percentage, which becomes a position on
    // the wet range: 70 turns into 0.7. A value that is missing or not finite counts as 100. The
    // result is also written to the scene's "wet" node, so the tree agrees with the parameter.
    if (const auto mix = scene.getChildWithName("Mix"); mix.isValid() && mix.hasProperty("value"))
    {
        const double percent = juce::jlimit(0.0, 100.0, finiteOr(mix.getProperty("value"), 100.0));
        wet.updateValue((float) (percent / 100.0), true, 0.0);
        scene.getOrCreateChildWithName("wet", nullptr).setProperty("value", wet.getParamValue(), nullptr);
    }

    // The present range starts at -80, so a start of 0 marks the older 0 .. 100 range. Only the
    // wet level is tested, and both levels are described anew.
    if (wet.getCurrentRange().start == 0.0f)
    {
        describeLevel(wet, wetDefault);
        describeLevel(dry, dryDefault);
    }

    for (int t = 0; t < numTaps; ++t)
    {
        if (auto* pvo = getMidiParam(tapParam(t, resOffset))->getParam())
            pvo->resetToMaxRange();

        auto& sweep = *getMidiParam(tapParam(t, sweepOffset));
        // Puts back the full 20 .. 20000 Hz range whatever the load left, and does so before the
        // older scenes' value is set below, so that 8000.1 Hz lies within it.
        sweep.setMaxRange(20.0f, 20000.0f);
        sweep.setRange(20.0f, 20000.0f);
        sweep.setUnits("Hz");
        sweep.setDefaultValue(0.5f, true);
        // Scenes from before the sweeps were stored start at the filter's old centre; a stored one stays.
        if (! storedSweep[(size_t) t])
            sweep.setParamValue(legacySweepHz);
    }

    // The block mixes in the dry signal itself, at the "Dry" level, so the plugin's own mix is set
    // to its top and the balance rests on "Wet" and "Dry".
    getMixParam().updateValue(1.0f, true, 0.0);
    for (auto* line : taps)
        line->filter.analyser.getEnabledParam().setParamValue(1.0f);
    sendChangeMessage();
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* DelayProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* DelayProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
