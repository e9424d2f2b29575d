/*
 * Common ground for the modulation sources: their look, their links to parameters, their running
 * states and the pass that adds their output to the targets. A driver first calls syncStatesArray
 * to pair every source with a state, and after the sources have run calls accumulateModValues,
 * which adds each state's output, scaled by link depth, to the linked parameters. For display,
 * updateQueue pushes a state's last output into a queue that the history getters drain into a
 * ring. linkLock guards the links and stateLock the active states; the block-rate routines only
 * try these locks and skip their work when one is held.
 */
#include "modulation/sources/AutoMod.h"

#include <atomic>
#include <cmath>

namespace
{
// Look-and-feel colour every source's colour is derived from.
constexpr int sourceBaseColourId = 10020;

// Shared by all sources in the process and never lowered here, so deleting a source does not free
// its hue for the next one.
std::atomic<int> sourcesConstructed { 0 };

juce::Colour nextSourceColour()
{
    // Each new source turns the hue a tenth of the circle further, so the eleventh comes back to
    // the hue of the first. The atomic increment gives every constructor its own count.
    const auto count = static_cast<float>(++sourcesConstructed);
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    // Before the look-and-feel defines the colour, a red of the same saturation and brightness stands in.
    const auto base = lf.isColourSpecified(sourceBaseColourId) ? lf.findColour(sourceBaseColourId) : juce::Colours::red;
    return base.withSaturation(0.9f).withAlpha(1.0f).withBrightness(0.9f).withRotatedHue(count * 0.1f);
}

// Each inner list becomes a sub-path of its own, so separate strokes such as the parts of a plus
// sign are not joined by a line.
juce::Path polyline(std::initializer_list<std::initializer_list<juce::Point<float>>> strokes)
{
    juce::Path p;
    for (const auto& stroke : strokes)
    {
        bool first = true;
        for (const auto& pt : stroke)
        {
            if (first)
                p.startNewSubPath(pt);
            else
                p.lineTo(pt);
            first = false;
        }
    }
    return p;
}

std::unique_ptr<MidiParam> makeSwitch(const juce::String& name, bool on)
{
    // The interval of 1 in the range leaves just the two values 0 and 1.
    auto p = std::make_unique<MidiParam>(name, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f));
    p->setButtonMode(MidiParam::toggle);
    p->getParam()->setWholeStep();
    p->setDefaultValue(on ? 1.0f : 0.0f, true);
    p->setParamValue(on ? 1.0f : 0.0f);
    return p;
}

// Kinds are recognised by their icon; the drawing is ours (the envelope follower and the curve share one).
juce::Path kindIcon(AutoMod::MOD_TYPE kind)
{
    // There is no default case, so a compiler can warn when a new kind lacks an icon; a value
    // outside the enumerators gets an empty path.
    switch (kind)
    {
        case AutoMod::NONE: return polyline({ { { 0, 10 }, { 16, 10 } } });
        case AutoMod::LFO: return polyline({ { { 0, 10 }, { 4, 2 }, { 8, 10 }, { 12, 18 }, { 16, 10 } } });
        case AutoMod::ADSR: return polyline({ { { 0, 20 }, { 3, 0 }, { 7, 8 }, { 12, 8 }, { 16, 20 } } });
        case AutoMod::STEP_SEQUENCER:
            return polyline({ { { 0, 20 }, { 0, 8 }, { 5, 8 }, { 5, 14 }, { 10, 14 }, { 10, 4 }, { 16, 4 } } });
        case AutoMod::META: return polyline({ { { 8, 20 }, { 8, 0 } }, { { 2, 6 }, { 14, 6 } } });
        case AutoMod::MIDI: return polyline({ { { 0, 20 }, { 0, 0 }, { 8, 10 }, { 16, 0 }, { 16, 20 } } });
        case AutoMod::AUDIO:
            return polyline({ { { 0, 10 }, { 3, 4 }, { 5, 16 }, { 8, 0 }, { 11, 20 }, { 13, 6 }, { 16, 10 } } });
        case AutoMod::ENV_FOLLOWER:
        case AutoMod::CURVE: return polyline({ { { 0, 20 }, { 4, 6 }, { 8, 12 }, { 12, 3 }, { 16, 20 } } });
    }
    return {};
}
} // namespace

//==== Running state ==================================================================================
AutoMod::ModState::ModState()
{
    // This reserves memory but leaves both arrays at size 0. The output can later grow to
    // maxBlockSamples without allocating on the audio thread.
    inputSamples.ensureStorageAllocated(maxBlockSamples);
    output.ensureStorageAllocated(maxBlockSamples);
}

//==== Construction ===================================================================================
AutoMod::AutoMod() : colour(nextSourceColour())
{
    outputQueue.setTotalSize(outputQueueSize);
    // Filled to its full length at once, because the getters index it unchecked and may run before
    // any value has arrived.
    history.insertMultiple(0, 0.0f, historySize);

    syncParam = makeSwitch("Sync", false);
    syncParam->getParam()->setColor(juce::Colour(255, 215, 0), false);

    rangeParam = makeSwitch("Range", true);
    rangeParam->getParam()->setColor(juce::Colours::white, true);
    // An axis with a plus sign (unipolar), and an axis with a centre line, plus above and minus below (bipolar).
    rangeParam->getParam()->setIconPath(
        polyline({ { { 0, 0 }, { 0, 20 }, { 16, 20 } }, { { 6, 8 }, { 14, 8 } }, { { 10, 4 }, { 10, 12 } } }));
    rangeParam->getParam()->setOnIconPath(polyline({ { { 0, 0 }, { 0, 20 } },
                                                     { { 0, 10 }, { 16, 10 } },
                                                     { { 7, 3 }, { 13, 3 } },
                                                     { { 10, 0 }, { 10, 6 } },
                                                     { { 6, 16 }, { 14, 16 } } }));

    loopModeParam = makeSwitch("Loop Mode", true);
}

AutoMod::~AutoMod()
{
    // Comes first so that weak references to this source read null before its members are taken
    // apart.
    masterReference.clear();
    links.clear();
    boundParam = nullptr;
    currentState = nullptr;
    const juce::ScopedLock sl(stateLock);
    activeStates.clear();
}

//==== Virtual interface ==============================================================================
void AutoMod::trigger(bool) {}

void AutoMod::trigger(ModState::Ptr state, bool hardRestart)
{
    // A null state keeps the current one. The state is switched before the virtual call, so a
    // subclass that overrides only the one-argument form already works on the new state.
    if (state != nullptr && state != currentState)
        currentState = state;
    trigger(hardRestart);
}

void AutoMod::processAutomation(ModState::Ptr) {}

// Overrides call this before reading their own values, so links from the previous scene do not
// survive a load.
void AutoMod::loadScene(juce::ValueTree) { clearLinks(); }

void AutoMod::saveScene(juce::ValueTree) {}

//==== Kind, name, look ===============================================================================
void AutoMod::setType(MOD_TYPE newType)
{
    // Setting the same kind again sends no change message, which spares listeners a needless
    // refresh.
    if (newType == type)
        return;
    type = newType;
    sendChangeMessage();
}

juce::String AutoMod::getLabel(int kind)
{
    // Indexed by the kind's number, so the order must follow the values of MOD_TYPE; a number
    // outside the table gives "MOD".
    static const char* const labels[] = { "MOD", "LFO", "ENV", "ADSR", "SEQ", "META", "CURVE", "MIDI", "AUDIO" };
    return juce::isPositiveAndBelow(kind, static_cast<int>(std::size(labels))) ? labels[kind] : "MOD";
}

juce::String AutoMod::getName() const { return name.isNotEmpty() ? name : getLabel(type); }

juce::Path AutoMod::getIcon() const { return kindIcon(type); }

//==== Running states =================================================================================
void AutoMod::addState(ModState::Ptr state)
{
    const juce::ScopedLock sl(stateLock);
    // Adding a state twice keeps one entry, which is why removeState need only remove the first
    // match.
    activeStates.addIfNotAlreadyThere(state);
}

void AutoMod::removeState(ModState::Ptr state)
{
    const juce::ScopedLock sl(stateLock);
    activeStates.removeFirstMatchingValue(state);
}

int AutoMod::getNumActiveStates() const
{
    const juce::ScopedLock sl(stateLock);
    return activeStates.size();
}

AutoMod::ModState::Ptr AutoMod::getActiveState(int index) const
{
    const juce::ScopedLock sl(stateLock);
    // An index out of range gives a null pointer, so a caller looping over getNumActiveStates must
    // still check for null if states can be removed meanwhile.
    return activeStates[index];
}

void AutoMod::updateQueue(ModState::Ptr state)
{
    if (state == nullptr)
        return;

    // A busy lock costs the display one value instead of making the caller wait. Nothing is queued
    // either while no state is active or when the given state is not monitored.
    const juce::ScopedTryLock tl(stateLock);
    if (! tl.isLocked() || activeStates.isEmpty() || ! state->isMonitored)
        return;

    // Assigning the same pointer touches no reference count, so the steady state frees nothing here.
    if (currentState != state)
        currentState = state;
    const float last = state->getLastOutput();
    outputQueue.writeTo(&last, 1);
}

juce::Array<float> AutoMod::getLatestData()
{
    juce::Array<float> ordered;
    getLatestData(ordered);
    return ordered;
}

void AutoMod::pullHistory()
{
    // Fewer than three waiting values stay queued for a later call, so the newest output can show
    // up slightly late. All history getters pull through here into the same ring, so a value
    // fetched by one is still there for the others.
    if (outputQueue.getNumReady() >= 3)
        historyWritePos = (historyWritePos + outputQueue.readToArray(&history, historyWritePos)) % historySize;
}

void AutoMod::getLatestData(juce::Array<float>& ordered)
{
    pullHistory();
    ordered.ensureStorageAllocated(historySize);
    ordered.clearQuick();
    // The write position is the oldest slot, so reading starts there and wraps: with four slots
    // and a position of 1 the order is 1, 2, 3, 0, oldest to newest.
    for (int i = 0; i < historySize; ++i)
        ordered.add(history.getUnchecked((historyWritePos + i) % historySize));
}

float AutoMod::getLatestValue()
{
    pullHistory();
    // The newest value sits just before the write position. Adding historySize first keeps the
    // index from going negative when the position is 0.
    return history.getUnchecked((historyWritePos + historySize - 1) % historySize);
}

//==== Links ==========================================================================================
void AutoMod::addLink(MidiParam* param, float depth)
{
    if (param == nullptr)
        return;
    // The parameter's value object counts the links pointing at it; removeLink and clearLinks take
    // the count down again. The same parameter can be linked twice, which counts as two and adds
    // both depths.
    if (auto* pvo = param->getParam())
        ++pvo->linkCount;

    const juce::ScopedLock sl(linkLock);
    links.add({ param, depth });
}

void AutoMod::removeLink(int index)
{
    const juce::ScopedLock sl(linkLock);
    if (! juce::isPositiveAndBelow(index, links.size()))
        return;
    // The target may no longer have a value object, and the count is kept from dropping below 0.
    if (auto* pvo = links.getReference(index).getValueObject(); pvo != nullptr && pvo->linkCount > 0)
        --pvo->linkCount;
    // Later links move down by one, so an index obtained before this call may now mean another
    // link.
    links.remove(index);
}

void AutoMod::clearLinks()
{
    const juce::ScopedLock sl(linkLock);
    for (const auto& link : links)
        if (auto* pvo = link.getValueObject(); pvo != nullptr && pvo->linkCount > 0)
            --pvo->linkCount;
    links.clear();
}

void AutoMod::setLinkDepth(int index, float depth)
{
    const juce::ScopedLock sl(linkLock);
    if (juce::isPositiveAndBelow(index, links.size()))
        links.getReference(index).depth = depth;
}

int AutoMod::getNumLinks() const { return links.size(); }

ModLink AutoMod::getLink(int index) const
{
    const juce::ScopedLock sl(linkLock);
    // Returns a copy, which stays valid after the lock is released even if the link is then
    // removed. An index out of range gives a default link, so callers must check its target.
    return juce::isPositiveAndBelow(index, links.size()) ? links.getReference(index) : ModLink {};
}

int AutoMod::findLinkTo(const ParameterValueObject* valueObject) const
{
    if (valueObject == nullptr)
        return -1;
    const juce::ScopedLock sl(linkLock);
    // Compares value objects rather than MidiParam pointers, so another parameter object sharing
    // the same value also matches. The first of several links wins.
    for (int i = 0; i < links.size(); ++i)
        if (links.getReference(i).getValueObject() == valueObject)
            return i;
    return -1;
}

//==== Driver routines ================================================================================
void AutoMod::syncStatesArray(StateList& states, const SourceList& sources)
{
    // Both lists stay locked, sources before states, until their sizes agree. Code that takes both
    // locks must keep this order to avoid a deadlock.
    const juce::ScopedLock sourceLock(sources.getLock());
    const juce::ScopedLock statesLock(states.getLock());

    while (states.size() < sources.size())
    {
        ModState::Ptr fresh(new ModState());
        states.add(fresh);
        // The state is already in the list, so size() - 1 is its index and also that of its
        // source: with three sources and one state, the loop fills indices 1 and 2.
        if (auto* source = sources.getObjectPointerUnchecked(states.size() - 1))
            source->addState(fresh);
    }
    while (states.size() > sources.size())
        states.removeLast();
}

void AutoMod::accumulateModValues(const SourceList& sources, const StateList& states, const StateList& extraStates,
                                  int numSamples, bool growOutputs, bool audioRate, const ParameterValueObject* onlyFor)
{
    for (int i = 0; i < sources.size(); ++i)
    {
        const auto source = sources[i]; // a reference of our own, taken under the list's lock
        // Audio followers are left out because they add their own per-sample signal to the targets
        // in their audio-rate pass.
        if (source == nullptr || ! source->enabled || source->type == NONE || source->type == AUDIO)
            continue;

        // Both lists are indexed by the source's own position, so extraStates must line up with
        // sources from index 0 rather than continue where states ends. A null entry in states
        // skips the source without consulting extraStates.
        auto state = i < states.size() ? states[i] : extraStates[i];
        if (state == nullptr)
            continue;

        // Growing appends zeros and keeps the samples already there. It stays within the memory
        // the state reserved as long as numSamples does not exceed maxBlockSamples.
        if (growOutputs && state->output.size() < numSamples)
            state->output.resize(numSamples);

        source->addToAccumulators(*state, numSamples, audioRate, onlyFor);
    }
}

void AutoMod::addToAccumulators(const ModState& state, int numSamples, bool audioRate,
                                const ParameterValueObject* onlyFor)
{
    // While the links are being edited, this source contributes nothing for the block.
    const juce::ScopedTryLock tl(linkLock);
    if (! tl.isLocked())
        return;

    const int n = juce::jmin(numSamples, maxBlockSamples);
    const float last = state.getLastOutput();
    // The output must cover the whole block; a shorter one contributes only its last value,
    // through the accumulator below.
    const bool perSample = audioRate && n > 0 && state.output.size() >= numSamples;

    for (const auto& link : links)
    {
        auto* param = link.param.get();
        auto* pvo = param != nullptr ? param->getParam() : nullptr;
        if (link.depth == 0.0f || pvo == nullptr || (onlyFor != nullptr && pvo != onlyFor))
            continue;

        // This comes in addition to the accumulator, not instead of it: the buffer gets the curve
        // within the block and the accumulator the block's final value.
        if (perSample && param->isProcessorParameter())
            juce::FloatVectorOperations::addWithMultiply(pvo->getModBuffer(), state.output.getRawDataPointer(),
                                                         link.depth, n);

        const float v = link.depth * last;
        // One NaN or infinity would spoil the sum for every other source linked to this parameter.
        if (! std::isfinite(v))
            continue;
        // The tint grows with the strength of the modulation: a v of 0.5 blends 20 % of the
        // source's colour in, and full colour is reached at 2.5. Further sources blend onto the
        // result.
        if (v != 0.0f)
            param->setDisplayColour(
                param->getDisplayColour().interpolatedWith(colour, juce::jmin(1.0f, std::abs(v) * 0.4f)));
        // Sums over all sources: a depth of 0.5 and a last output of 0.8 add 0.4.
        pvo->modulationAccumulator += v;
    }
}
