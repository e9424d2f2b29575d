/*
 * Feeds a hosted VST3 instance one block at a time through its IAudioProcessor, with MIDI
 * translated into the SDK's own parameter and event lists. The constructor asks the instance for
 * its component, takes the processor interface from it and builds audio buffers for the buses the
 * component reports. processBlock then empties the lists, turns controller-like messages into
 * parameter points and notes into events, fills the transport context, calls process and copies
 * the first output bus into the caller's buffer. Lists, buffers and the sample position live in
 * Impl from block to block, so processBlock may be called only when isValid() is true.
 */
#include "support/Vst3TimedMidi.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow-field-in-constructor", "-Wnon-virtual-dtor", "-Wshadow",
                                    "-Wunused-parameter", "-Wdeprecated-declarations", "-Wextra-semi")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <vector>

using namespace Steinberg;

namespace
{
// The wrapper numbers its controller parameters from this id: 130 controllers (with pitch bend and
// channel pressure) for each of the 16 channels, as it does for a processor with managed parameters.
constexpr Vst::ParamID controllerParamOffset = 0x6d636d00;
// Capacity of each parameter's queue and, separately, of the event list. Both are sized once, and
// an entry past the limit is refused with kResultFalse.
constexpr int maximumPointsPerBlock = 2048;

// Stack-owned COM objects: the plug-in borrows them for the length of one process call.
#define TIMED_MIDI_UNOWNED_COM(Interface)                                                                              \
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override                                          \
    {                                                                                                                  \
        if (FUnknownPrivate::iidEqual(wanted, Interface::iid) || FUnknownPrivate::iidEqual(wanted, FUnknown::iid))     \
        {                                                                                                              \
            *obj = this;                                                                                               \
            return kResultOk;                                                                                          \
        }                                                                                                              \
        *obj = nullptr;                                                                                                \
        return kNoInterface;                                                                                           \
    }                                                                                                                  \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                  \
    uint32 PLUGIN_API release() override { return 1; }

// The SDK's interfaces have no virtual destructors: these objects are never deleted through them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wnon-virtual-dtor")

struct Point
{
    // Samples from the start of the block.
    int32 offset;
    Vst::ParamValue value;
};

// The points of one parameter in one block, in the order addPoint gets them; nothing here sorts.
// processBlock walks a MidiBuffer, which is ordered by time, so the offsets it adds to a queue
// never go backwards.
class PointQueue final : public Vst::IParamValueQueue
{
public:
    TIMED_MIDI_UNOWNED_COM(Vst::IParamValueQueue)

    void reset(Vst::ParamID newId)
    {
        id = newId;
        // The old points stay in the array, but getPoint refuses an index at or above count, so
        // they cannot be read.
        count = 0;
    }
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        offset = points[static_cast<size_t>(index)].offset;
        value = points[static_cast<size_t>(index)].value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        if (count >= maximumPointsPerBlock)
            return kResultFalse;
        // index tells the caller where the point landed: 0 for the first, 2 for the third. Points
        // at the same offset stay separate, none replaces another.
        index = count;
        points[static_cast<size_t>(count++)] = { offset, value };
        return kResultTrue;
    }

private:
    Vst::ParamID id = 0;
    int32 count = 0;
    std::array<Point, maximumPointsPerBlock> points {};
};

// The parameters changed in one block, with a queue for each distinct id in order of first use.
// Three pitch wheel messages on channel 1 fill one queue with three points; a wheel message on
// channel 2 takes a second queue.
class Changes final : public Vst::IParameterChanges
{
public:
    TIMED_MIDI_UNOWNED_COM(Vst::IParameterChanges)

    Changes() : queues(16) {}

    // Only gives up the slots. A queue keeps its old id and points until addParameterData takes it
    // again and resets it.
    void clear() { used = 0; }
    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < used ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        // The search has to stop at used: slots beyond it still carry the ids of earlier blocks
        // and could match by mistake.
        for (int32 i = 0; i < used; ++i)
            if (queues[static_cast<size_t>(i)].getParameterId() == id)
            {
                index = i;
                return &queues[static_cast<size_t>(i)];
            }
        // The 17th distinct id of a block gets nullptr, and processBlock then drops that message.
        // Growing the vector here would move queues whose addresses have already been handed out.
        if (used >= static_cast<int32>(queues.size()))
            return nullptr;
        index = used;
        auto& queue = queues[static_cast<size_t>(used++)];
        queue.reset(id);
        return &queue;
    }

private:
    std::vector<PointQueue> queues;
    int32 used = 0;
};

// The events of one block in the order they were added, over storage that is created once and
// reused. Only the first used entries belong to the current block.
class Events final : public Vst::IEventList
{
public:
    TIMED_MIDI_UNOWNED_COM(Vst::IEventList)

    Events() : events(maximumPointsPerBlock) {}

    void clear() { used = 0; }
    int32 PLUGIN_API getEventCount() override { return used; }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= used)
            return kResultFalse;
        e = events[static_cast<size_t>(index)];
        return kResultTrue;
    }
    tresult PLUGIN_API addEvent(Vst::Event& e) override
    {
        if (used >= static_cast<int32>(events.size()))
            return kResultFalse;
        // Stores a copy, so the caller's Event need not outlive the call.
        events[static_cast<size_t>(used++)] = e;
        return kResultTrue;
    }

private:
    std::vector<Vst::Event> events;
    int32 used = 0;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The controller parameter and its normalised value for a controller-like message, as a host maps them.
bool toControllerParam(const juce::MidiMessage& m, Vst::ParamID& id, Vst::ParamValue& value)
{
    // Stays -1 for a message that is none of the three kinds below; id and value are then left as
    // they came.
    int controller = -1;
    if (m.isController())
    {
        controller = m.getControllerNumber();
        // Seven bits to 0..1: 0 gives 0.0, 64 about 0.504 and 127 exactly 1.0.
        value = m.getControllerValue() / 127.0;
    }
    else if (m.isPitchWheel())
    {
        controller = Vst::kPitchBend;
        // Fourteen bits to 0..1: the wheel's centre, 8192, gives just over 0.5 (8192 / 16383).
        value = m.getPitchWheelValue() / 16383.0;
    }
    else if (m.isChannelPressure())
    {
        controller = Vst::kAfterTouch;
        value = m.getChannelPressureValue() / 127.0;
    }
    if (controller < 0)
        return false;
    // JUCE counts channels from 1, the ids count them from 0. Controller 7 on channel 3 is 2 * 130
    // + 7 = 267 above controllerParamOffset.
    id = controllerParamOffset + static_cast<Vst::ParamID>((m.getChannel() - 1) * Vst::kCountCtrlNumber + controller);
    return true;
}

// Asked only about messages that toControllerParam turned down. It returns false for what is not a
// note, a program change for example, and such a message is not passed on.
bool toNoteEvent(const juce::MidiMessage& m, int offset, Vst::Event& e)
{
    e = {};
    e.busIndex = 0;
    e.sampleOffset = offset;
    e.flags = Vst::Event::kIsLive;
    // JUCE's isNoteOn is false for a note-on of velocity 0 and its isNoteOff is true, so that
    // message goes out as a note-off.
    if (m.isNoteOn())
    {
        e.type = Vst::Event::kNoteOnEvent;
        // In the struct's order: channel from 0, pitch, tuning, velocity in 0..1, length and note
        // id. The id -1 means none, here and in the note-off, so channel and pitch alone tell
        // which note ends.
        e.noteOn = { static_cast<int16>(m.getChannel() - 1),
                     static_cast<int16>(m.getNoteNumber()),
                     0.0f,
                     m.getFloatVelocity(),
                     0,
                     -1 };
        return true;
    }
    if (m.isNoteOff())
    {
        e.type = Vst::Event::kNoteOffEvent;
        e.noteOff = { static_cast<int16>(m.getChannel() - 1), static_cast<int16>(m.getNoteNumber()),
                      m.getFloatVelocity(), -1, 0.0f };
        return true;
    }
    return false;
}
} // namespace

// What outlasts a block. The bus structs and ProcessData hold raw pointers into these members, so
// the vectors must keep their size once the constructor is done.
struct Vst3TimedMidi::Impl
{
    // Owns one reference, taken by queryInterface and given back in the destructor; nullptr means
    // that the constructor failed.
    Vst::IAudioProcessor* processor = nullptr;
    juce::String error;
    double rate = 44100.0;
    // Three layers for each direction: the samples, an array of channel pointers per bus, and the
    // SDK's bus structs that point at those arrays.
    std::vector<juce::AudioBuffer<float>> inputBuffers, outputBuffers;
    std::vector<Vst::AudioBusBuffers> inputs, outputs;
    std::vector<std::vector<float*>> inputPointers, outputPointers;
    // The output lists give the plug-in somewhere to write; the next block clears them unread.
    Changes changes, outputChanges;
    Events events, outputEvents;
    Vst::ProcessContext context {};
    // The total length of the blocks processed so far, used as the project time when the play head
    // gives none.
    int64 samplePosition = 0;

    ~Impl()
    {
        if (processor != nullptr)
            processor->release();
    }
};

Vst3TimedMidi::Vst3TimedMidi(juce::AudioPluginInstance& instance, int maximumBlockSize, double sampleRate)
    : impl(std::make_unique<Impl>())
{
    // JUCE calls the visitor's method for the instance's own format, so component stays nullptr
    // unless the instance is a VST3.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions(visitor);
    if (visitor.component == nullptr)
    {
        impl->error = "not a VST3 instance";
        return;
    }
    void* processor = nullptr;
    // Success adds a reference to the processor, which Impl releases. The component pointer is
    // only borrowed from the instance.
    if (visitor.component->queryInterface(Vst::IAudioProcessor::iid, &processor) != kResultOk || processor == nullptr)
    {
        impl->error = "the component has no audio processor";
        return;
    }
    impl->processor = static_cast<Vst::IAudioProcessor*>(processor);
    impl->rate = sampleRate;

    // Appends a buffer, a pointer array and a bus struct for each audio bus of one direction,
    // keeping the component's bus order.
    const auto makeBuses = [&](Vst::BusDirection direction, std::vector<juce::AudioBuffer<float>>& buffers,
                               std::vector<std::vector<float*>>& pointers, std::vector<Vst::AudioBusBuffers>& buses) {
        const auto count = visitor.component->getBusCount(Vst::kAudio, direction);
        for (int32 b = 0; b < count; ++b)
        {
            Vst::BusInfo info {};
            visitor.component->getBusInfo(Vst::kAudio, direction, b, info);
            buffers.emplace_back(juce::jmax(1, static_cast<int>(info.channelCount)), maximumBlockSize);
        }
        // A loop of its own, because growing buffers may relocate the AudioBuffer objects in it:
        // channel pointers are taken only once the vector has its final size.
        for (auto& buffer : buffers)
        {
            pointers.emplace_back(buffer.getArrayOfWritePointers(),
                                  buffer.getArrayOfWritePointers() + buffer.getNumChannels());
            Vst::AudioBusBuffers bus;
            bus.numChannels = buffer.getNumChannels();
            // pointers may still grow after this. Moving an inner vector keeps its heap array, so
            // the address stays good.
            bus.channelBuffers32 = pointers.back().data();
            buses.push_back(bus);
        }
    };
    makeBuses(Vst::kInput, impl->inputBuffers, impl->inputPointers, impl->inputs);
    makeBuses(Vst::kOutput, impl->outputBuffers, impl->outputPointers, impl->outputs);
}

Vst3TimedMidi::~Vst3TimedMidi() = default;

bool Vst3TimedMidi::isValid() const { return impl->processor != nullptr; }

juce::String Vst3TimedMidi::getError() const { return impl->error; }

void Vst3TimedMidi::processBlock(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                 const juce::AudioPlayHead* playHead)
{
    auto& s = *impl;
    const int n = buffer.getNumSamples();
    // Without this the last block's points and notes would be sent again.
    s.changes.clear();
    s.events.clear();
    s.outputChanges.clear();
    s.outputEvents.clear();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // Keeps each message inside the block: with n = 512, position 600 becomes 511 and -3
        // becomes 0.
        const int offset = juce::jlimit(0, n - 1, metadata.samplePosition);
        Vst::ParamID id = 0;
        Vst::ParamValue value = 0.0;
        Vst::Event event {};
        if (toControllerParam(message, id, value))
        {
            int32 index = 0;
            if (auto* queue = s.changes.addParameterData(id, index))
                queue->addPoint(offset, value, index);
        }
        else if (toNoteEvent(message, offset, event))
            s.events.addEvent(event);
    }
    for (auto& input : s.inputBuffers)
        input.clear();
    for (auto& output : s.outputBuffers)
        output.clear();

    // Starting from zero drops the state flags of the last block. Tempo, time signature and
    // musical position count as given only when their flag is set below.
    s.context = {};
    s.context.sampleRate = s.rate;
    s.context.projectTimeSamples = s.samplePosition;
    if (const auto position = playHead != nullptr ? playHead->getPosition() : juce::nullopt)
    {
        // Replaces the running count for this block only; samplePosition still advances by n after
        // the call.
        if (const auto time = position->getTimeInSamples())
            s.context.projectTimeSamples = *time;
        if (position->getIsPlaying())
            s.context.state |= Vst::ProcessContext::kPlaying;
        if (const auto bpm = position->getBpm())
        {
            s.context.tempo = *bpm;
            s.context.state |= Vst::ProcessContext::kTempoValid;
        }
        if (const auto signature = position->getTimeSignature())
        {
            s.context.timeSigNumerator = signature->numerator;
            s.context.timeSigDenominator = signature->denominator;
            s.context.state |= Vst::ProcessContext::kTimeSigValid;
        }
        if (const auto ppq = position->getPpqPosition())
        {
            // Both sides count in quarter notes, so the value needs no conversion.
            s.context.projectTimeMusic = *ppq;
            s.context.state |= Vst::ProcessContext::kProjectTimeMusicValid;
        }
    }

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    // May be less than the maximum block size but not more, since the bus buffers hold no more
    // samples.
    data.numSamples = n;
    data.numInputs = static_cast<int32>(s.inputs.size());
    data.numOutputs = static_cast<int32>(s.outputs.size());
    data.inputs = s.inputs.empty() ? nullptr : s.inputs.data();
    data.outputs = s.outputs.empty() ? nullptr : s.outputs.data();
    data.inputParameterChanges = &s.changes;
    data.outputParameterChanges = &s.outputChanges;
    data.inputEvents = &s.events;
    data.outputEvents = &s.outputEvents;
    data.processContext = &s.context;
    s.processor->process(data);
    // With no play head, blocks of 512 samples start at 0, 512, 1024 and so on.
    s.samplePosition += n;

    // From the raw channels: the plug-in wrote them behind the buffer's back, so its "clear" flag is stale.
    if (! s.outputPointers.empty())
        for (int c = 0; c < juce::jmin(buffer.getNumChannels(), static_cast<int>(s.outputPointers.front().size())); ++c)
            buffer.copyFrom(c, 0, s.outputPointers.front()[static_cast<size_t>(c)], n);
}
