/*
 * Lays out a plug-in's modulation sources as a row of containers between two side panels and keeps
 * that row in step with the source list. Change messages call rebuildEditors directly, while the
 * timer first asks containersOutOfStep; rebuildEditors pairs sources with containers and then
 * calls resized, which moves the containers to their places. The source list is read under the
 * plug-in's lock and the containers under containersLock. A click inside a container goes to the
 * shared data as the new focus.
 */
#include "ui/modulation/ModRow.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/modulation/MetaModPanel.h"
#include "ui/modulation/MidiModPanel.h"
#include "ui/modulation/ModRowModContainer.h"
#include "ui/modulation/ModRowSidePanel.h"
#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
// Where a container's running slide ends, kept on the container.
const juce::Identifier targetBoundsId { "modRowTarget" };
} // namespace

int ModRow::indexOfSource(const AutoMod* source) const
{
    if (plugin == nullptr || source == nullptr)
        return -1;
    const juce::ScopedLock sl(plugin->getModSourceLock());
    for (int i = 0; i < plugin->getNumModSources(); ++i)
        if (plugin->getModSource(i) == source)
            return i;
    return -1;
}

ModRow::ModRow(InternalPlugin* p) : plugin(p)
{
    addAndMakeVisible(viewport);
    // The false leaves ownership of content with the row, where it is a plain member that the
    // viewport must not delete.
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(false, true);

    content.addAndMakeVisible(addButton);
    addButton.onClick = [this] {
        if (plugin == nullptr)
            return;
        plugin->addMod(AutoMod::NONE);
        lastAddedIndex = plugin->getNumModSources() - 1;
        refreshUI();
    };
    addButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addButton.getProperties().set(ButtonProperties::square, true);
    addButton.getProperties().set(ButtonProperties::alwaysOn, true);
    addButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::darkgrey);
    addButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);

    // Listening to itself with nested events on is what brings clicks on the containers and their
    // children to mouseDown.
    addMouseListener(this, true);
    metaPanel = std::make_unique<MetaModPanel>(plugin);
    addChildComponent(*metaPanel);
    midiPanel = std::make_unique<MidiModPanel>(plugin);
    addChildComponent(*midiPanel);

    // This build runs from the message queue, after construction; the safe pointer makes it do
    // nothing if the row is deleted before then.
    juce::Component::SafePointer<ModRow> safe(this);
    juce::MessageManager::callAsync([safe] {
        if (auto* row = safe.getComponent())
            row->rebuildEditors();
    });

    setSize(430, 210);
    if (plugin != nullptr)
        plugin->getModListBroadcaster().addChangeListener(this);
    sharedData->addChangeListener(this);

    startTimer(100);
    refreshUI();
}

ModRow::~ModRow()
{
    // Listeners and timer go first so that no callback reaches a row that is half torn down.
    removeMouseListener(this);
    stopTimer();
    if (plugin != nullptr)
        plugin->getModListBroadcaster().removeChangeListener(this);
    sharedData->removeChangeListener(this);

    metaPanel.reset();
    midiPanel.reset();
    // The containers are owned by the array, not by content, so they are detached here and deleted
    // below.
    content.removeAllChildren();
    viewport.setViewedComponent(nullptr, false);
    const juce::ScopedLock cl(containersLock);
    containers.clear();
}

void ModRow::setMetaPanel(std::unique_ptr<SidePanel> panel)
{
    metaPanel = std::move(panel);
    if (metaPanel != nullptr)
        addAndMakeVisible(*metaPanel);
    resized();
}

void ModRow::setMidiPanel(std::unique_ptr<SidePanel> panel)
{
    midiPanel = std::move(panel);
    if (midiPanel != nullptr)
        addAndMakeVisible(*midiPanel);
    resized();
}

int ModRow::getNumContainers() const
{
    const juce::ScopedLock cl(containersLock);
    return containers.size();
}

ModRow::ModContainer* ModRow::getContainer(int index) const
{
    const juce::ScopedLock cl(containersLock);
    return containers[index];
}

//==== Following the source list ======================================================================
void ModRow::rebuildEditors()
{
    if (plugin == nullptr)
        return;
    ++numRebuilds;

    // The list is copied under the source lock, and the lock is released before any container or
    // editor is made. The counted references keep the sources alive meanwhile.
    juce::ReferenceCountedArray<AutoMod> sources;
    {
        const juce::ScopedLock sl(plugin->getModSourceLock());
        for (int i = 0; i < plugin->getNumModSources(); ++i)
            sources.add(plugin->getModSource(i));
    }

    {
        const juce::ScopedLock cl(containersLock);
        // MIDI sources belong to the side panel; the other sources pair with the containers in order.
        int next = 0;
        for (auto* source : sources)
        {
            // With the list A, MIDI, B, containers 0 and 1 show A and B. If A then goes, container
            // 0 is given B and container 1 is deleted below. A container whose source is unchanged
            // keeps its editor.
            if (source == nullptr || source->getType() == AutoMod::MIDI)
                continue;
            if (next >= containers.size())
                content.addAndMakeVisible(containers.add(new ModContainer(source)));
            else if (containers.getUnchecked(next)->getSource() != source)
                containers.getUnchecked(next)->setMod(source);
            ++next;
        }
        while (containers.size() > next)
        {
            content.removeChildComponent(containers.getLast());
            containers.removeLast();
        }

        for (auto* container : containers)
        {
            const auto colour = container->getSource()->getColour();
            container->setColour(juce::TextButton::buttonColourId, colour);
            container->setColour(StyleSheet::baseColorId, colour);
            container->rebuildColours(colour);
        }
    }

    // Done before the panels rebuild, so the meta panel finds the two new entries in the same
    // pass.
    if (plugin->getNumMetaMods() == 0)
    {
        plugin->addMetaMod();
        plugin->addMetaMod();
    }

    if (metaPanel != nullptr)
        metaPanel->rebuild();
    if (midiPanel != nullptr)
        midiPanel->rebuild();
    resized();
    repaint();
}

bool ModRow::containersOutOfStep()
{
    if (plugin == nullptr)
        return false;
    if (metaPanel != nullptr && plugin->getNumMetaMods() != metaPanel->getNumKnobs())
        return true;

    // The audio thread takes this lock too: a busy lock waits for the next tick rather than the message
    // thread waiting for it.
    const juce::ScopedTryLock tl(plugin->getModSourceLock());
    if (! tl.isLocked())
        return false;

    const juce::ScopedLock cl(containersLock);
    int next = 0;
    for (int i = 0; i < plugin->getNumModSources(); ++i)
    {
        auto* source = plugin->getModSource(i);
        // The same filter as in rebuildEditors; if the two differed, the row could look out of
        // step at every tick and be rebuilt each time.
        if (source == nullptr || source->getType() == AutoMod::MIDI)
            continue;
        // Null when there are more sources than containers, which counts as out of step.
        auto* container = containers[next++];
        if (container == nullptr || container->getSource() != source || ! container->hasValidEditor())
            return true;
    }
    // Catches leftover containers: two matching sources and three containers leave next at 2, so a
    // rebuild is due.
    return next != containers.size();
}

void ModRow::timerCallback()
{
    if (containersOutOfStep())
        rebuildEditors();
}

void ModRow::changeListenerCallback(juce::ChangeBroadcaster*) { rebuildEditors(); }

void ModRow::refreshUI()
{
    if (! RefreshReadiness::isReady(*this))
        return;

    {
        const juce::ScopedLock cl(containersLock);
        for (auto* container : containers)
            container->setVisible(true);
        addButton.setVisible(true);

        if (auto* added = containers[lastAddedIndex])
            added->rebuildColours(added->getSource()->getColour());

        for (auto* container : containers)
        {
            const auto colour = container->getSource()->getColour();
            container->setColour(juce::TextButton::buttonColourId, colour);
            container->setColour(StyleSheet::baseColorId, colour);
            container->repaint();
        }
    }
    resized();
    repaint();
}

//==== Focus by clicking ==============================================================================
void ModRow::mouseDown(const juce::MouseEvent& e)
{
    // Walks up from the clicked component, so a click on a knob deep in an editor still focuses
    // its container. If the walk reaches the row or the top of the tree first, the focus is left
    // alone.
    for (auto* c = e.originalComponent; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* container = dynamic_cast<ModContainer*>(c))
        {
            sharedData->setFocusedMod(container->getSource());
            return;
        }
}

//==== Drawing and layout =============================================================================
void ModRow::paint(juce::Graphics& g)
{
    refreshColors();
    const auto panel = StyleSheet::paletteColour(*this, StyleSheet::panelColorId, juce::Colours::darkgrey);
    g.setGradientFill(
        juce::ColourGradient(panel.withAlpha(0.0f), 0.0f, 0.0f, panel, 0.0f, static_cast<float>(getHeight()), false));
    g.fillAll();
}

void ModRow::resized()
{
    const int W = getWidth(), H = getHeight();
    const int numMeta = plugin != nullptr ? plugin->getNumMetaMods() : 0;
    const int numMidi = plugin != nullptr ? plugin->getNumMidiMods() : 0;

    int L = 0, R = 0;
    if (metaPanel != nullptr)
    {
        metaPanel->setVisible(numMeta > 0);
        if (numMeta > 0)
        {
            L = metaPanel->isCollapsed() ? collapsedPanelWidth : metaPanelWidth;
            metaPanel->setBounds(0, 0, L, H);
        }
    }
    if (midiPanel != nullptr)
    {
        midiPanel->setVisible(numMidi > 0);
        if (numMidi > 0)
        {
            R = midiPanel->isCollapsed() ? collapsedPanelWidth : midiPanelWidth;
            midiPanel->setBounds(W - R, 0, R, H);
        }
    }

    // A hidden panel leaves its side at 0. With W at 430 and both panels open, L is 120 and R is
    // 180, so the viewport starts at 124 and is 122 wide.
    viewport.setBounds(L + 4, 0, juce::jmax(0, W - L - R - 8), H);
    const int V = viewport.getWidth(), VH = viewport.getHeight();

    const juce::ScopedLock cl(containersLock);
    // One expanded and one collapsed container give 20 + 252 + 102 = 374.
    int T = plusWidth;
    for (auto* container : containers)
        T += (container->isExpanded() ? expandedWidth : collapsedWidth) + gap;

    content.setSize(juce::jmax(V, T), VH);
    const int S = T > V ? viewport.getScrollBarThickness() : 0;
    const int h = VH - S;
    // When the row fits it is centred: with V at 600 and T at 374, x starts at 300 - 187 = 113.
    // When it does not, the content is T wide and x starts at 0.
    int x = content.getWidth() / 2 - T / 2;
    for (auto* container : containers)
    {
        const int w = container->isExpanded() ? expandedWidth : collapsedWidth;
        placeContainer(*container, { x, 0, w, h });
        x += w + gap;
    }
    addButton.setBounds(x, 0, plusWidth, h);
}

void ModRow::placeContainer(ModContainer& container, juce::Rectangle<int> target)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // A container without a size yet is put in place at once instead of growing from nothing.
    if (container.getWidth() <= 0 || container.getHeight() <= 0)
    {
        animator.cancelAnimation(&container, false);
        container.setBounds(target);
        container.resized();
        return;
    }
    if (animator.isAnimating(&container))
    {
        // Re-aimed only when the target moved, so a layout during a slide does not restart it.
        if (container.getProperties()[targetBoundsId].toString() == target.toString())
            return;
    }
    else if (container.getBounds() == target)
        return;

    container.getProperties().set(targetBoundsId, target.toString());
    // No proxy image is used, so the container itself is resized at each step and its editor is
    // laid out along the way.
    animator.animateComponent(&container, target, 1.0f, moveMs, false, 1.0, 0.5);
}
