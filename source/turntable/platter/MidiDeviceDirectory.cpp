/*
 * Supplies the MIDI devices through a directory that can be swapped. get returns the installed
 * directory if there is one, and otherwise makes a new one over the given device manager at each
 * call. The installed pointer is shared by all callers and guarded by a mutex; shared ownership
 * keeps a directory alive for those still using it after a swap.
 */
#include "turntable/platter/MidiDeviceDirectory.h"

#include <mutex>

namespace
{
class SystemMidiDeviceDirectory : public MidiDeviceDirectory
{
public:
    explicit SystemMidiDeviceDirectory(juce::AudioDeviceManager& manager) : deviceManager(manager) {}

    juce::Array<juce::MidiDeviceInfo> getInputs() override { return juce::MidiInput::getAvailableDevices(); }

    void setInputEnabled(const juce::String& identifier, bool enabled) override
    {
        deviceManager.setMidiInputDeviceEnabled(identifier, enabled);
    }

    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return juce::MidiOutput::getAvailableDevices(); }

    std::unique_ptr<MidiOutSink> openOutput(const juce::String& identifier) override
    {
        auto device = juce::MidiOutput::openDevice(identifier);
        if (device == nullptr)
            return nullptr;
        device->startBackgroundThread();
        return std::make_unique<MidiDeviceOutSink>(std::move(device));
    }

private:
    // Not owned: the manager must outlive this directory, which callers can keep through their
    // shared pointer.
    juce::AudioDeviceManager& deviceManager;
};

std::mutex installedLock;
std::shared_ptr<MidiDeviceDirectory> installed;
} // namespace

std::shared_ptr<MidiDeviceDirectory> MidiDeviceDirectory::get(juce::AudioDeviceManager& deviceManager)
{
    {
        const std::lock_guard<std::mutex> lock(installedLock);
        if (installed != nullptr)
            return installed;
    }
    return std::make_shared<SystemMidiDeviceDirectory>(deviceManager);
}

std::shared_ptr<MidiDeviceDirectory> MidiDeviceDirectory::install(std::shared_ptr<MidiDeviceDirectory> directory)
{
    const std::lock_guard<std::mutex> lock(installedLock);
    // After the swap the parameter holds the previous directory, which the caller can install
    // again later.
    std::swap(installed, directory);
    return directory;
}
