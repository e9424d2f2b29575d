/*
 * Builds a convolution reverb out of a convolution engine, a compressor and an equaliser that it
 * owns as members, and publishes a few of their parameters as its own through aliases. The
 * constructor sets the members' starting values and adds the parameters in the order of
 * ParamIndex. Preparation then gives the members the same rate and block length and sizes the
 * buffers between them. Loading and saving a scene deal with the response file and the equaliser's
 * settings, and loading ends with follow-up work posted to the message thread. The upload sends
 * the file that the engine currently holds.
 */
#include "effects/convolution/TessarineProcessor.h"

#include "framework/plugin/PluginViews.h"

namespace
{
const juce::Identifier convFileId { "convFile" }, assetId { "asset" };

// An alias of a member's parameter under the target's key (which presets store), shown as displayName.
MidiParam& addAlias(ObjectWithParamArray& owner, MidiParam& target, const juce::String& displayName = {})
{
    // A target with no usable key still gets a parameter, under "invalid", so the parameters after
    // it keep their indices.
    const auto key = target.getIdentifier().toString();
    auto& alias = *owner.addParam(
        new MidiParam(key.isNotEmpty() && key != "none" ? key : juce::String("invalid"), target));
    if (displayName.isNotEmpty())
        alias.setName(displayName);
    return alias;
}
} // namespace

//==== Construction (message thread) ==================================================================
TessarineProcessor::TessarineProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    // The members take their settings from the lines below and from this effect's scene, so they
    // must not load default presets of their own.
    equaliser.setLoadDefaultPreset(false);
    compressor.setLoadDefaultPreset(false);
    engine.setLoadDefaultPreset(false);
    compressor.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-16.0f);
    compressor.getMidiParam(CompressorProcessor::ratioIndex)->updateValue(0.75f, true, 0.0);
    compressor.getMidiParam(CompressorProcessor::autoReleaseIndex)->setParamValue(1.0f);
    compressor.getMidiParam(CompressorProcessor::softClipIndex)->setParamValue(1.0f);
    compressor.getMidiParam(CompressorProcessor::postGainIndex)->setParamValue(0.0f);

    // The order of the additions from here on must match ParamIndex, since parameters are looked
    // up by position: loadScene, for one, fetches this one as getMidiParam(mixIndex).
    auto& mix = addAlias(*this, getMixParam());
    mix.setDefaultValue(0.85f, true);
    mix.updateValue(0.85f, true, 0.0);

    addAlias(*this, *compressor.getMidiParam(CompressorProcessor::preGainIndex), "Push");

    auto& preDelay = *addParam(new MidiParam("PreDelay", juce::NormalisableRange<float>(0.0f, 1.0f)));
    // The real range has to be in place before the skew, because the midpoint of 15 lies outside
    // the 0 .. 1 the parameter was made with. Half the travel is then 15 ms. The top, 200 ms, fits
    // the half-second ring: 9600 of 24000 samples at 48 kHz.
    preDelay.setRange(0.0f, 200.0f);
    preDelay.setUnits("ms");
    preDelay.setDefaultValue(0.0f, true);
    preDelay.setSkewFactorFromMidPoint(15.0);
    preDelay.updateValue(0.0f, true, 0.0);

    addAlias(*this, *equaliser.getMidiParam(MultiBandEQProcessor::hiIndex), "Hi");
    addAlias(*this, *equaliser.getMidiParam(MultiBandEQProcessor::midHiIndex), "Mid Hi");
    addAlias(*this, *equaliser.getMidiParam(MultiBandEQProcessor::midIndex), "Mid");
    addAlias(*this, *equaliser.getMidiParam(MultiBandEQProcessor::lowIndex), "Lo");
    auto& out = addAlias(*this, getOutputNode().volume, "Out");
    out.setParamValue(0.0f);

    initParams();
    // Comes after every parameter has been added, so that the preset's values find the parameters
    // they belong to.
    loadPreset(getDefaultPresetName(), false);
}

// A running load works on the engine and the equaliser, which are destroyed after this body, so
// the load threads have to end here first.
TessarineProcessor::~TessarineProcessor() { stopLoadThreads(); }

// The members are run directly by this effect, so it passes the play head on to them, and to the
// equaliser inside the compressor's sidechain as well.
void TessarineProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    engine.setPlayHead(newPlayHead);
    compressor.setPlayHead(newPlayHead);
    compressor.sidechainEQ.setPlayHead(newPlayHead);
    equaliser.setPlayHead(newPlayHead);
}

juce::Result TessarineProcessor::loadImpulseFromFile(const juce::File& file)
{
    if (file == juce::File())
        return juce::Result::fail("no impulse response file given");
    return engine.loadImpulseFromFile(file);
}

//==== Preparation =====================================================================================
void TessarineProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    for (auto* b : { &workBuffer, &preEqBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != block)
            b->setSize(2, block);
    eqShare.reset(sampleRate, eqFadeSeconds);
    // Starts at its target, so the first block after preparation has no fade: 0 for a flat
    // equaliser, 1 for one that shapes the sound.
    eqShare.setCurrentAndTargetValue(isEqualiserFlat() ? 0.0f : 1.0f);
    memberMidi.ensureSize(256);

    engine.prepareToPlay(sampleRate, block);
    compressor.prepareToPlay(sampleRate, block);
    equaliser.prepareToPlay(sampleRate, block);

    // Half a second of samples, 22050 at 44.1 kHz, and at least one so that the ring is never
    // empty.
    const int ringLength = juce::jmax(1, (int) (sampleRate * preDelaySeconds));
    if (preDelayRing.getNumSamples() != ringLength)
        preDelayRing.setSize(2, ringLength);
    // Drops what an earlier run left in the ring, which would otherwise sound again as a stray
    // echo.
    if (! preDelayRing.hasBeenCleared())
        preDelayRing.clear();

    // Both members that can delay the signal: the engine runs with a zero-latency head, and the
    // compressor's lookahead is not exposed here, so this is 0 unless a scene set one.
    setLatencySamples(engine.getLatencySamples() + compressor.getLatencySamples());
}

//==== Scene (load/save thread) ========================================================================
void TessarineProcessor::saveScene(juce::ValueTree scene)
{
    // With no existing file the property is left as it is, and no empty path is written.
    if (const auto file = engine.getCurrentFile(); file.existsAsFile())
        scene.setProperty(convFileId, file.getFullPathName(), nullptr);
    equaliser.saveToTree(scene);
}

void TessarineProcessor::loadScene(juce::ValueTree scene)
{
    // The preset's asset is the response; a state without one falls back to the file it was saved with,
    // and with neither the previous response plays on.
    const auto asset = getAssetFile();
    // The engine is reset before either load, and also when neither file exists.
    engine.reset();
    if (asset.existsAsFile())
        engine.loadImpulseFromFile(asset);
    else if (const auto saved = scene[convFileId].toString();
             juce::File::isAbsolutePath(saved) && juce::File(saved).existsAsFile())
        engine.loadImpulseFromFile(juce::File(saved));

    equaliser.loadFromTree(scene);
    if (auto* mixValue = getMidiParam(mixIndex)->getParam())
        mixValue->setWholeStep();

    // The metadata is handled later on the message thread. The effect may be gone by then, so the
    // call holds a weak reference and does nothing once that is null. Valid metadata is made to
    // have an asset child, and otherwise it is refreshed.
    juce::MessageManager::callAsync([weak = juce::WeakReference<InternalPlugin>(this)] {
        if (auto* self = weak.get())
        {
            if (auto metadata = self->getCurrentMetadata(); metadata.isValid())
                metadata.getOrCreateChildWithName(assetId, nullptr);
            else
                self->refreshPresetMeta(false);
        }
    });
    sendChangeMessage();
}

//==== Upload (preset-scanning thread) =================================================================
void TessarineProcessor::uploadAssets(bool)
{
    const auto file = engine.getCurrentFile();
    if (! file.existsAsFile())
        return;
    // Blocks until the server has answered. An invalid tree, one without properties or one
    // carrying "error_message" counts as a failure and leaves the metadata unchanged.
    const auto answer = getWebClient().uploadAudio(file, uploadPack, true);
    if (answer.tree.isValid() && answer.tree.getNumProperties() > 0 && ! answer.tree.hasProperty("error_message"))
        addAssetMetaData(answer.tree, false);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* TessarineProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* TessarineProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
