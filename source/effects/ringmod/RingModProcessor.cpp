/*
 * Multiplies the input by an internally generated carrier wave and passes the product in series
 * through a flanger, a chorus and a stereo section, each of which can be switched off. Carrier and
 * sections are complete processors held as members, and the constructor publishes a selection of
 * their parameters as this effect's own. Preparation sizes two scratch buffers, one for the
 * carrier and one for the signal under work, and these bound the length of block that processing
 * handles. Saving, loading, preparing and the play head are handed on to the same four members.
 */
#include "effects/ringmod/RingModProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

using ModulationAliases::addAlias;

namespace
{
// The name goes in twice, to the constructor and to setName. A caller that wants another label
// renames the returned reference, as the first alias below does with "Enabled".
MidiParam& addNamedAlias(ObjectWithParamArray& owner, const juce::String& name, MidiParam& target)
{
    auto& alias = *owner.addParam(new MidiParam(name, target));
    alias.setName(name);
    return alias;
}

} // namespace

RingModProcessor::RingModProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    carrier.setLoadDefaultPreset(false);
    carrier.setBWLimited(true);
    auto generator = carrier.getGenerator();
    generator->setWaveType(WaveGenerator::sine);
    generator->setStereo(false);
    auto& rate = carrier.getParameter(WaveGenProcessor::freqIndex);
    // Interval 0 leaves the range continuous. The skew puts a quarter at the middle of the
    // control: 0.5 to the power of 1 / 0.3311 is about 0.1233, times the span of 1.9961 gives
    // 0.2461, plus the start of 0.0039 gives 0.25.
    rate.setQProps(QuantizeBeat, juce::NormalisableRange<float>(0.00390625f, 2.0f, 0.0f, 0.3311368525f), 0, true);
    rate.setBeatQuant(BeatQuantizations::straight);
    carrier.getParameter(WaveGenProcessor::toneIndex).updateValue(0.0f, true, 0.0);

    // Parameters are looked up by index elsewhere, so the order of these additions has to agree
    // with the index enum; a new one in the middle shifts those after it.
    addNamedAlias(*this, "intPlugEnabled", getEnabledParam()).setName("Enabled");
    addNamedAlias(*this, "Mix", getMixParam());
    addAlias(*this, rate).setName("Freq");
    addAlias(*this, carrier.getParameter(WaveGenProcessor::warpIndex)).setName("Skew");
    addAlias(*this, carrier.getParameter(WaveGenProcessor::phaseIndex)).setName("Phase");
    addAlias(*this, carrier.getParameter(WaveGenProcessor::tearIndex)).setName("Tear");
    addAlias(*this, carrier.getParameter(WaveGenProcessor::toneIndex)).setName("Tone");

    addNamedAlias(*this, "Flanger Enable", flanger.getEnabledParam());
    addNamedAlias(*this, "Flanger Mix", *flanger.getMidiParam(FlangerProcessor::mixIndex));
    auto& flangerRate = addNamedAlias(*this, "Flanger F", *flanger.getMidiParam(FlangerProcessor::freqIndex));
    flangerRate.setBeatQuant(BeatQuantizations::straight);
    // Re-applied, so that the rate sits on the grid it now snaps to.
    flangerRate.updateValue(flangerRate.getParamValueProp(), true, 0.0);
    addNamedAlias(*this, "Flanger Feedback", *flanger.getMidiParam(FlangerProcessor::feedbackIndex));
    addNamedAlias(*this, "Chorus Enable", chorus.getEnabledParam());
    addNamedAlias(*this, "Chorus Mix", *chorus.getMidiParam(ChorusProcessor::mixIndex));
    addNamedAlias(*this, "Chorus F", *chorus.getMidiParam(ChorusProcessor::freqIndex));
    addNamedAlias(*this, "Chorus Depth", *chorus.getMidiParam(ChorusProcessor::depthIndex));
    addNamedAlias(*this, "Stereo Enable", stereo.getEnabledParam());
    addNamedAlias(*this, "Stereo Mix", *stereo.getMidiParam(StereoizerProcessor::mixIndex));
    addNamedAlias(*this, "Stereo Width", *stereo.getMidiParam(StereoizerProcessor::widthIndex));
    addNamedAlias(*this, "Stereo Min", *stereo.getMidiParam(StereoizerProcessor::minFreqIndex));
    addNamedAlias(*this, "Stereo Max", *stereo.getMidiParam(StereoizerProcessor::maxFreqIndex));

    // Starting values for sections that are switched off further down; they are first heard when a
    // section is enabled.
    flanger.getMidiParam(FlangerProcessor::mixIndex)->updateValue(1.0f, true, 0.0);
    flanger.getMidiParam(FlangerProcessor::feedbackIndex)->updateValue(0.2f, true, 0.0);
    flanger.getMidiParam(FlangerProcessor::depthIndex)->updateValue(0.03f, true, 0.0);
    flanger.getMidiParam(FlangerProcessor::spreadIndex)->setParamValue(1.0f);
    flanger.setRunModulation(true);

    stereo.getMidiParam(StereoizerProcessor::mixIndex)->updateValue(1.0f, true, 0.0);
    stereo.getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(0.5f);

    chorus.getMidiParam(ChorusProcessor::stereoIndex)->setParamValue(1.0f);
    chorus.getMidiParam(ChorusProcessor::depthIndex)->updateValue(0.66f, true, 0.0);

    // The sections' own wet/dry stages stay off: the ring modulator blends each one itself, and that needs
    // a dry copy of every block.
    for (InternalPlugin* section : { (InternalPlugin*) &flanger, (InternalPlugin*) &chorus, (InternalPlugin*) &stereo })
    {
        section->setLoadDefaultPreset(false);
        section->setForceDryCopy(true);
        section->getEnabledParam().setParamValue(0.0f);
    }

    initParams();
}

// Runs before the members are destroyed, so loading has been stopped while the carrier and the
// sections still exist.
RingModProcessor::~RingModProcessor() { stopLoadThreads(); }

void RingModProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    // At least one sample, so a host that announces a block size of 0 still gets usable scratch
    // buffers.
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    stereo.prepareToPlay(sampleRate, block);
    // Allocated here so that processing only has to lay views over this storage.
    carrierBuffer.setSize(2, block);
    workBuffer.setSize(2, block);
    carrierBuffer.clear();
    workBuffer.clear();
    carrierMidi.ensureSize(256);
    sectionMidi.ensureSize(256);
    carrier.prepareToPlay(sampleRate, block);
    flanger.prepareToPlay(sampleRate, block);
    chorus.prepareToPlay(sampleRate, block);
    // Preparing cleared them: a section on now starts as it is.
    flangerWasOn = flanger.getEnabledParam().getParamValue() != 0.0f;
    chorusWasOn = chorus.getEnabledParam().getParamValue() != 0.0f;
    stereoWasOn = stereo.getEnabledParam().getParamValue() != 0.0f;
}

// The host sees only the outer plug-in, so the embedded processors get the play head from here.
void RingModProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    carrier.setPlayHead(newPlayHead);
    stereo.setPlayHead(newPlayHead);
    flanger.setPlayHead(newPlayHead);
    chorus.setPlayHead(newPlayHead);
}

// The carrier loads on its own thread and can still be busy after loadScene has returned, so its
// state counts here too.
bool RingModProcessor::isLoading()
{
    return InternalPlugin::isLoading() || flanger.isLoading() || chorus.isLoading() || stereo.isLoading()
           || carrier.isLoading();
}

//==== Processing (audio thread) ======================================================================
template <typename Effect>
void RingModProcessor::runSection(Effect& section, bool& wasOn, juce::AudioBuffer<float>& work)
{
    const bool on = section.getEnabledParam().getParamValue() != 0.0f;
    // Clears only on the step from off to on, so that audio left from before the switch-off isn't
    // heard again. Off, on, on over three blocks clears once, at the second.
    if (on && ! wasOn)
        section.clearAudio();
    // Stored before the early return: otherwise an off block would go unrecorded and the next
    // switch-on would skip the clearing.
    wasOn = on;
    if (! on)
        return;
    sectionMidi.clear();
    section.processBlock(work, sectionMidi);
    // Has to follow processBlock, since it blends the section's output with the dry copy of this
    // same block.
    section.mixToBuffer(work);
}

void RingModProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The pipeline hands over at most the prepared block; a direct caller's longer block is cut to it.
    const int n = juce::jmin(buffer.getNumSamples(), carrierBuffer.getNumSamples());
    if (n <= 0 || buffer.getNumChannels() == 0)
        return;
    const int c = buffer.getNumChannels() < 2 ? 1 : 2;

    // Views of exactly n samples over the prepared storage, so the processors below run for this
    // block's length and nothing is allocated.
    juce::AudioBuffer<float> wave(carrierBuffer.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> work(workBuffer.getArrayOfWritePointers(), 2, n);
    carrierMidi.clear();
    // Rendered before the silence test, so the carrier keeps advancing through silent input.
    carrier.processBlock(wave, carrierMidi);

    // A buffer flagged as cleared needs no multiplication, but the sections still run on the
    // silence and their tails can ring out.
    if (buffer.hasBeenCleared())
        work.clear();
    else
    {
        for (int ch = 0; ch < c; ++ch)
        {
            float* y = work.getWritePointer(ch);
            const float* x = buffer.getReadPointer(ch);
            const float* m = wave.getReadPointer(ch);
            // The factor 2 makes up for the halving in a product of sines. With a sine carrier of
            // peak 1, a 440 Hz input and a 100 Hz carrier give 340 Hz and 540 Hz, each at the
            // input's level.
            for (int i = 0; i < n; ++i)
                y[i] = 2.0f * x[i] * m[i];
        }
        // The sections run in stereo: a mono input feeds both of their channels.
        if (c == 1)
            work.copyFrom(1, 0, work, 0, 0, n);
    }

    runSection(flanger, flangerWasOn, work);
    runSection(chorus, chorusWasOn, work);
    runSection(stereo, stereoWasOn, work);

    // Replaces the input instead of adding to it. For a mono buffer the second work channel is
    // dropped.
    for (int ch = 0; ch < c; ++ch)
        buffer.copyFrom(ch, 0, work, ch, 0, n);
}

//==== Scenes (load/save thread) ======================================================================
void RingModProcessor::saveScene(juce::ValueTree tree)
{
    // All four write into the same tree, and loadScene hands that one tree back to each.
    carrier.saveToTree(tree);
    flanger.saveScene(tree);
    chorus.saveScene(tree);
    stereo.saveScene(tree);
}

void RingModProcessor::loadScene(juce::ValueTree tree)
{
    // The carrier applies its node on its own thread; its block turns the stereo flag off again should
    // that node have turned it on.
    carrier.loadFromTree(tree);
    carrier.getGenerator()->setStereo(false);
    flanger.loadScene(tree);
    chorus.loadScene(tree);
    stereo.loadScene(tree);
    // Follows the sections' loading; a parameter with no underlying value is skipped.
    for (int index : { (int) flangerFreqIndex, (int) chorusFreqIndex })
        if (auto* value = getMidiParam(index)->getParam())
            value->resetToMaxRange();
    // Listeners are called later on the message thread, so this can be sent from the load thread.
    sendChangeMessage();
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* RingModProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* RingModProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
