// The message-thread face of MidiLearner on a control: the learn menu and the learning highlight.
#include "framework/learn/MidiLearner.h"

#include "framework/util/SharedHelpers.h"

juce::PopupMenu MidiLearner::getMidiLearnMenu()
{
    juce::PopupMenu menu;
    menu.addItem(addMidiTriggerId, "Add Midi Trigger");
    menu.addItem(addKeyboardTriggerId, "Add Keyboard Trigger");
    menu.addItem(clearTriggersId, "Clear Triggers");

    if (const auto key = getMappedKey(); key.getKeyCode() != 0)
    {
        menu.addSectionHeader("Keyboard Shortcut:");
        // The last argument disables the item, so the key is shown but cannot be picked.
        menu.addColouredItem(keyLineId, "Key: " + key.getTextDescription(), juce::Colour(keyLearnColour), false);
    }

    auto& messages = getMappedMessages();
    if (! messages.isEmpty())
    {
        menu.addSectionHeader("Mapped MIDI:");
        // Counting down lists the latest learnt message first, while each id still follows the
        // index: entry 0 gets id 3, entry 2 gets id 5.
        for (int i = messages.size(); --i >= 0;)
            menu.addColouredItem(i + firstMappedMessageId, messages[i]->message.getDescription(), juce::Colours::green);
    }
    return menu;
}

bool MidiLearner::displayMenuIfAppropriate(juce::Component* c)
{
    // Learning is tested before the modifiers, so while it runs a plain click is taken too and no
    // menu opens.
    if (midiLearning)
    {
        displayMessageWindow(waitingForMidiText);
        sendChangeMessage();
        return true;
    }

    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    if (! (mods.isCtrlDown() || mods.isRightButtonDown()))
        return false;

    // The menu call returns at once and the answer comes later, when the learner may be gone. The
    // weak reference then reads null and the choice is dropped, where a captured this would
    // dangle.
    juce::WeakReference<Anchor> weak(&anchor);
    getMidiLearnMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(c), [weak](int id) {
        if (auto* a = weak.get())
            a->learner.midiMenuCallback(id);
    });
    return true;
}

void MidiLearner::midiMenuCallback(int id)
{
    switch (id)
    {
        case addMidiTriggerId: mapNextMidi(); break;
        case clearTriggersId: clearMap(); break;
        case addKeyboardTriggerId:
            enableKeyLearn(true);
            displayMessageWindow(pressAnyKeyText);
            break;
        // A dismissed menu answers 0 and a picked message line its own id; both end here and
        // change nothing.
        default: break;
    }
}

LearnGlow* MidiLearner::getGlowEffect()
{
    constexpr float learningRadius = 3.0f;

    // MIDI learning outranks key learning: with both on, orange shows if a message is already
    // mapped, otherwise the key colour.
    if (midiLearning)
    {
        if (isMappedToMidi())
            glowEffect.setGlow(learningRadius, juce::Colours::orange);
        else
            glowEffect.setGlow(learningRadius,
                               isKeyLearnEnabled() ? juce::Colour(keyLearnColour) : juce::Colours::green);
    }
    else if (isKeyLearnEnabled())
        glowEffect.setGlow(learningRadius, juce::Colour(keyLearnColour));
    else
        glowEffect.setGlow(0.0f, juce::Colour(0x00000000));

    return &glowEffect;
}
