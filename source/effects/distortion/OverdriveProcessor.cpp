#include "effects/distortion/OverdriveProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

#include <cmath>

namespace
{
constexpr float lowestDriveDb = -100.0f, highestDriveDb = 24.0f;

MidiParam& addOwn(ObjectWithParamArray& owner, const char* name)
{
    return *owner.addParam(new MidiParam(name, juce::NormalisableRange<float>(0.0f, 1.0f)));
}

void setUp(MidiParam& p, const char* units, float low, float high)
{
    p.setUnits(units);
    p.setMaxRange(low, high);
    p.setRange(low, high);
}

MidiParam& addRenamedAlias(ObjectWithParamArray& owner, MidiParam& target, const char* displayName)
{
    auto& alias = ModulationAliases::addAlias(owner, target);
    alias.setName(displayName);
    return alias;
}
} // namespace

//==== Construction (message thread) ==================================================================
OverdriveProcessor::OverdriveProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(0.0f);
    uniqueId = typeNumber;

    ModulationAliases::addAlias(*this, getEnabledParam());
    ModulationAliases::addAlias(*this, getMixParam()).setDefaultValue(1.0f, true);

    auto& drive = addOwn(*this, "Pre Gain");
    drive.setName("Drive");
    reimposeDriveRange();
    // Left to the range calls, a new drive sits at the bottom of its range, and the effect switched on for the
    // first time would be silent: it starts at its default instead.
    drive.setParamValue(0.0f);

    auto& fattenParam = addOwn(*this, "Fatten");
    setUp(fattenParam, "%", 0.0f, 100.0f);
    fattenParam.setSkewFactorFromMidPoint(25.0);
    fattenParam.setParamValue(0.0f);

    for (const char* name : { "Dist B", "Dist C", "Dist D", "Dist E" })
    {
        auto& dist = addOwn(*this, name);
        setUp(dist, "%", 0.0f, 100.0f);
        dist.setParamValue(0.0f);
    }

    addRenamedAlias(*this, *eq.getMidiParam(MultiBandEQProcessor::lowIndex), "Lo");
    addRenamedAlias(*this, *eq.getMidiParam(MultiBandEQProcessor::midIndex), "Mid");
    addRenamedAlias(*this, *eq.getMidiParam(MultiBandEQProcessor::midHiIndex), "Mid-Hi");
    addRenamedAlias(*this, *eq.getMidiParam(MultiBandEQProcessor::hiIndex), "Hi");
    addRenamedAlias(*this, *compressor.getMidiParam(CompressorProcessor::thresholdIndex), "Threshold");
    addRenamedAlias(*this, *compressor.getMidiParam(CompressorProcessor::ratioIndex), "Ratio");

    auto& postGain = addOwn(*this, "Gain");
    postGain.setName("Post Gain");
    setUp(postGain, "dB", 0.0f, 24.0f);
    postGain.setParamValue(0.0f);

    compressor.setLoadDefaultPreset(false);
    eq.setLoadDefaultPreset(false);

    // The compressor's settings that no control of this effect reaches.
    compressor.getMidiParam(CompressorProcessor::autoReleaseIndex)->setValue(0.0f);
    compressor.getMidiParam(CompressorProcessor::attackIndex)->setParamValue(15.0f);
    compressor.getMidiParam(CompressorProcessor::releaseIndex)->setParamValue(350.0f);
    compressor.getMidiParam(CompressorProcessor::softClipIndex)->setValue(0.0f);
    compressor.getMidiParam(CompressorProcessor::lookaheadIndex)->setValue(0.0f);
    compressor.getMidiParam(CompressorProcessor::kneeIndex)->setValue(0.5f);

    for (auto* b : { &harmonicBuffer, &workBuffer })
        b->clear();
    for (auto& ramp : weightRamps)
        ramp.assign(512, 0.0f);

    initParams();
}

OverdriveProcessor::~OverdriveProcessor() { stopLoadThreads(); }

void OverdriveProcessor::reimposeDriveRange()
{
    // The default is given as a plain 0 dB: it is kept at 0 dB's linear place (100/124) and reported
    // through the skew, so that a reset gives 0 dB.
    auto& drive = *getMidiParam(driveIndex);
    setUp(drive, "dB", lowestDriveDb, highestDriveDb);
    drive.setSkewFactorFromMidPoint(0.0);
    drive.setDefaultValue(0.0f, false);
}

float OverdriveProcessor::gainFactor(float db) noexcept
{
    return db > lowestDriveDb && std::isfinite(db) ? std::pow(10.0f, db * 0.05f) : 0.0f;
}

void OverdriveProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    compressor.setPlayHead(newPlayHead);
    compressor.sidechainEQ.setPlayHead(newPlayHead);
    eq.setPlayHead(newPlayHead);
}

bool OverdriveProcessor::isLoading() { return InternalPlugin::isLoading() || compressor.isLoading() || eq.isLoading(); }

//==== Scenes (load/save thread) ======================================================================
void OverdriveProcessor::saveScene(juce::ValueTree scene)
{
    compressor.saveToTree(scene);
    eq.saveToTree(scene);
}

void OverdriveProcessor::loadScene(juce::ValueTree scene)
{
    eq.loadFromTree(scene);
    reimposeDriveRange();
    sendChangeMessage();
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* OverdriveProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* OverdriveProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
