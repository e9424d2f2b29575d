/*
 * Runs a chain of effect slots over an audio block and blends the result with a dry copy of that
 * block. The message side owns the slots in a reference-counted array and mirrors their pointers
 * into a fixed atomic table with a count; the audio side reaches slots through that table alone,
 * so it takes no lock. prepareToPlay has to come before applyEffects, because it reserves the
 * buffers used there. Growth goes through addEffect, and slots are emptied rather than removed
 * until the chain is destroyed. Scenes and maps are stored slot by slot under indexed child names.
 */
#include "framework/fx/EffectsHost.h"

#include "framework/fx/KnownPlugins.h"
#include "framework/fx/RackViews.h"
#include "framework/util/ValueRanges.h"

namespace
{
// Counts up only, so a destroyed chain's number is not given to a later one.
int effectsHostCount = 0;
const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };
// The dry copy has room for every block an owner hands over (hosts open up to four channels, and the audio
// thread never grows it).
constexpr int dryCopyChannels = 8;
} // namespace

//==== Message thread =================================================================================
EffectsHost::EffectsHost(InternalPlugin* chainOwner)
    : owner(chainOwner), fxMix("FX Mix", unitRange), fxEnable("FX Enable", buttonRange)
{
    name = "Effect Host " + juce::String(++effectsHostCount);
    slots.ensureStorageAllocated(maxSlots);

    fxMix.setName("Master FX Mix");
    fxMix.setRange(0.0f, 100.0f);
    fxMix.setUnits("%");
    fxMix.setParamValue(100.0f);
    fxMix.setDefaultValue(1.0f, true);

    fxEnable.getParam()->setWholeStep();
    fxEnable.setDefaultValue(1.0f, true);
    fxEnable.setParamValue(1.0f);

    fade.setTarget(1.0f);
    // A chain starts with one empty slot, the same minimum that clampSlotCount applies to stored
    // counts.
    addEffect();
}

EffectsHost::~EffectsHost()
{
    // Cleared first, so that weak references to this chain read null before its slots are torn
    // down.
    masterReference.clear();
    // Slots are reference counted and may outlive the chain, so they must not keep it as a
    // listener.
    for (auto* s : slots)
        s->removeChangeListener(this);
    publishedSlots = 0;
    slots.clear();
}

void EffectsHost::setName(const juce::String& n)
{
    name = n;
    for (auto* s : slots)
        s->setHostName(n);
}

void EffectsHost::addEffect()
{
    // Named for the calling thread: a stop request ends the wait (a host may destroy the owner from a
    // thread that holds this lock meanwhile). On the message thread, or one that holds the lock, it is
    // gained at once.
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;
    // Counted under the lock, so two threads adding at once cannot claim the same index.
    const int count = getNumSlots();
    if (count >= maxSlots)
        return;
    PluginReferencer::Ptr slot = new PluginReferencer(this, count + 1);
    slots.add(slot);
    // The pointer goes in before the count: a reader that sees the new count through its acquire
    // load also sees the pointer. Reversed, it could read a null entry.
    audioSlots[(size_t) count].store(slot.get(), std::memory_order_relaxed);
    publishedSlots.store(count + 1, std::memory_order_release);
    slot->addChangeListener(this);
    sendChangeMessage();
}

// Grows the chain until the index exists: asking for 3 in a chain of one slot adds three. Null for
// a negative index, one past the last possible slot, or when growth was refused.
PluginReferencer::Ptr EffectsHost::getPluginRef(int index)
{
    while (getNumSlots() <= index && getNumSlots() < maxSlots)
    {
        const int before = getNumSlots();
        addEffect();
        // A refused lock adds nothing; without this exit the loop would not end.
        if (getNumSlots() == before)
            break;
    }
    return slots[index];
}

PluginEffect* EffectsHost::getEffect(int index) const
{
    auto slot = slots[index];
    return slot != nullptr ? slot->getEffect() : nullptr;
}

PluginEffect* EffectsHost::getLastEffect() const
{
    auto slot = slots.getLast();
    return slot != nullptr ? slot->getEffect() : nullptr;
}

int EffectsHost::getEffectWithName(const juce::String& effectName) const
{
    for (int i = 0; i < slots.size(); ++i)
        if (auto* e = getEffect(i); e != nullptr && e->getName() == effectName)
            return i;
    return -1;
}

void EffectsHost::swapEffects(int a, int b)
{
    if (juce::isPositiveAndBelow(a, slots.size()) && juce::isPositiveAndBelow(b, slots.size()))
    {
        slots.swap(a, b);
        // Read back from the array after the swap, so the mirror has the same order: for a = 0 and
        // b = 2, entry 0 now holds the slot that was at 2.
        audioSlots[(size_t) a].store(slots.getObjectPointerUnchecked(a), std::memory_order_release);
        audioSlots[(size_t) b].store(slots.getObjectPointerUnchecked(b), std::memory_order_release);
    }
    for (int i : { a, b })
        if (auto s = slots[i])
            s->sendChangeMessage();
    sendChangeMessage();
}

juce::AudioPluginInstance* EffectsHost::getPlugin(int index) const
{
    auto* e = getEffect(index);
    return e != nullptr ? e->getInstance() : nullptr;
}

const ObjectWithParamArray* EffectsHost::getSlotParamArray(int index) const { return slots[index].get(); }

bool EffectsHost::loadEffect(std::unique_ptr<juce::PluginDescription> description)
{
    if (description == nullptr || description->name.isEmpty())
        return false; // a slot loads nothing from a nameless description
    for (int i = 0; i < maxSlots; ++i)
    {
        auto slot = getPluginRef(i);
        if (slot == nullptr)
            return false;
        // A slot with a load request still pending counts as taken, so two quick loads do not land
        // in the same slot.
        if (! slot->isLoaded() && slot->getWantedDescription().uniqueId == 0)
        {
            slot->loadPlugin(*description, true);
            return true;
        }
    }
    return false;
}

juce::PopupMenu EffectsHost::getEffectsAsMenu(int currentItemId)
{
    juce::PopupMenu menu;
    for (int s = 0; s < slots.size(); ++s)
    {
        auto* effect = getEffect(s);
        if (effect == nullptr)
            continue;
        juce::PopupMenu sub;
        // Counts down, so the last parameter is at the top of the sub-menu. Parameter 7 of slot 3
        // gets id 2000 + 150 + 7 = 2157.
        for (int j = effect->getNumParams(); --j >= 0;)
        {
            const int id = 2000 + 50 * s + j;
            sub.addItem(id, effect->getMidiParam(j)->getName(10), true, id == currentItemId);
        }
        menu.addSubMenu(effect->getName(), sub);
    }
    juce::PopupMenu add;
    juce::SharedResourcePointer<KnownPlugins> known;
    juce::KnownPluginList::addToMenu(add, known->getList().getTypes(), juce::KnownPluginList::sortByCategory);
    menu.addSubMenu("Add Effect", add);
    return menu;
}

// Slots added before a stop or a refusal stay in the chain.
bool EffectsHost::growTo(int n)
{
    while (getNumSlots() < n)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;
        const int before = getNumSlots();
        addEffect();
        if (getNumSlots() == before)
            return false;
    }
    return true;
}

// A missing count gives 1, a stored 0 also gives 1, and 40 gives 12.
int EffectsHost::clampSlotCount(const juce::var& v) { return juce::jlimit(1, maxSlots, v.isVoid() ? 1 : (int) v); }

void EffectsHost::saveEffectsChain(juce::ValueTree parent)
{
    // The old child goes first, so effects stored by an earlier, longer chain do not linger in the
    // tree.
    parent.removeChild(parent.getChildWithName("effectsChain"), nullptr);
    juce::ValueTree chain("effectsChain");
    parent.appendChild(chain, nullptr);
    chain.setProperty("numOfEffects", slots.size(), nullptr);
    for (int i = 0; i < slots.size(); ++i)
    {
        juce::ValueTree child("effect" + juce::String(i));
        chain.appendChild(child, nullptr);
        if (auto s = slots[i])
            s->saveScene(child);
    }
}

void EffectsHost::loadEffectsChain(juce::ValueTree parent)
{
    auto chain = parent.getOrCreateChildWithName("effectsChain", nullptr);
    const int n = clampSlotCount(chain.getProperty("numOfEffects"));
    if (! growTo(n))
        return;
    // The chain does not shrink: loading two effects into five slots empties slots 2 to 4 and
    // keeps them.
    for (int i = n; i < slots.size(); ++i)
        if (auto s = slots[i])
            s->removePlugin();
    // Runs from the last slot down, so a stop request leaves the lower slots not yet restored.
    for (int i = slots.size(); --i >= 0;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;
        if (auto s = slots[i])
            s->loadScene(chain.getOrCreateChildWithName("effect" + juce::String(i), nullptr));
    }
}

void EffectsHost::saveMap(juce::ValueTree tree)
{
    tree.setProperty("numOfEffects", slots.size(), nullptr);
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;
    for (int i = 0; i < slots.size(); ++i)
        if (auto s = slots[i])
            s->saveMap(tree.getOrCreateChildWithName("plugRef" + juce::String(i), nullptr));
    fxEnable.saveSettings(tree);
    fxMix.saveSettings(tree);
}

bool EffectsHost::growToMap(const juce::ValueTree& tree)
{
    return growTo(clampSlotCount(tree.getProperty("numOfEffects")));
}

// Unlike loadEffectsChain, this unloads nothing from slots beyond the stored count. They are given
// a newly created child if the tree has none for them.
void EffectsHost::loadMap(juce::ValueTree tree)
{
    const int n = clampSlotCount(tree.getProperty("numOfEffects"));
    if (! growTo(n))
        return;
    for (int i = 0; i < slots.size(); ++i)
        if (auto s = slots[i])
            s->loadMap(tree.getOrCreateChildWithName("plugRef" + juce::String(i), nullptr));
    fxEnable.loadSettings(tree);
    fxMix.loadSettings(tree);
}

//==== Audio thread ===================================================================================
PluginReferencer* EffectsHost::slotForAudio(int index) const noexcept
{
    // No range check here: callers stay below getNumSlots(), whose acquire load pairs with the
    // release store in addEffect.
    return audioSlots[(size_t) index].load(std::memory_order_acquire);
}

void EffectsHost::setPlayHead(juce::AudioPlayHead* p)
{
    playHead = p;
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* s = slotForAudio(i))
            if (auto* instance = s->getEffect()->getInstance())
                instance->setPlayHead(p);
}

void EffectsHost::prepareToPlay(double sampleRate, int blockSize)
{
    // The fade length is 50 ms in samples, 2400 at 48 kHz.
    setFadeSpeed((int) std::floor(0.05 * sampleRate));
    dryCopy.setSize(dryCopyChannels, juce::jmax(1, blockSize), false, true, false);
    effectMidi.ensureSize(2048);
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* s = slotForAudio(i))
            s->getEffect()->prepareToPlay(sampleRate, blockSize);
}

void EffectsHost::processMidi(juce::MidiBuffer& midiIn, juce::MidiBuffer& midiOut)
{
    for (auto* p : getParamArray())
        p->processMidi(midiIn, midiOut, {}, -1.0f);
    // Handled before the early return below, so a learned controller can switch a silent chain
    // back on.
    fxEnable.processMidi(midiIn, midiOut, {}, -1.0f);
    fxMix.processMidi(midiIn, midiOut, {}, -1.0f);
    if (fxEnable.getParamValue() == 0.0f && fade.getCurrent() == 0.0f)
        return;
    for (int i = 0; i < getNumSlots(); ++i)
        if (auto* s = slotForAudio(i))
            s->processLearn(midiIn, midiOut);
}

void EffectsHost::applyEffects(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const bool on = fxEnable.getParamValue() != 0.0f;
    // Switched off and fully faded out, the chain leaves the block as it came. While the fade is
    // still above zero the effects keep running, so their tail fades instead of being cut.
    if (! on && fade.getCurrent() == 0.0f)
        return;

    const int n = buffer.getNumSamples(), channels = buffer.getNumChannels();
    // Resizes within the memory reserved by prepareToPlay. The copy must precede the slots, which
    // write into the buffer itself.
    dryCopy.setSize(channels, n, false, false, true);
    for (int c = 0; c < channels; ++c)
        dryCopy.copyFrom(c, 0, buffer, c, 0, n);

    // Every effect sees the block's incoming MIDI; what effects produce stays inside the chain.
    for (int i = 0; i < getNumSlots(); ++i)
    {
        if (auto* s = slotForAudio(i))
        {
            effectMidi.clear();
            effectMidi.addEvents(midi, 0, n, 0);
            s->processEffect(buffer, effectMidi);
        }
    }

    fade.setTarget(on ? fxMix.getParamValueProp() : 0.0f);
    // The wet gain ramps from s to e and the dry gain from 1 - s to 1 - e, so they add up to 1
    // throughout: wet 1.0 to 0.8 goes with dry 0.0 to 0.2.
    const float s = fade.getCurrent(), e = fade.advance(n);
    for (int c = 0; c < channels; ++c)
    {
        buffer.applyGainRamp(c, 0, n, s, e);
        buffer.addFromWithRamp(c, 0, dryCopy.getReadPointer(c), n, 1.0f - s, 1.0f - e);
    }
}

// A plain chain names no control panels.
juce::Component* EffectsHost::createCustomControl(int) { return nullptr; }

juce::Array<juce::Component*> EffectsHost::buildUIArray() { return ViewMakers<RackViews::Rows>::make(*this); }
