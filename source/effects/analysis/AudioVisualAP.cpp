/*
 * Feeds incoming audio to an embedded analyser and leaves the buffer as it came. Preparation sets
 * up the analyser, then the buffers of the feed, and last sees to it that the history's worker
 * gets started.
 */
#include "effects/analysis/AudioVisualAP.h"

#include "framework/plugin/PluginViews.h"

AudioVisualAP::AudioVisualAP()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    analyser.setLoadDefaultPreset(false);
    analyser.setResolution(4000, true);
    analyser.stftEnabled = true;
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;
    initParams();
}

AudioVisualAP::~AudioVisualAP()
{
    // The timer goes first, since a later tick could start the worker again after stopWorker.
    workerStarter.stopTimer();
    history.stopWorker();
    stopLoadThreads();
}

void AudioVisualAP::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    analyser.setPlayHead(newPlayHead);
}

void AudioVisualAP::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    analyser.prepareToPlay(sampleRate, block);
    // The copy gets at least two channels, even when the buses report fewer.
    const int channels = juce::jmax(2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    analyserFeed.prepare(channels, block);
    if (juce::MessageManager::existsAndIsCurrentThread())
        history.startWorker();
    else if (! history.hasStarted())
        workerStarter.startTimer(10);
}

void AudioVisualAP::WorkerStarter::timerCallback()
{
    history.startWorker();
    // The timer keeps ticking every 10 ms until the history reports a start, so an attempt that
    // did not take is repeated.
    if (history.hasStarted())
        stopTimer();
}

void AudioVisualAP::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (getSharedData().getDeviceSampleRate() <= 0.0)
        return;
    analyserFeed.feed(analyser, buffer);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* AudioVisualAP::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
