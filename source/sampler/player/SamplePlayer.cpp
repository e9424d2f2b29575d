// Construction, parameters, queries, scenes and the message-thread side of the sample player.
#include "sampler/player/SamplePlayer.h"

#include "framework/plugin/PluginViews.h"
#include "framework/util/ValueRanges.h"
#include "sampler/player/LoopRecordHelper.h"
#include "online/LibraryManager.h"
#include "sampler/ScannerPresetUploader.h"
#include "sampler/player/SamplePlayerEffectsHost.h"
#include "sampler/player/SamplePlayerMidiAdaptor.h"

namespace
{
// Counts players in order of construction: a new player takes the next index until setIndex names it.
std::atomic<int> constructionCounter { 0 };

// The player focused last; replaced and read on the message thread only.
juce::WeakReference<InternalPlugin>& focusedSamplerRef()
{
    static juce::WeakReference<InternalPlugin> ref;
    return ref;
}

const juce::Colour cueBaseColour { 0xffff8c1a };

juce::NormalisableRange<float> unit() { return { 0.0f, 1.0f }; }

// A switch: the button mode, whole steps, and a colour.
void makeButton(MidiParam& p, int buttonMode, juce::Colour colour)
{
    p.setButtonMode(buttonMode);
    p.getParam()->setWholeStep();
    p.getParam()->setColor(colour, true);
}

// Starts with the shared button range, then takes the plain 0..1 range that the table gives.
MidiParam* buttonThenUnit(ObjectWithParamArray& owner, const juce::String& name)
{
    auto* p = owner.addParam(new MidiParam(name, buttonRange));
    p->setMaxRange(0.0f, 1.0f);
    p->setRange(0.0f, 1.0f);
    return p;
}

// A parameter that shares target's value, named after it ("invalid" for a nameless target).
MidiParam* aliasOf(ObjectWithParamArray& owner, MidiParam& target)
{
    const auto name = target.name.isNotEmpty() ? target.name : juce::String("invalid");
    return owner.addParam(new MidiParam(name, target));
}
} // namespace

juce::AudioProcessor::BusesProperties SamplePlayer::samplerBuses()
{
    return BusesProperties()
        .withInput("In", juce::AudioChannelSet::stereo(), true)
        .withOutput("Out", juce::AudioChannelSet::stereo(), true);
}

SamplePlayer::SamplePlayer()
    : InternalPlugin(samplerBuses()), envelope(new ADSRMod()), index(constructionCounter.fetch_add(1))
{
    envelope->setSampleRate(44100);
    // The player's sound is its scene inside the main processor's, and its input is the deck's: a loading
    // fade must close to silence, never open onto that input.
    setLoadDefaultPreset(false);
    setFadesToSilence(true);
    // Until a host hands over its own, the player follows the process's clock.
    InternalPlugin::setPlayHead(&getSharedPlayHead());
    getEnabledParam().setParamValue(1.0f);
    getEnabledParam().setName("enabled");
    // A clip read at or below its own speed has nothing to alias: the readers filter only when they skip.
    resamplerLeft.setFilterBelowSpeedOne(false);
    resamplerRight.setFilterBelowSpeedOne(false);

    for (int k = 0; k < cues.getNumCues(); ++k)
        cues.setCuePoint(k, (double) k / 8.0);
    cues.onTrigger = [this](int n, float) {
        if (hasSamples())
            play((int) (cues.getCuePoint(n) * clipLength()), 1.0f, true);
    };

    // The store asset in the metadata follows the player's clip (see valueTreePropertyChanged).
    getMetaTree().addListener(this);
    clip = std::make_unique<AudioClip>();
    clip->setSampleRate(getSharedData().getInternalSampleRate());

    loopPoints.add(new MidiParam("In", unit()));
    loopPoints.add(new MidiParam("Out", unit()));
    createParameters();
    initParams();
    // A new player is a one-shot: its envelope has the shape the mode refresh of a load gives one, so that
    // a restored player saves what a new one saves.
    applyEnvelopeEnabled(true);

    auto host = std::make_unique<SamplePlayerEffectsHost>(this);
    host->setName("Sampler" + juce::String(index));
    host->setDisplayName("Sampler " + juce::String(index + 1));
    setEffectsHost(std::move(host));
    recordHelper = std::make_unique<LoopRecordHelper>(this);
    midiAdaptor = std::make_unique<SamplePlayerMidiAdaptor>(this);

    // Broadcasters take listeners on the message thread; a player built elsewhere registers from there.
    juce::WeakReference<InternalPlugin> weak(this);
    auto registerListeners = [weak] {
        if (auto* self = dynamic_cast<SamplePlayer*>(weak.get()))
        {
            self->clip->addChangeListener(self);
            self->recordHelper->addChangeListener(self);
            if (auto* library = self->getSharedData().getLibrary())
                library->api.addChangeListener(self);
        }
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        registerListeners();
    else
        juce::MessageManager::callAsync(registerListeners);

    startTimer(timerIntervalMs);
}

SamplePlayer::~SamplePlayer()
{
    // A scan works through this player from its own thread: it stops before anything here goes.
    presetUploader.reset();
    stopTimer();
    stopLoadThreads();
    midiAdaptor.reset();
    recordHelper->removeChangeListener(this);
    recordHelper->cancel();
    clip->removeChangeListener(this);
    if (auto* library = getSharedData().getLibrary())
        library->api.removeChangeListener(this);
    getMetaTree().removeListener(this);
    clip->clear();
}

void SamplePlayer::createParameters()
{
    // A plain 0..1 range, not the snapping button range: the host's "Play" parameters share this value, and
    // a host reads back the value it wrote (a press is any value from 0.5).
    auto* launch = addParam(new MidiParam("Launch", unit()));
    launch->getParam()->realTimeRecording = true;
    launch->setMetaParameter(true);
    launch->getParam()->setColor(juce::Colours::limegreen, true);

    auto* record = buttonThenUnit(*this, "Record");
    makeButton(*record, MidiParam::toggle, juce::Colours::red);

    auto* playButton = addParam(new MidiParam("Play", unit()));
    makeButton(*playButton, MidiParam::momentary, juce::Colours::limegreen);
    playButton->getParam()->realTimeRecording = true;
    playButton->setMetaParameter(true);

    auto* stopButton = buttonThenUnit(*this, "Stop");
    makeButton(*stopButton, MidiParam::momentary, juce::Colours::lightgrey);
    stopButton->setMetaParameter(true);

    makeButton(*buttonThenUnit(*this, "Stack"), MidiParam::toggle, juce::Colours::orange);
    makeButton(*buttonThenUnit(*this, "Clear"), MidiParam::momentary, juce::Colours::grey);

    for (int k = 0; k < 8; ++k)
    {
        auto* cue = buttonThenUnit(*this, "Cue" + juce::String(k + 1));
        cue->setName(juce::String(k + 1));
        makeButton(*cue, MidiParam::momentary, cueBaseColour.withRotatedHue((float) k / 12.0f));
        cue->getParam()->realTimeRecording = true;
        cue->setMetaParameter(true);
    }
    for (int k = 0; k < 8; ++k)
    {
        auto* clearCue = addParam(new MidiParam("Clear Cue" + juce::String(k + 1), unit()));
        clearCue->setName("X");
        makeButton(*clearCue, MidiParam::momentary, cueBaseColour.withRotatedHue((float) k / 12.0f));
    }

    auto& out = getOutputNode();
    for (auto* target : { &out.volume, &out.pan, &out.mute, &out.solo })
        aliasOf(*this, *target);
    out.solo.setParamValue(0.0f);

    // A plain range: the button range's snap would hold the retention at 0 or 1 per cent.
    auto* stackDecay = addParam(new MidiParam("Stack Decay", { 0.0f, 100.0f }));
    stackDecay->setUnits("%");
    stackDecay->setSkewFactorFromMidPoint(20.0);
    stackDecay->setDefaultValue(0.0f, true);
    stackDecay->setParamValue(0.0f);

    const std::pair<MidiParam*, float> envelopeParams[] = {
        { &envelope->getAttackParam(), 0.0f },
        { &envelope->getDecayParam(), 0.0f },
        { &envelope->getSustainParam(), 1.0f },
        { &envelope->getReleaseParam(), 0.02f },
    };
    for (auto [target, normalised] : envelopeParams)
    {
        auto* p = aliasOf(*this, *target);
        p->setDefaultValue(normalised, true);
        p->updateValue(normalised, false, 0.0);
    }

    auto* tempo = addParam(new MidiParam("Tempo", { 0.125f, 8.0f, 0.0f, 0.4f }));
    tempo->setDefaultValue(1.0f, false);
    tempo->setParamValue(1.0f);

    auto* pitch = addParam(new MidiParam("PitchSemis", { -12.0f, 12.0f }));
    pitch->setName("Pitch");
    pitch->setUnits("semis");
    pitch->setDefaultValue(0.5f, true);
    pitch->setParamValue(0.0f);
    pitch->setQProps(QuantizePitch, { -12.0f, 12.0f }, 0, true);
    pitch->setPitchQuant(MusicalScales::semis);

    auto* speed = addParam(new MidiParam("Speed", { -24.0f, 24.0f }));
    speed->setUnits("semis");
    speed->setDefaultValue(0.5f, true);
    speed->setParamValue(0.0f);
    speed->setQProps(QuantizePitch, { -24.0f, 24.0f }, 0, true);

    auto* freq = addParam(new MidiParam("Freq", { -64.0f, 64.0f }));
    freq->setDefaultValue(0.5078125f, true);
    freq->setParamValue(1.0f);

    addParam(new MidiParam("Measure Length Base", { 0.125f, 32.0f }))->setParamValue(1.0f);
    addParam(new MidiParam("Slice Trigger", unit()))->getParam()->setColor(juce::Colours::cyan, true);

    auto* sliceLength = addParam(new MidiParam("Slice Length", { 0.015625f, 16.0f, 0.0f, 0.2f }));
    sliceLength->setQProps(QuantizeBeat, { 0.015625f, 16.0f, 0.0f, 0.2f }, 0, true);
    sliceLength->setBeatQuant(BeatQuantizations::straight);
    sliceLength->setUnits("meas");
    sliceLength->setDisplayFormat("1/");
    sliceLength->setParamValue(0.25f);

    addParam(new MidiParam("Slice Offset", unit()));

    auto* resync = addParam(new MidiParam("Resync", unit()));
    makeButton(*resync, MidiParam::toggle, juce::Colours::gold);
    auto* syncPosition = addParam(new MidiParam("Sync Position", unit()));
    makeButton(*syncPosition, MidiParam::toggle, juce::Colours::gold);
    syncPosition->setDefaultValue(1.0f, true);
    auto* syncLock = addParam(new MidiParam("Sync Lock", unit()));
    makeButton(*syncLock, MidiParam::toggle, juce::Colours::gold);
    syncLock->setDefaultValue(1.0f, true);
    syncLock->setParamValue(1.0f);

    // The deck reads these inside the master's oversampled block.
    for (auto* p : getParamArray())
        p->setReadAtInternalRate(true);
}

//==== Identity =======================================================================================
void SamplePlayer::setIndex(int i)
{
    index = i;
    if (auto* host = getEffectsHost())
        host->setDisplayName("Sampler " + juce::String(i + 1));
}

SamplePlayer* SamplePlayer::getFocusedSampler() { return dynamic_cast<SamplePlayer*>(focusedSamplerRef().get()); }

void SamplePlayer::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    if (auto* host = getEffectsHost())
        host->setPlayHead(getPlayHead());
}

//==== Queries ========================================================================================
float SamplePlayer::getParamValue(int i) const noexcept
{
    auto* p = getMidiParam(i);
    return p != nullptr ? p->getParamValue() : 0.0f;
}

float SamplePlayer::internalRate() const
{
    return const_cast<SamplePlayer*>(this)->getSharedData().getInternalSampleRate();
}

double SamplePlayer::clipLength() const noexcept
{
    const AudioClip::ScopedAudioRead read(*clip);
    if (! read.canRead())
        return 0.0;
    // A recording's storage is its reserve; its length is what it has used of it.
    const int stored = read.getBuffer().getNumSamples();
    const int used = usedLength.load();
    return (double) (used >= 0 ? std::min(used, stored) : stored);
}

bool SamplePlayer::isActive() const
{
    const int s = playState.load();
    return hasSamples() && ! recording.load() && ! isFinishingRecording() && s >= 2 && s <= 4;
}

bool SamplePlayer::isPlaying() const { return isActive(); }

bool SamplePlayer::isLoaded() const
{
    if (recording.load())
        return true;
    if (clip->isThreadRunning())
        return false;
    if (clip->getFile().existsAsFile())
        return true;
    return hasSamples();
}

bool SamplePlayer::isTrack() const { return clipLength() > trackSeconds * static_cast<double>(internalRate()); }

bool SamplePlayer::isScratching() const
{
    if (auto* deck = linkedTurntable.load())
        if (deck->isDeckScratching())
            return true;
    return scratching.load();
}

bool SamplePlayer::PosIsInSample() const
{
    const double p = playPosition.load();
    return p >= 0.0 && p < clipLength();
}

int SamplePlayer::measureLength() const
{
    auto& shared = const_cast<SamplePlayer*>(this)->getSharedData();
    return MySharedData::measureLengthSamples(shared.getInternalSampleRate(), shared.getPlayHead().getPosition());
}

void SamplePlayer::skipToMeasurePos(float f)
{
    const int m = measureLength();
    if (m <= 0)
        return;
    syncTarget = (double) (int) ((double) f * (double) m + (double) (((int) playPosition.load() / m) * m));
}

juce::String SamplePlayer::getTrackTitle() const
{
    const auto metadata = getCurrentMetadata();
    return metadata.isValid() ? metadata["title"].toString() : getName();
}

juce::String SamplePlayer::getTrackArtist() const
{
    const auto metadata = getCurrentMetadata();
    return metadata.isValid() && metadata.hasProperty("artist") ? metadata["artist"].toString()
                                                                : juce::String("unknown");
}

//==== Message thread =================================================================================
void SamplePlayer::timerCallback()
{
    if (clearRequested.exchange(false))
        clearNow();
    if (focusRequested.exchange(false))
        requestFocus();
    if (stateMessageRequested.exchange(false))
        sendChangeMessage();
    if (cues.takePendingChange())
        cues.sendChangeMessage();
    if (const int envelopeState = pendingEnvelope.exchange(0); envelopeState != 0)
        applyEnvelopeEnabled(envelopeState == 1);
    carryOutRecordRequests();
}

void SamplePlayer::requestStateMessage() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    else
        stateMessageRequested = true;
}

void SamplePlayer::requestFocus()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        focusRequested = true;
        return;
    }
    focusedSamplerRef() = this;
    focus();
}

void SamplePlayer::refreshCache()
{
    clip->refreshFullRMS();
    sendChangeMessage();
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* SamplePlayer::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
