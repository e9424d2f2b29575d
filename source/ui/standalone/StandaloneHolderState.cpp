// What the stand-alone program keeps between runs besides the device: the processor's state in the
// program's own settings, and the free-running clock's tempo and bar in the product's settings.

#include "ui/standalone/StandaloneHolder.h"

#include "ui/editor/MetronomeWidget.h"

#include <cmath>

namespace
{
constexpr double defaultTempo = 120.0;
const juce::AudioPlayHead::TimeSignature defaultSignature { 4, 4 };
const juce::String lastStateFileKey { "lastStateFile" };

// The settings file comes from outside: a tempo that is no number, or one the metronome cannot show, is
// the default one.
double storedTempo(const juce::var& stored)
{
    // A void value, as read before anything was stored, fails these type tests, so a first run
    // starts at 120.
    if (! (stored.isDouble() || stored.isInt() || stored.isInt64()))
        return defaultTempo;
    const auto tempo = static_cast<double>(stored);
    // Both ends of the metronome's range count as valid. A tempo outside it is replaced by the
    // default, not pulled to the nearest limit.
    return std::isfinite(tempo) && tempo >= MetronomeWidget::minBpm && tempo <= MetronomeWidget::maxBpm ? tempo
                                                                                                        : defaultTempo;
}

bool isWholeNumber(const juce::String& text)
{
    // Two digits at most keep getIntValue() from overflowing, and digits alone rule out signs and
    // inner spaces. "00" still passes here; the range checks in storedSignature() turn it away.
    return text.isNotEmpty() && text.containsOnly("0123456789") && text.length() <= 2;
}

// "numerator/denominator", the denominator a power of two up to 32.
juce::AudioPlayHead::TimeSignature storedSignature(const juce::var& stored)
{
    const auto text = stored.toString().trim();
    // "6/8" splits into "6" and "8". Text without a slash leaves the denominator empty, and
    // "3/4/4" leaves it as "4/4"; neither is a whole number, so both give the default bar.
    const auto numerator = text.upToFirstOccurrenceOf("/", false, false);
    const auto denominator = text.fromFirstOccurrenceOf("/", false, false);
    if (! isWholeNumber(numerator) || ! isWholeNumber(denominator))
        return defaultSignature;

    const juce::AudioPlayHead::TimeSignature signature { numerator.getIntValue(), denominator.getIntValue() };
    // The test for more than zero has to stay: juce::isPowerOfTwo() also accepts 0.
    const bool powerOfTwo = signature.denominator > 0 && signature.denominator <= 32
                            && juce::isPowerOfTwo(signature.denominator);
    return signature.numerator >= 1 && signature.numerator <= 32 && powerOfTwo ? signature : defaultSignature;
}

// Writes the form that storedSignature() reads; change the two together, or stored bars fall back
// to 4/4.
juce::String signatureText(juce::AudioPlayHead::TimeSignature signature)
{
    return juce::String(signature.numerator) + "/" + juce::String(signature.denominator);
}
} // namespace

//==== Tempo and bar ======================================================================================
void StandaloneHolder::restoreTransport()
{
    juce::var tempo, signature;
    {
        // The lock covers just the copying of the two values. Checking them and setting the clock
        // need no settings, so they run after it is released.
        const juce::ScopedLock sl(sharedData->getSettingsLock());
        const auto stored = productSettings();
        tempo = stored[tempoId];
        signature = stored[timeSignatureId];
    }
    auto& clock = sharedData->getPlayHead();
    // The clock is set even when nothing was stored, since both helpers turn a void value into
    // their default.
    clock.setBpm(static_cast<float>(storedTempo(tempo)));
    clock.setTimeSignature(storedSignature(signature));
}

void StandaloneHolder::storeTransport()
{
    // The position is read before the settings lock is taken. Without one, the stored values stay
    // as they were.
    const auto position = sharedData->getPlayHead().getPosition();
    if (! position.hasValue())
        return;

    const juce::ScopedLock sl(sharedData->getSettingsLock());
    auto stored = productSettings();
    // A position may lack a tempo or a bar; the missing one keeps its stored value. The tempo
    // passes the same check as on reading, so one out of range is stored as 120.
    if (const auto bpm = position->getBpm())
        stored.setProperty(tempoId, storedTempo(*bpm), nullptr);
    // The trip through text and back applies the reader's limits before storing: 7/8 comes back as
    // "7/8", while 5/64 is stored as "4/4".
    if (const auto signature = position->getTimeSignature())
        stored.setProperty(timeSignatureId, signatureText(storedSignature(signatureText(*signature))), nullptr);
}

//==== The processor's state ==============================================================================
juce::File StandaloneHolder::lastStateFile() const
{
    const auto path = settings != nullptr ? settings->getValue(lastStateFileKey) : juce::String();
    // The path is tested first because juce::File expects an absolute one. With no settings or no
    // remembered file, the chooser starts in the user's documents folder.
    return juce::File::isAbsolutePath(path) ? juce::File(path)
                                            : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

void StandaloneHolder::rememberStateFile(const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue(lastStateFileKey, file.getFullPathName());
}

void StandaloneHolder::savePluginState()
{
    // Without settings there is nowhere to keep the state, and without a processor no state to ask
    // for.
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation(data);
    // This is JUCE's own Base64 form, with the size in front, so it must be read back with
    // MemoryBlock::fromBase64Encoding() and not a general decoder.
    settings->setValue(stateKey, data.toBase64Encoding());
}

void StandaloneHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    // Text that doesn't decode, or decodes to no bytes, leaves the processor in the state it has.
    if (data.fromBase64Encoding(settings->getValue(stateKey)) && data.getSize() > 0)
        processor->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
}

void StandaloneHolder::askUserToSaveState()
{
    // The chooser is a member because launchAsync() returns at once and the dialog needs it until
    // the user is done. As the holder owns it, the callback's captured this stays valid. Saving
    // and loading share the member, so a new request replaces the earlier chooser.
    stateFileChooser = std::make_unique<juce::FileChooser>("Save current state", lastStateFile());
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    stateFileChooser->launchAsync(flags, [this](const juce::FileChooser& chooser) {
        const auto file = chooser.getResult();
        // A cancelled dialog gives an empty File. The processor is looked up now, not at launch,
        // because resetToDefaultState() can have replaced it while the dialog was open.
        if (file == juce::File() || processor == nullptr)
            return;
        // Remembered before the write, so the next dialog starts at this file even if writing
        // fails.
        rememberStateFile(file);
        juce::MemoryBlock data;
        processor->getStateInformation(data);
        // The file holds the processor's raw bytes, not the Base64 text used in the settings.
        // replaceWithData() writes a temporary file first, so a failed write leaves an existing
        // file's contents alone.
        if (! file.replaceWithData(data.getData(), data.getSize()))
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error whilst saving",
                                                   "Couldn't write to the specified file!");
    });
}

void StandaloneHolder::askUserToLoadState()
{
    stateFileChooser = std::make_unique<juce::FileChooser>("Load a saved state", lastStateFile());
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    stateFileChooser->launchAsync(flags, [this](const juce::FileChooser& chooser) {
        // As when saving, a cancelled dialog or a missing processor ends the request before the
        // remembered file changes.
        const auto file = chooser.getResult();
        if (file == juce::File() || processor == nullptr)
            return;
        rememberStateFile(file);
        juce::MemoryBlock data;
        // Only a failed read brings up the message; the processor gets the bytes just as they
        // stand in the file.
        if (file.loadFileAsData(data))
            processor->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        else
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error whilst loading",
                                                   "Couldn't read from the specified file!");
    });
}
