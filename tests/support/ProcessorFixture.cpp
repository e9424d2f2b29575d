/*
 * Runs a processor through prepare, process and release on the calling thread, with one buffer
 * serving as both input and output. A successful prepare() must come before processBlocks(), since
 * it sets the channel count and block size used there. The scripted play head is lent to the
 * processor for the fixture's lifetime and moves on after each block.
 */
#include "support/ProcessorFixture.h"

ProcessorFixture::ProcessorFixture(juce::AudioProcessor& processorToDrive) : processor(processorToDrive)
{
    processor.setPlayHead(&playHead);
}

ProcessorFixture::~ProcessorFixture()
{
    if (prepared)
        processor.releaseResources();
    // The play head is a member of this fixture, so the processor must let go of it before it is
    // destroyed.
    processor.setPlayHead(nullptr);
}

bool ProcessorFixture::prepare(double sampleRate, int blockSize, int inputChannels, int outputChannels)
{
    if (prepared)
        processor.releaseResources();
    // Cleared before the layout is tried, so that after a refusal the destructor does not release
    // the processor a second time.
    prepared = false;

    auto layout = processor.getBusesLayout();
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(inputChannels);
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(outputChannels);
    if (! processor.setBusesLayout(layout))
        return false;

    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    playHead.sampleRate = sampleRate;
    preparedRate = sampleRate;
    preparedBlockSize = blockSize;

    // Processing happens in place, so the buffer needs the larger count: 1 input and 2 outputs
    // give 2 channels.
    const auto channels = juce::jmax(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    buffer.setSize(channels, blockSize);
    buffer.clear();
    midi.ensureSize(4096);
    prepared = true;
    return true;
}

void ProcessorFixture::processBlock(int numSamples)
{
    buffer.setSize(buffer.getNumChannels(), numSamples, true, false, true);
    processor.processBlock(buffer, midi);
    playHead.advance(numSamples);
}

void ProcessorFixture::processBlocks(int numBlocks, const Fill& fill, const Inspect& inspect)
{
    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.setSize(buffer.getNumChannels(), preparedBlockSize, false, false, true);
        // Drops events left from the previous block, and also any queued before this call; a fill
        // can add its own through getMidi().
        midi.clear();
        if (fill)
            fill(buffer, b);
        else
            buffer.clear();
        processBlock(preparedBlockSize);
        if (inspect)
            inspect(buffer, midi, b);
    }
}

void ProcessorFixture::pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
