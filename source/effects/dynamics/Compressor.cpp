#include "effects/dynamics/Compressor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

#include <cmath>

namespace
{
// The detector equaliser's band parameters live in its own array, which the framework saves only for a
// top-level object: an embedded one keeps them in this child of the compressor's node.
const juce::Identifier detectorEqParamsId { "detectorEQParams" };

void toggle(MidiParam& p)
{
    p.setButtonMode(MidiParam::toggle);
    p.getParam()->setWholeStep();
}

// The "Sidechain" button's icons: an arrow down, and with the sidechain on a second one joining it.
juce::Path sidechainIcon(bool on)
{
    juce::Path outline;
    outline.startNewSubPath(0.0f, 0.0f);
    outline.startNewSubPath(20.0f, 20.0f);
    outline.addArrow({ 10.0f, 0.0f, 10.0f, 20.0f }, 1.0f, 5.0f, 4.0f);
    if (on)
    {
        juce::Path line;
        line.startNewSubPath(22.0f, 0.0f);
        line.lineTo(22.0f, 6.0f);
        juce::Path thin;
        juce::PathStrokeType(1.0f).createStrokedPath(thin, line);
        outline.addPath(thin);
        outline.addArrow({ 22.0f, 6.0f, 14.0f, 10.0f }, 1.0f, 5.0f, 4.0f);
    }
    juce::Path stroked;
    juce::PathStrokeType(2.0f).createStrokedPath(stroked, outline);
    return stroked;
}
} // namespace

CompressorProcessor::CompressorProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true)
                         .withInput("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    lookaheadBuffer.setSize(2, 441);
    lookaheadBuffer.clear();

    ModulationAliases::addAlias(*this, getEnabledParam());
    ModulationAliases::addAlias(*this, getMixParam());
    getMixParam().updateValue(1.0f, true, 0.0);

    const auto add = [this](const char* name, float low, float high, const char* units) -> MidiParam& {
        auto& p = *addParam(new MidiParam(name, juce::NormalisableRange<float>(low, high)));
        p.setMaxRange(low, high);
        p.setRange(low, high);
        p.setUnits(units);
        return p;
    };
    // A new value object sits at the bottom of its range: every start value is set, not only defaulted.
    const auto start = [](MidiParam& p, float value, float defaultValue) {
        p.setDefaultValue(defaultValue, false);
        p.setParamValue(value);
    };

    auto& preGain = add("PreGain", 0.0f, 20.0f, "dB");
    preGain.setName("Pre");
    start(preGain, 0.0f, 0.0f);
    start(add("Threshold", -60.0f, 0.0f, "dB"), -15.0f, -12.0f);
    start(add("Ratio", 0.1f, 1.0f, ""), 0.5f, 0.1f);

    auto& attack = add("Attack", 0.01f, 400.0f, "ms");
    attack.setSkewFactor(0.1);
    start(attack, 1.0f, 5.0f);
    auto& release = add("Release", 0.1f, 5000.0f, "ms");
    release.setSkewFactorFromMidPoint(500.0);
    start(release, 50.0f, 100.0f);

    start(add("Knee", 0.0f, 1.0f, ""), 0.5f, 0.5f);
    start(add("Lookahead", 0.0f, 10.0f, "ms"), 0.0f, 0.0f);

    auto& postGain = add("PostGain", -80.0f, 24.0f, "dB");
    postGain.setName("Post");
    postGain.setSkewFactorFromMidPoint(0.0);
    start(postGain, 0.0f, 0.0f);

    auto& autoMakeup = add("AutoMakeup", 0.0f, 1.0f, "");
    autoMakeup.setName("Auto");
    toggle(autoMakeup);
    autoMakeup.getParam()->setColor(juce::Colours::purple, false);
    start(autoMakeup, 0.0f, 0.0f);

    auto& sidechain = add("Sidechain", 0.0f, 1.0f, "");
    toggle(sidechain);
    sidechain.getParam()->setIconPath(sidechainIcon(false));
    sidechain.getParam()->setOnIconPath(sidechainIcon(true));
    sidechain.setOffColourFlag(true);
    start(sidechain, 0.0f, 0.0f);

    auto& midSideMode = add("Mid Side Mode", 0.0f, 4.0f, "");
    midSideMode.getParam()->setWholeStep();
    start(midSideMode, 0.0f, 0.0f);
    start(add("Stereo Link", 0.0f, 100.0f, "%"), 0.0f, 0.0f);

    auto& autoRelease = add("AutoRelease", 0.0f, 1.0f, "");
    autoRelease.setName("Auto");
    toggle(autoRelease);
    autoRelease.getParam()->setColor(juce::Colours::purple, false);
    start(autoRelease, 0.0f, 0.0f);

    // A new instance detects by RMS although a reset turns peak detection on.
    auto& usePeak = add("Use Peak", 0.0f, 1.0f, "");
    usePeak.setName("Peak");
    toggle(usePeak);
    usePeak.getParam()->setColor(juce::Colours::whitesmoke, false);
    start(usePeak, 0.0f, 1.0f);

    // Kept for the indices that follow and for stored states; nothing reads them.
    auto& softClip = add("Soft Clip", 0.0f, 100.0f, "%");
    softClip.getParam()->setColor(juce::Colours::yellow, false);
    for (auto* p : { &softClip, &add("Saturation", 0.0f, 100.0f, "%"), &add("TanH Saturation", 0.0f, 100.0f, "%") })
    {
        start(*p, 0.0f, 0.0f);
        p->setEnabled(false);
    }

    auto& enableEq = *addParam(new MidiParam("Enable EQ", sidechainEQ.getEnabledParam()));
    enableEq.setName("Enable EQ");
    // The equaliser's own switch keeps its value with the settings, as every object's "Enabled" does; the
    // compressor's states and presets must keep whether its detector is filtered.
    enableEq.setSettingsMode(MidiParam::sceneOnly);
    sidechainEQ.setLoadDefaultPreset(false);

    for (auto* queue : { &historyInputQueue, &historyOutputQueue, &detectorInputQueue, &detectorOutputQueue,
                         &historyGainQueue, &curveInputQueue, &curveOutputQueue })
        *queue = new LockFreeQueue();

    getMidiParam(thresholdIndex)->setParamValue(-15.0f);
    initParams();
}

CompressorProcessor::~CompressorProcessor() { stopLoadThreads(); }

void CompressorProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    sidechainEQ.setPlayHead(newPlayHead);
}

float CompressorProcessor::paramValue(int index) const noexcept
{
    const float v = getMidiParam(index)->getParamValue();
    return std::isfinite(v) ? v : 0.0f;
}

int CompressorProcessor::lookaheadSamples(double sampleRate) const noexcept
{
    // One formula for the latency reported and the delay applied, so that the two never differ by a sample.
    const double samples = sampleRate * (double) paramValue(lookaheadIndex) / 1000.0;
    return samples > 0.0 && std::isfinite(samples) ? (int) samples : 0;
}

float CompressorProcessor::getHistoryRate() const noexcept
{
    // The zoom offers 20 to 2000 values a second; anything else (or a damaged value) is held to that span.
    const float rate = historyRate.load(std::memory_order_relaxed);
    return std::isfinite(rate) ? juce::jlimit(20.0f, 2000.0f, rate) : 100.0f;
}

int CompressorProcessor::getHistoryPeriod() const noexcept
{
    return juce::jmax(1, (int) (getSampleRate() / (double) getHistoryRate()));
}

void CompressorProcessor::parameterValueChanged(int, float)
{
    const double rate = getSampleRate();
    if (rate <= 0.0)
        return;
    setLatencySamples(lookaheadSamples(rate));
    sendChangeMessage();
}

//==== Scene (load/save thread) =======================================================================
void CompressorProcessor::saveScene(juce::ValueTree tree)
{
    tree.setProperty("compressorMode", (int) compressorMode.load(std::memory_order_relaxed), nullptr);
    tree.setProperty("midCompBy", midCompBy.load(std::memory_order_relaxed), nullptr);
    tree.setProperty("sideCompBy", sideCompBy.load(std::memory_order_relaxed), nullptr);
    tree.setProperty("useMidSideMode", useMidSideMode.load(std::memory_order_relaxed), nullptr);
    sidechainEQ.saveScene(tree);

    auto eqParams = tree.getOrCreateChildWithName(detectorEqParamsId, nullptr);
    for (int i = BalvaneEQAP::firstBandParam(0); i < sidechainEQ.getNumParams(); ++i)
        sidechainEQ.getMidiParam(i)->saveScene(eqParams);
}

void CompressorProcessor::loadScene(juce::ValueTree tree)
{
    // A stored mode outside 0..3 is kept as it is; the gain computer then leaves the signal alone.
    compressorMode.store((CompressorMode) (int) tree.getProperty("compressorMode", 0), std::memory_order_relaxed);
    midCompBy.store((int) tree.getProperty("midCompBy", 0), std::memory_order_relaxed);
    sideCompBy.store((int) tree.getProperty("sideCompBy", 0), std::memory_order_relaxed);
    useMidSideMode.store((bool) tree.getProperty("useMidSideMode", false), std::memory_order_relaxed);

    // The band descriptions first (topology and type give each parameter its range), then the values.
    sidechainEQ.loadScene(tree);
    const auto eqParams = tree.getChildWithName(detectorEqParamsId);
    if (! eqParams.isValid())
        return;
    for (int i = BalvaneEQAP::firstBandParam(0); i < sidechainEQ.getNumParams(); ++i)
        sidechainEQ.getMidiParam(i)->loadScene(eqParams);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* CompressorProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* CompressorProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
