#include "effects/dynamics/Swerlin.h"

#include "effects/FilterSlotDescription.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/ValueRanges.h"
#include "modulation/sources/WaveGenMod.h"

#include <cmath>
#include <optional>

namespace
{
juce::NormalisableRange<float> linear(float low, float high) { return { low, high }; }

bool isNamedFilterType(int type) noexcept { return type >= LP && type <= LsPeakHs && type != 8; }

// A stored number: a number, or the text of one (presets are XML, where every property is text). Empty
// for anything else and for values that are not finite.
std::optional<double> storedNumber(const juce::var& v)
{
    double d = 0.0;
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        d = (double) v;
    else if (const auto text = v.toString().trim();
             v.isString() && text.isNotEmpty() && text.containsOnly("0123456789.-+eE"))
        d = text.getDoubleValue();
    else
        return {};
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A stored number as an int, or fallback when it is none or lies outside any int a caller could mean.
int storedInt(const juce::var& v, int fallback)
{
    const auto d = storedNumber(v);
    return d.has_value() && std::abs(*d) < 1.0e9 ? (int) *d : fallback;
}
} // namespace

//==== Construction (message thread) ==================================================================
SwerlinProcessor::SwerlinProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true)
                         .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)),
      masterScope(std::in_place, this)
{
    // An embedded analyser gets its settings from this effect, never from a preset of its own.
    analyser.setLoadDefaultPreset(false);
    filter.responseCurveDb.reserve((size_t) maxCurvePoints);
    uniqueId = typeNumber;

    getEnabledParam().setParamValue(1.0f);
    const auto enabledId = getEnabledParam().getIdentifier().toString();
    addAliasNamed(enabledId.isNotEmpty() ? enabledId : juce::String("invalid"), getEnabledParam());
    const auto mixId = getMixParam().getIdentifier().toString();
    addAliasNamed(mixId.isNotEmpty() ? mixId : juce::String("invalid"), getMixParam()).setDefaultValue(1.0f, true);

    auto& freq = *addParam(new MidiParam("Freq", AudioSpectrumMel));
    freq.setMaxRange(20.0f, 20000.0f);
    freq.setRange(20.0f, 20000.0f);
    freq.setUnits("Hz");
    freq.setParamValue(8000.1f);
    freq.setDefaultValue(0.5f, true);

    // The framework turns the empty slot 0 into an LFO on Freq; installLfo replaces that source below.
    getOrCreateModFor(AutoMod::LFO, &freq);

    auto& res = *addParam(new MidiParam("Res", linear(0.01f, 10.0f)));
    res.setMaxRange(0.01f, 10.0f);
    res.setRange(0.01f, 10.0f);
    res.setSkewFactorFromMidPoint(2.0);
    res.setParamValue(1.0f);
    res.setDefaultValue(0.707f, false);

    auto& drive = *addParam(new MidiParam("Drive", linear(0.1f, 10.0f)));
    drive.setMaxRange(0.1f, 10.0f);
    drive.setRange(0.1f, 10.0f);
    drive.setSkewFactorFromMidPoint(2.0);
    drive.setDefaultValue(1.0f, false);
    drive.setParamValue(1.0f);

    auto& slope = *addParam(new MidiParam("Slope", linear(12.0f, 96.0f)));
    slope.setMaxRange(12.0f, 96.0f);
    slope.setRange(12.0f, 96.0f);
    slope.setUnits("dB");
    slope.setParamValue(24.0f);
    slope.setDefaultValue(24.0f, false);

    auto& mode = *addParam(new MidiParam("Mode", linear(0.0f, 18.0f)));
    mode.setMaxRange(0.0f, 18.0f);
    mode.setRange(0.0f, 18.0f);
    mode.setDefaultValue(0.0f, true);
    mode.setParamValue(0.0f);

    filter.setCutoff(freq.getParamValue());
    filter.setResonance(res.getParamValue());

    installLfo();
    setLFOEnabled(true);
    addMod(AutoMod::NONE);

    setFilterType(LP);
    setTopology(defaultTopology);
    filter.setDrive(1.0f);

    for (int i = freqIndex; i <= slopeIndex; ++i)
        if (auto* pvo = getMidiParam(i)->getParam())
            pvo->audioRateFlag = true;

    initParams();

    juce::MessageManager::callAsync([weak = juce::WeakReference<InternalPlugin>(this)] {
        if (auto* self = dynamic_cast<SwerlinProcessor*>(weak.get()))
            for (int i = 0; i < self->getNumParams(); ++i)
                self->getMidiParam(i)->addChangeListener(self);
    });

    audioThreadChanges.startTimer(ChangePoll::intervalMs);
    masterScope.reset();
}

SwerlinProcessor::~SwerlinProcessor()
{
    stopLoadThreads();
    audioThreadChanges.stopTimer();
    cancelPendingUpdate();
    for (int i = 0; i < getNumParams(); ++i)
        getMidiParam(i)->removeChangeListener(this);
}

MidiParam& SwerlinProcessor::addAliasNamed(const juce::String& creationName, MidiParam& target)
{
    // Built on the target's value object and named before it is linked, so that the name the host sees is
    // the creation name, not the target's display name.
    auto* alias = new MidiParam(creationName, ParameterValueObject::Ptr(target.getParam()));
    alias->setName(creationName);
    alias->linkToParam(&target, false, true);
    return *addParam(alias);
}

void SwerlinProcessor::installLfo()
{
    // The source the framework made for Freq leaves slot 0 with its link; the LFO that takes its place is
    // locked, so no later request replaces it or reuses it for another parameter, and starts unlinked.
    setMod(0, AutoMod::NONE);
    setMod(0, AutoMod::LFO);
    auto lfo = getMod(0);
    auto* wave = dynamic_cast<WaveGenMod*>(lfo.get());
    if (wave == nullptr)
        return;
    wave->isLocked = true;

    struct Alias
    {
        const char* creationName;
        const char* shownAs;
        MidiParam& target;
    };
    const Alias aliases[] = { { "LFO Freq", "LFO Freq", wave->getFreqParam() },
                              { "LFO Amp", "LFO %", wave->getAmpParam() },
                              { "LFO Warp", "LFO Skew", wave->getSkewParam() },
                              { "LFO Phase", "LFO Phase", wave->getPhaseParam() } };
    for (const auto& a : aliases)
        addAliasNamed(a.creationName, a.target).setName(a.shownAs);
    getMidiParam(lfoWarpIndex)->setDefaultValue(0.5f, true);
    getMidiParam(lfoPhaseIndex)->setDefaultValue(0.5f, true);
}

void SwerlinProcessor::setLFOEnabled(bool on)
{
    if (getNumModSources() < 1)
        return;
    AutoMod::Ptr lfo;
    {
        const juce::ScopedLock sl(getModSourceLock());
        lfo = getMod(0);
    }
    if (lfo != nullptr && lfo->enabled != on)
    {
        lfo->enabled = on;
        lfo->sendChangeMessage();
    }
}

AutoMod* SwerlinProcessor::getLFOAutomator() const
{
    const juce::ScopedLock sl(getModSourceLock());
    return getNumModSources() > 0 ? getModSource(0) : nullptr;
}

//==== Character and response type (message thread, scenes on the load/save thread) ===================
int SwerlinProcessor::sanitiseTopology(const juce::var& stored)
{
    // 0 is what older scenes wrote for "not chosen".
    const int t = storedInt(stored, defaultTopology);
    return t <= 0 || t >= numFilterTopologyTypes ? defaultTopology : t;
}

int SwerlinProcessor::sanitiseFilterType(const juce::var& stored)
{
    const int t = storedInt(stored, LP);
    return isNamedFilterType(t) ? t : LP;
}

void SwerlinProcessor::startTopologySwap(int topology)
{
    filter.setTopology(topology);
    describeSlots(topology, filter.getFilterType(), ! isLoadingOrSaving());
    pushSlotValues();
    handOverTopology(topology);
    sendChangeMessage();
}

void SwerlinProcessor::handOverTopology(int topology)
{
    // The new instances are built at the rate of the last preparation: a preparation on another thread (a
    // host preparing while a state loads) waits, so that no instance is built for the rate it replaces.
    const juce::ScopedLock sl(getCallbackLock());
    filter.prepareSwap(topology);
    filter.swapPending.store(true, std::memory_order_release);
    filter.responseDirty.store(true);
}

void SwerlinProcessor::setTopology(int topology)
{
    if (topology < 0 || topology >= numFilterTopologyTypes)
        return;
    // A swap the audio thread has not taken yet is what the newest request is compared with: a second
    // request replaces the pending one in the filter.
    const bool pending = filter.swapPending.load(std::memory_order_acquire);
    if (topology == (pending ? filter.pendingType.load() : filter.getCurrentType()))
        return;
    startTopologySwap(topology);
}

void SwerlinProcessor::setFilterType(int filterType)
{
    if (! isNamedFilterType(filterType) || filterType == filter.getFilterType())
        return;
    filter.setFilterType((FilterType) filterType);
    filter.responseDirty.store(true);
    refreshFilterParams();
    sendChangeMessage();
}

void SwerlinProcessor::refreshFilterParams()
{
    describeSlots(filter.getTopologyInForce(), filter.getFilterType(), ! isLoadingOrSaving());
    pushSlotValues();
}

void SwerlinProcessor::refreshFilterParams(int topology)
{
    describeSlots(topology, filter.getFilterType(), ! isLoadingOrSaving());
    pushSlotValues();
}

void SwerlinProcessor::describeSlots(int topology, int filterType, bool mayReset)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto d = CreativeFilter::getParamMetaForType(i, topology, filterType);
        if (d.name.isEmpty())
            continue;
        auto& p = *getMidiParam(firstFilterSlot + i);
        const auto previous = p.getName();
        const float plain = p.getParamValue();
        describeFilterSlot(p, d, d.name);

        // A new range or skew moves the stored normalised position under the value: it is set again in any
        // case, so that the plain value, the host's value and what a scene saves agree.
        if (mayReset && d.name != previous)
            p.setParamValue(d.defaultValue);
        else
            p.setParamValue(juce::jlimit(d.minValue, d.maxValue, plain));
    }
}

void SwerlinProcessor::pushSlotValues()
{
    filter.setCutoff(getMidiParam(freqIndex)->getParamValue());
    filter.setResonance(getMidiParam(resIndex)->getParamValue());
    filter.setDrive(getMidiParam(driveIndex)->getParamValue());
    filter.setOrder(getMidiParam(slopeIndex)->getParamValue());
    filter.jumpRampsToTargets();
}

//==== Parameter changes ==============================================================================
void SwerlinProcessor::parameterValueChanged(int index, float newValue)
{
    if (getSharedData().getDeviceSampleRate() <= 0.0)
        return;
    InternalPlugin::parameterValueChanged(index, newValue);
    // A post from the audio thread (a change made while processing) would take the message queue's lock and
    // grow its storage: there only a flag is raised, which the message thread's poll turns into the update.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
    else
        audioThreadChanges.pending.store(true, std::memory_order_release);
}

void SwerlinProcessor::ChangePoll::timerCallback()
{
    if (pending.exchange(false, std::memory_order_acq_rel))
        owner.triggerAsyncUpdate();
}

void SwerlinProcessor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback(source);
    triggerAsyncUpdate();
}

void SwerlinProcessor::handleAsyncUpdate()
{
    const float c = getMidiParam(freqIndex)->getParamValue();
    const float r = getMidiParam(resIndex)->getParamValue();
    const float d = getMidiParam(driveIndex)->getParamValue();
    const float o = getMidiParam(slopeIndex)->getParamValue();
    filter.setCutoff(c);
    filter.setResonance(r);
    filter.setDrive(d);
    filter.setOrder(o);
    filter.updateDisplayFilters(c, r, d, o);
    filter.responseDirty.store(true);
    sendChangeMessage();
}

//==== Scene (load/save thread) =======================================================================
void SwerlinProcessor::loadScene(juce::ValueTree tree)
{
    // The stored slot values were loaded with their stored ranges just before: a new description keeps
    // them all.
    const int topology = sanitiseTopology(tree.getProperty("topology", defaultTopology));
    if (topology != filter.getTopologyInForce())
    {
        filter.setTopology(topology);
        describeSlots(topology, filter.getFilterType(), false);
        pushSlotValues();
        handOverTopology(topology);
        sendChangeMessage();
    }

    const int type = sanitiseFilterType(tree.getProperty("filterType", (int) LP));
    if (type != filter.getFilterType())
    {
        filter.setFilterType((FilterType) type);
        filter.responseDirty.store(true);
        describeSlots(filter.getTopologyInForce(), type, false);
        pushSlotValues();
        sendChangeMessage();
    }

    if (const auto order = storedNumber(tree.getProperty("order")))
        getMidiParam(slopeIndex)->setParamValue((float) juce::jlimit(-1.0e6, 1.0e6, *order));

    filter.reset();
    sendChangeMessage();
}

void SwerlinProcessor::saveScene(juce::ValueTree tree)
{
    tree.setProperty("topology", filter.getTopologyInForce(), nullptr);
    tree.setProperty("filterType", filter.getFilterType(), nullptr);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* SwerlinProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* SwerlinProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
