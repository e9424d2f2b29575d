#include "turntable/vinyl/VinylAdaptor.h"

VinylAdaptor::VinylAdaptor(Turntable* owner) : reader(std::make_unique<TimecodeReader>()), deck(owner)
{
    freqCopy.ensureStorageAllocated(1544);
}

VinylAdaptor::~VinylAdaptor() = default;

void VinylAdaptor::prepareToPlay(double rate, int blockSize)
{
    const double r = rate > 0.0 ? rate : 44100.0;
    reader->prepareToPlay(r, blockSize);
    sampleRate = static_cast<int>(r);
    freqCopy.ensureStorageAllocated(juce::jmax(1544, blockSize));
}

void VinylAdaptor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::Array<float>& VinylAdaptor::getFreqArray() { return freqCopy; }

void VinylAdaptor::setType(TimecodeReader::VinylType type)
{
    const juce::ScopedLock sl(lock);
    reader->setType(type);
}

void VinylAdaptor::loadSettings(juce::ValueTree) {}

void VinylAdaptor::saveSettings(juce::ValueTree) {}
