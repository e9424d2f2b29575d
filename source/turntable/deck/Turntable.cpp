#include "turntable/deck/Turntable.h"

#include "online/LibraryManager.h"
#include "turntable/deck/TurntableEffectsHost.h"
#include "turntable/deck/TurntableManager.h"
#include "turntable/platter/TurntableMidiAdaptor.h"
#include "turntable/vinyl/VinylAdaptor.h"

juce::AudioProcessor::BusesProperties Turntable::deckBuses()
{
    return BusesProperties()
        .withInput("In", juce::AudioChannelSet::stereo(), true)
        .withOutput("Out", juce::AudioChannelSet::stereo(), true);
}

Turntable::Turntable(TurntableManager* owner)
    : InternalPlugin(deckBuses()), library(sharedData->getLibrary()), manager(owner), speedQueue(new LockFreeQueue()),
      gainQueue(new LockFreeQueue())
{
    mouseScratch = 1.0f;
    // The deck's sound is its scene inside the main processor's, never a preset of its own; and its input
    // is the timecode carrier, which must not reach its output through a fade.
    setLoadDefaultPreset(false);
    setFadesToSilence(true);
    getInputNode().setPluginName("turntable");
    getOutputNode().setPluginName("turntable");

    auto& out = getOutputNode();
    out.mute.setButtonMode(MidiParam::momentary);
    out.mute.setMaxRange(0.0f, 1.0f);
    // The deck's gain curve carries the output volume to the sample; the node itself then leaves the
    // volume alone, or the deck would be attenuated twice.
    out.volume.getParam()->setRealTimeRecording(true);
    out.setVolumeAppliedByOwner(true);

    vinylAdaptor = std::make_unique<VinylAdaptor>(this);
    createParameters();

    midiAdaptor = std::make_unique<TurntableMidiAdaptor>(this);
    auto chain = std::make_unique<TurntableEffectsHost>(this);
    chain->setDisplayName("Turntable " + juce::String((manager != nullptr ? manager->getNumTurntables() : 0) + 1));
    setEffectsHost(std::move(chain));

    // Sized here, on the creating thread, so that the audio thread never waits for a reader's first look.
    speedQueue->setTotalSize(displayQueueSize);
    gainQueue->setTotalSize(displayQueueSize);

    // A deck made off the message thread (a host building the plug-in elsewhere) subscribes from there.
    const auto subscribe = [](Turntable& deck) {
        deck.vinylAdaptor->addChangeListener(&deck);
        deck.startTimer(100);
    };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        subscribe(*this);
    else
    {
        juce::WeakReference<InternalPlugin> weak(this);
        juce::MessageManager::callAsync([weak, subscribe] {
            if (auto* self = dynamic_cast<Turntable*>(weak.get()))
                subscribe(*self);
        });
    }

    initParams();

    // The deck reacts to its own parameters through their change callbacks, which run outside JUCE's
    // per-parameter listener lock: its reactions write other parameters, and doing that inside that lock
    // could deadlock against another thread writing them the other way round.
    for (auto* p : params)
        p->removeListener(this);
    for (int i = 0; i < params.size(); ++i)
        params.getUnchecked(i)->changeCallback = [this, i] {
            parameterValueChanged(i, params.getUnchecked(i)->getValue());
        };
}

Turntable::~Turntable()
{
    stopTimer();
    stopLoadThreads();
    for (auto* p : params)
        p->changeCallback = nullptr;
    vinylAdaptor->removeChangeListener(this);
    if (auto* chain = getEffectsHost())
        chain->removeChangeListener(this);
    midiAdaptor.reset();
    vinylAdaptor.reset();
}

juce::Array<SamplePlayer*> Turntable::getSamplers() const
{
    return manager != nullptr ? manager->getSamplers() : juce::Array<SamplePlayer*>();
}

int Turntable::getIndex() const { return manager != nullptr ? manager->indexOf(this) : 0; }

void Turntable::scanDirectory(juce::File folder)
{
    if (library != nullptr)
        library->scanDirectory(folder);
}

void Turntable::downloadFile(const juce::URL& address)
{
    if (library != nullptr)
        library->downloadFile(address);
}

juce::Colour Turntable::getColor() const
{
    const auto base = juce::LookAndFeel::getDefaultLookAndFeel().findColour(10005);
    const float turn = getIndex() <= 0 ? 0.3f : -0.3f;
    return base.withRotatedHue(turn);
}

void Turntable::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == vinylAdaptor.get())
        sendChangeMessage();
    InternalPlugin::changeListenerCallback(source);
}

bool Turntable::isOnAudioThread() const noexcept
{
    const auto id = audioThread.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}
