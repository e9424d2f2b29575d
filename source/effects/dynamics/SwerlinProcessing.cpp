// The audio side of the swept filter, its preparation and the host's bus and play-head calls.
#include "effects/dynamics/Swerlin.h"

namespace
{
// A slot's per-sample values for this block: only while an audio-rate source wrote them this block.
const float* audioRateValues(MidiParam& p) noexcept
{
    auto* pvo = p.getParam();
    return pvo != nullptr && pvo->audioRateFlag && pvo->writtenMark ? pvo->getAudioModBuffer() : nullptr;
}
} // namespace

bool SwerlinProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    if (in != layouts.getMainOutputChannelSet() || in.isDisabled() || in.size() > 2)
        return false;
    if (layouts.inputBuses.size() < 2)
        return true;
    const auto sidechain = layouts.getChannelSet(true, 1);
    return sidechain.size() == 0 || sidechain == juce::AudioChannelSet::mono()
           || sidechain == juce::AudioChannelSet::stereo() || sidechain == in;
}

void SwerlinProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    analyser.setPlayHead(newPlayHead);
}

void SwerlinProcessor::reset() { filter.reset(); }

void SwerlinProcessor::prepareToPlay_internal(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax(1, maximumBlockSize);
    filter.prepare({ newSampleRate, (juce::uint32) preparedBlockSize, 2 });
    analyser.prepareToPlay(newSampleRate, preparedBlockSize);
    analyserFeed.prepare(2, preparedBlockSize);
    limiter.setAttack((float) (newSampleRate / 1000.0));
    limiter.setRelease((float) (newSampleRate * 100.0 / 1000.0));
    filter.responseDirty.store(true);
}

void SwerlinProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    auto& freq = *getMidiParam(freqIndex);
    auto& res = *getMidiParam(resIndex);
    auto& drive = *getMidiParam(driveIndex);
    auto& slope = *getMidiParam(slopeIndex);

    const float c = freq.getParamValue(), r = res.getParamValue(), d = drive.getParamValue();
    if (c != lastCutoff || r != lastResonance)
    {
        filter.responseDirty.store(true);
        lastCutoff = c;
        lastResonance = r;
    }
    if (const float o = slope.getParamValue(); o != lastOrder)
    {
        filter.setOrder(o);
        filter.responseDirty.store(true);
        lastOrder = o;
    }
    filter.setCutoff(c);
    filter.setResonance(r);
    filter.setDrive(d);

    // The main bus only: a sidechain's channels follow it in the buffer and feed the modulation alone.
    const int channels = juce::jmin(buffer.getNumChannels(), 2, juce::jmax(1, getMainBusNumOutputChannels()));
    const int n = buffer.getNumSamples();
    if (channels <= 0 || n <= 0)
        return;

    // The per-sample buffers cover one modulation piece; a longer direct block runs on past them at the
    // slot values.
    const int modLength = juce::jmin(n, (int) ParameterValueObject::maxModulationBlock);
    filter.setAudioModBuffers(audioRateValues(freq), audioRateValues(res), audioRateValues(drive),
                              audioRateValues(slope), modLength);

    buffer.setNotClear();
    juce::AudioBuffer<float> main(buffer.getArrayOfWritePointers(), channels, n);
    juce::dsp::AudioBlock<float> block(main);
    filter.process(juce::dsp::ProcessContextReplacing<float>(block));

    if (isMasterProcessor())
        limiter.process(main);

    analyserFeed.feed(analyser, main);
}
