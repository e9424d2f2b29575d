#include "effects/convolution/ConvolutionProcessor.h"

#include "effects/convolution/ImpulseFileReader.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/Folders.h"

namespace
{
// A response of one zero sample: what the engine plays until a first file is loaded.
juce::AudioBuffer<float> silentResponse()
{
    juce::AudioBuffer<float> b(1, 1);
    b.clear();
    return b;
}
} // namespace

//==== Construction (message thread) ==================================================================
ConvolutionProcessor::ConvolutionProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;

    const auto mixId = getMixParam().getIdentifier().toString();
    addParam(new MidiParam(mixId.isNotEmpty() ? mixId : juce::String("invalid"), getMixParam()));
    initParams();
    // An embedded engine never loads a preset of its own.
    setLoadDefaultPreset(false);

    // The convolution starts with a unit impulse; this one starts silent, without normalising or resampling
    // anything.
    convolution.loadImpulseResponse(silentResponse(), 44100.0, false, false);
    convolution.reset();

    // Finished downloads are walked before the base hands the client's answers on and drops them.
    juce::WeakReference<InternalPlugin> weak(this);
    getWebClient().onResponse = [weak] {
        juce::MessageManager::callAsync([weak] {
            if (auto* self = dynamic_cast<ConvolutionProcessor*>(weak.get()))
            {
                self->loadFinishedDownloads();
                self->APIAdaptorFinished();
            }
        });
    };
    getWebClient().addChangeListener(this);
}

ConvolutionProcessor::~ConvolutionProcessor()
{
    getWebClient().removeChangeListener(this);
    getWebClient().shutDown();
    getWebClient().onResponse = nullptr;
    stopLoadThreads();
}

juce::File ConvolutionProcessor::getDownloadFolder()
{
    return mediaDirectory().getChildFile("1").getChildFile(downloadPack);
}

//==== Responses =======================================================================================
juce::int64 ConvolutionProcessor::getReadLimit()
{
    auto rate = (double) getSharedData().getInternalSampleRate();
    if (! (rate > 0.0))
        rate = lastPreparedRate > 0 ? (double) lastPreparedRate : 44100.0;
    return (juce::int64)(unsigned int) ((float) rate * (float) longestResponseSeconds);
}

juce::Result ConvolutionProcessor::loadImpulseFromFile(const juce::File& file)
{
    auto response = ImpulseFileReader::read(file, getReadLimit());
    if (response.result.failed())
    {
        setLastError(response.result);
        return response.result;
    }

    {
        const juce::ScopedLock sl(loadLock);
        convolution.loadImpulseResponse(std::move(response.samples), response.sampleRate, true, true);
    }
    {
        const juce::ScopedLock sl(fileLock);
        currentFile = file;
        lastError = juce::Result::ok();
    }
    responseLoaded = true;
    sendChangeMessage();
    return juce::Result::ok();
}

void ConvolutionProcessor::setLastError(const juce::Result& result)
{
    {
        const juce::ScopedLock sl(fileLock);
        lastError = result;
    }
    sendChangeMessage();
}

juce::File ConvolutionProcessor::getCurrentFile() const
{
    const juce::ScopedLock sl(fileLock);
    return currentFile;
}

juce::Result ConvolutionProcessor::getLastError() const
{
    const juce::ScopedLock sl(fileLock);
    return lastError;
}

void ConvolutionProcessor::reset()
{
    // The convolution's history belongs to the audio thread: it clears it at the next block.
    historyResetRequested = true;
    const juce::ScopedLock sl(fileLock);
    currentFile = juce::File();
}

//==== Preparation and processing =====================================================================
void ConvolutionProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);

    // A new rate reads the current file again, so the response is cut at the new internal rate; the
    // convolution resamples it to the rate it is prepared at just below.
    if ((double) lastPreparedRate != sampleRate)
    {
        lastPreparedRate = (int) sampleRate;
        if (const auto file = getCurrentFile(); file.existsAsFile())
            loadImpulseFromFile(file);
    }

    const juce::ScopedLock sl(loadLock);
    convolution.prepare({ sampleRate, (juce::uint32) block, 2 });
    historyResetRequested = false;
    setLatencySamples(convolution.getLatency());
}

void ConvolutionProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin(2, buffer.getNumChannels());
    if (channels == 0 || buffer.getNumSamples() == 0)
        return;
    if (historyResetRequested.exchange(false))
        convolution.reset();
    buffer.setNotClear();
    convolution.process(buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* ConvolutionProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
