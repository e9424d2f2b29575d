#include "effects/analysis/AudioVisualAP.h"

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
    const int channels = juce::jmax(2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    if (analyserBlock.getNumChannels() != channels || analyserBlock.getNumSamples() != block)
        analyserBlock.setSize(channels, block, false, false, true);
    analyserMidi.ensureSize(256);
    if (juce::MessageManager::existsAndIsCurrentThread())
        history.startWorker();
    else if (! history.hasStarted())
        workerStarter.startTimer(10);
}

void AudioVisualAP::WorkerStarter::timerCallback()
{
    history.startWorker();
    if (history.hasStarted())
        stopTimer();
}

void AudioVisualAP::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (getSharedData().getDeviceSampleRate() <= 0.0)
        return;
    const int total = buffer.getNumSamples();
    const int chunk = analyserBlock.getNumSamples();
    const int channels = juce::jmin(buffer.getNumChannels(), analyserBlock.getNumChannels());
    for (int start = 0; chunk > 0 && channels > 0 && start < total; start += chunk)
    {
        const int n = juce::jmin(chunk, total - start);
        for (int c = 0; c < channels; ++c)
            analyserBlock.copyFrom(c, 0, buffer, c, start, n);
        juce::AudioBuffer<float> analysed(analyserBlock.getArrayOfWritePointers(), channels, n);
        analyserMidi.clear();
        analyser.processBlock(analysed, analyserMidi);
    }
}
