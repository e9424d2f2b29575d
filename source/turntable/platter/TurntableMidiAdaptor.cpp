// The platter's construction, control filter, devices, settings and the message thread's share of its work.
#include "turntable/platter/TurntableMidiAdaptor.h"

#include "framework/util/SharedHelpers.h"
#include "turntable/deck/Turntable.h"
#include "turntable/midi/MidiControllerProfileManager.h"
#include "turntable/platter/MidiDeviceDirectory.h"

#include <cmath>

namespace
{
constexpr int workIntervalMs = 10;
constexpr float butterworthQ = 0.70710677f;

// One predicate for all adaptors; while it is null, JUCE's own answer counts.
TurntableMidiAdaptor::StandalonePredicate standalonePredicate = nullptr;

// The deck's parameter under its learn name, or a private one when the deck has too few.
std::unique_ptr<MidiParam> aliasOf(Turntable* deck, int index, const juce::String& fallbackName)
{
    // With 42 parameters in the deck, index 41 is still the deck's own and index 42 gets the
    // private 0..1 parameter.
    if (deck != nullptr && index < deck->getParamArray().size())
    {
        auto& p = *deck->getParamArray().getUnchecked(index);
        const auto name = p.getIdentifier().toString().isNotEmpty() ? p.getIdentifier().toString() : "invalid";
        return std::make_unique<MidiParam>(name, p);
    }
    return std::make_unique<MidiParam>(fallbackName, juce::NormalisableRange<float> { 0.0f, 1.0f });
}

// The stored mode, whatever the settings file holds: text that is no whole number, or a huge or
// non-finite one, gives the default.
int storedMode(const juce::var& value)
{
    // Text is checked before conversion, because reading a number from a string stops at the first
    // character that does not fit: "3abc" would otherwise count as 3.
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || ! text.trimCharactersAtStart("-").containsOnly("0123456789"))
            return TurntableMidiAdaptor::genericVelocity;
    }
    const auto number = static_cast<double>(value);
    // Checked before the cast, since converting a double that does not fit an int is undefined.
    if (! std::isfinite(number) || std::abs(number) > 1.0e6)
        return TurntableMidiAdaptor::genericVelocity;
    // Drops the fraction: a stored 2.7 gives 2.
    return static_cast<int>(number);
}
} // namespace

// matches takes a position in this list, so reordering it changes what each index stands for.
TurntableMidiAdaptor::MidiMap_Turntable::MidiMap_Turntable()
    : templates { juce::MidiMessage::controllerEvent(1, 0, 127), juce::MidiMessage::noteOn(2, 7, 1.0f),
                  juce::MidiMessage::controllerEvent(2, 9, 1),   juce::MidiMessage::pitchWheel(2, 0),
                  juce::MidiMessage::controllerEvent(2, 0, 1),   juce::MidiMessage::noteOn(3, 7, 1.0f),
                  juce::MidiMessage::controllerEvent(3, 9, 1),   juce::MidiMessage::pitchWheel(3, 0),
                  juce::MidiMessage::controllerEvent(3, 0, 1) }
{}

// Compares the status byte (kind and channel) and the first data byte but not the value: template
// 0 is b0 00 7f, and b0 00 05 matches it too. The index is not checked and must lie within the
// templates.
bool TurntableMidiAdaptor::MidiMap_Turntable::matches(int index, const juce::uint8* data, int size) const noexcept
{
    const auto& t = templates[static_cast<size_t>(index)];
    const auto* raw = t.getRawData();
    return size >= 2 && size == t.getRawDataSize() && data[0] == raw[0] && data[1] == raw[1];
}

// The profile manager is made before the controller output is opened, and is then given whatever
// sink resulted. If none was opened it gets null and queues no output.
TurntableMidiAdaptor::TurntableMidiAdaptor(Turntable* owner)
    : deck(owner), sensitivity(aliasOf(owner, 41, "Sensitivity")), friction(aliasOf(owner, 42, "Friction")),
      freq("Freq", juce::NormalisableRange<float> { 10.0f, 50.0f }),
      bw("BW", juce::NormalisableRange<float> { 0.0f, 100.0f })
{
    // Skews before values: a skew change keeps the normalised position, not the plain value.
    freq.setSkewFactorFromMidPoint(25.0);
    freq.setUnits("Hz");
    freq.setParamValue(25.0f);
    freq.setDefaultValue(0.5f, true);
    freq.setName("Freq");
    bw.setUnits("%");
    bw.setParamValue(75.0f);
    bw.setDefaultValue(25.0f, false);
    bw.setName("BW");
    freq.addChangeListener(this);
    bw.addChangeListener(this);

    freqArray.ensureStorageAllocated(reservedSpeedValues);

    profileManager = std::make_unique<MidiControllerProfileManager>();
    if (deck != nullptr)
        profileManager->setParameters(&deck->getParamArray());

    openControllerOutput();
    profileManager->setOutput(t7Output.get());
}

TurntableMidiAdaptor::~TurntableMidiAdaptor()
{
    // Cleared first, so that a call still waiting from listenToDevice finds null and returns.
    masterReference.clear();
    workTimer.stopTimer();
    freq.removeChangeListener(this);
    bw.removeChangeListener(this);
    // The manager uses the sink without owning it, so it must go before the sink does.
    profileManager.reset();
    t7Output.reset();
}

//==== Preparation and the control filter ===============================================================
void TurntableMidiAdaptor::setSampleRate(int rate)
{
    sampleRate = rate;
    // A ramp lasts 5 ms in whole samples, rounded down: 240 at 48000 Hz, 220 at 44100 Hz.
    rampLength = static_cast<juce::int32>(std::floor(static_cast<double>(rate) * 0.005));
    rampValue = rampTarget = 0.0f;
    rampSamplesLeft = 0;
    rebuildControlFilter();

    // No block runs while the deck prepares: the filter starts afresh at the new rate.
    const juce::SpinLock::ScopedLockType sl(filterLock);
    // Taking the flag here uses up the design just queued, so that it is not applied a second time
    // at the next block.
    if (filterPending.exchange(false))
        controlFilter.setLowPass(sampleRate, pendingCutoff, pendingQ);
}

void TurntableMidiAdaptor::reserveBlock(int maxBlock) { freqArray.ensureStorageAllocated(juce::jmax(1, maxBlock)); }

void TurntableMidiAdaptor::rebuildControlFilter()
{
    // Without a rate the cutoff has no valid limits; setSampleRate calls this again once there is
    // one.
    if (sampleRate == 0.0)
        return;
    // Kept between a tiny positive frequency and half the sample rate, the highest a digital
    // filter can represent.
    const double cutoff = juce::jlimit(1.0 / sampleRate, sampleRate * 0.5, static_cast<double>(freq.getParamValue()));
    // A higher BW lowers q: a value of 0 gives 0.707, 0.75 gives 0.4 * 0.707 = 0.283, and 1 gives
    // 0.2 * 0.707 = 0.141.
    const auto bracket = static_cast<float>(1.0 - 0.8 * static_cast<double>(bw.getValue()));
    const double q = static_cast<double>(bracket * butterworthQ);

    // The audio thread takes the new design at its next block, settled at the speed it last produced.
    const juce::SpinLock::ScopedLockType sl(filterLock);
    // Both numbers change under the lock, so a cutoff is not paired with the q of another design.
    pendingCutoff = cutoff;
    pendingQ = q;
    filterPending = true;
}

void TurntableMidiAdaptor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &freq || source == &bw)
        rebuildControlFilter();
}

//==== Devices ==========================================================================================
TurntableMidiAdaptor::StandalonePredicate TurntableMidiAdaptor::setStandalonePredicate(StandalonePredicate p)
{
    // The swap leaves the previous predicate in p, so a caller can restore it afterwards.
    std::swap(standalonePredicate, p);
    return p;
}

bool TurntableMidiAdaptor::isStandaloneProgram()
{
    return standalonePredicate != nullptr ? standalonePredicate() : juce::JUCEApplicationBase::isStandaloneApp();
}

void TurntableMidiAdaptor::listenToDevice(juce::String deviceName)
{
    // Stored before the stand-alone check, so saveSettings keeps the choice even where no input is
    // touched.
    preferredDevice = deviceName;
    // A stand-alone program chooses its inputs in its own device setup.
    if (isStandaloneProgram())
        return;

    // Settings load on the load/save thread: the device manager is reached from the message thread.
    juce::MessageManager::callAsync([weak = juce::WeakReference<TurntableMidiAdaptor>(this), deviceName] {
        // The adaptor may have been deleted before this call runs; the weak reference then gives
        // null. The device name was captured by value for the same reason.
        auto* adaptor = weak.get();
        if (adaptor == nullptr)
            return;
        auto directory = MidiDeviceDirectory::get(adaptor->sharedData->getDeviceManager());
        const bool all = deviceName.startsWithIgnoreCase("all");
        // Inputs that do not match are switched off, not left as they were. Unless the name starts
        // with "all", it must match exactly, including case.
        for (const auto& input : directory->getInputs())
            directory->setInputEnabled(input.identifier, all || input.name == deviceName);
    });
}

void TurntableMidiAdaptor::openControllerOutput()
{
    if (! sharedData->isUserAdmin())
        return;
    auto directory = MidiDeviceDirectory::get(sharedData->getDeviceManager());
    // If several outputs carry the name, the last one that opens is kept and replaces those before
    // it. An output that fails to open leaves t7Output as it was.
    for (const auto& output : directory->getOutputs())
        if (output.name.equalsIgnoreCase(herculesOutputName))
            if (auto sink = directory->openOutput(output.identifier))
                t7Output = std::move(sink);
    updateTimer();
}

//==== Settings =========================================================================================
void TurntableMidiAdaptor::saveSettings(juce::ValueTree deckSettings)
{
    if (! deckSettings.isValid())
        return;
    auto node = deckSettings.getOrCreateChildWithName(settingsId, nullptr);
    node.setProperty(preferredDeviceId, preferredDevice, nullptr);
    node.setProperty(modeId, platterMode.load(), nullptr);
    node.setProperty(useControlId, useControl.load(), nullptr);
    // These two write to the deck's tree itself, not to the child node above; loadSettings reads
    // them back from the same tree.
    freq.saveSettings(deckSettings);
    bw.saveSettings(deckSettings);
}

void TurntableMidiAdaptor::loadSettings(juce::ValueTree deckSettings)
{
    if (! deckSettings.isValid())
        return;
    // A missing child gives an invalid tree, whose getProperty returns the fallback. Settings
    // without this node therefore load as "all", generic velocity and control in use.
    const auto node = deckSettings.getChildWithName(settingsId);
    listenToDevice(node.getProperty(preferredDeviceId, "all").toString());
    platterMode = storedMode(node.getProperty(modeId, static_cast<int>(genericVelocity)));
    useControl = static_cast<bool>(node.getProperty(useControlId, true));
    freq.loadSettings(deckSettings);
    bw.loadSettings(deckSettings);
}

//==== Work the audio thread leaves for the message thread =============================================
void TurntableMidiAdaptor::updateTimer()
{
    // An open output is enough to keep the timer running, because a play state can be waiting at
    // any tick. The learn flags and slot need it only until their work is done.
    const bool needed = t7Output != nullptr || learnForward.load() || learnBack.load()
                        || learnSlot.state.load() != LearnSlot::empty;
    // Started only when stopped: startTimer on a running timer restarts its countdown, so frequent
    // calls would keep putting off the next tick.
    if (needed && ! workTimer.isTimerRunning())
        workTimer.startTimer(workIntervalMs);
    else if (! needed && workTimer.isTimerRunning())
        workTimer.stopTimer();
}

void TurntableMidiAdaptor::deliverPendingWork()
{
    commitLearn();
    sendPlayStates();
    // Comes last to judge the state that commitLearn left behind, and so lets the timer stop
    // itself from its own tick.
    updateTimer();
}

void TurntableMidiAdaptor::sendPlayStates()
{
    if (t7Output == nullptr)
        return;
    for (int d = 0; d < static_cast<int>(pendingPlayState.size()); ++d)
    {
        // Reads the state and marks it as sent in one atomic step, so a change stored meanwhile by
        // another thread is not lost. Of several changes between two ticks only the latest is
        // sent.
        const int state = pendingPlayState[static_cast<size_t>(d)].exchange(-1);
        if (state < 0)
            continue;
        const float velocity = state != 0 ? 1.0f : 0.0f;
        juce::MidiBuffer block;
        // Deck 0 is on channel 2, deck 1 on channel 3. A stopped deck sends velocity 0, which MIDI
        // treats as note off. The block goes out at once, so positions 2 and 4 only fix the order.
        block.addEvent(juce::MidiMessage::noteOn(d + 2, 7, velocity), 2);
        block.addEvent(juce::MidiMessage::noteOn(d + 2, 127, velocity), 4);
        t7Output->sendBlockNow(block);
    }
}
