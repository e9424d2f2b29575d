/*
 * Keeps one window for each pair of plug-in and editor kind. getWindowFor() searches the list and
 * builds an editor and a window only when no entry matches. The close button and both close
 * methods just delete the window, and its destructor does the rest: it leaves the list and tells
 * the processor about the editor. The owner is a raw pointer, so the windows must go before the
 * plug-in does.
 */
#include "ui/plugins/PluginWindow.h"

#include "framework/fx/PluginEffect.h"
#include "framework/fx/PluginReferencer.h"
#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/UiReport.h"

namespace
{
// Closes an instance's windows before its effect deletes it.
struct WindowsOfLeavingInstances : PluginEffect::InstanceLeavingListener
{
    WindowsOfLeavingInstances() { PluginEffect::addInstanceLeavingListener(this); }
    ~WindowsOfLeavingInstances() override { PluginEffect::removeInstanceLeavingListener(this); }
    void instanceClosing(juce::AudioPluginInstance& instance) override
    {
        PluginWindow::closeCurrentlyOpenWindowsFor(&instance);
    }
};

juce::Array<PluginWindow*>& openWindows()
{
    static juce::Array<PluginWindow*> windows;
    // Subscribed with the first window: until a window exists there is nothing to close.
    static WindowsOfLeavingInstances closer;
    return windows;
}

juce::AudioProcessorEditor* makeEditor(juce::AudioProcessor& plugin, bool parameterListEditor)
{
    // The result is never null: a plug-in without an editor, or one that returns none, gets JUCE's
    // generic editor.
    if (parameterListEditor || ! plugin.hasEditor())
        return new juce::GenericAudioProcessorEditor(plugin);
    // createEditorIfNeeded() hands back an editor the processor already has active, whereas
    // built-in plug-ins other than the master go straight to createEditor().
    auto* builtIn = dynamic_cast<InternalPlugin*>(&plugin);
    auto* editor = builtIn != nullptr && ! builtIn->isMasterProcessor() ? builtIn->createEditor()
                                                                        : plugin.createEditorIfNeeded();
    return editor != nullptr ? editor : new juce::GenericAudioProcessorEditor(plugin);
}
} // namespace

PluginWindow::PluginWindow(juce::Component* editor, juce::AudioProcessor* plugin, bool parameterListEditor)
    : juce::DocumentWindow(editor->getName(), juce::Colours::black,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      owner(plugin), isParameterList(parameterListEditor)
{
    setTitleBarHeight(15);
    setContentOwned(editor, true);
    setVisible(true);
    setAlwaysOnTop(true);
    centreWithSize(editor->getWidth() + 10, editor->getHeight() + 10);
    toFront(true);
    UiReport::watch(*this, "effect window " + editor->getName());
}

PluginWindow::~PluginWindow()
{
    openWindows().removeFirstMatchingValue(this);
    // The processor may hold this editor as its active one, so it is told before the editor is
    // deleted below.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(getContentComponent()))
        owner->editorBeingDeleted(editor);
    clearContentComponent();
}

PluginWindow* PluginWindow::getWindowFor(juce::AudioProcessor* plugin, bool parameterListEditor)
{
    if (plugin == nullptr)
        return nullptr;
    auto& windows = openWindows();
    for (int i = windows.size(); --i >= 0;)
    {
        auto* w = windows.getUnchecked(i);
        // Both must match, so a plug-in can have its editor and its parameter list open side by
        // side.
        if (w->owner == plugin && w->isParameterList == parameterListEditor)
        {
            w->toFront(true);
            return w;
        }
    }
    auto* editor = makeEditor(*plugin, parameterListEditor);
    // The name is set first because the window's constructor copies it as its title.
    editor->setName(plugin->getName());
    auto* window = new PluginWindow(editor, plugin, parameterListEditor);
    // The constructor does not enter the window in the list; this line does, and the closing
    // methods find only listed windows.
    windows.add(window);
    return window;
}

void PluginWindow::closeCurrentlyOpenWindowsFor(juce::AudioProcessor* plugin)
{
    auto& windows = openWindows();
    // Each delete removes an entry through the destructor, so the walk runs backwards; the size is
    // checked again in case a deletion took more than one window with it.
    for (int i = windows.size(); --i >= 0;)
        if (i < windows.size() && windows.getUnchecked(i)->owner == plugin)
            delete windows.getUnchecked(i);
}

void PluginWindow::closeAllCurrentlyOpenWindows()
{
    auto& windows = openWindows();
    // The loop ends because each destructor shortens the list.
    while (! windows.isEmpty())
        delete windows.getLast();
}

int PluginWindow::getNumOpenWindows() { return openWindows().size(); }

void PluginWindow::closeButtonPressed() { delete this; }

//==== The slot's "Edit" (declared by the slot, so that the engine never includes this view) =========
void PluginReferencer::showPlugUI()
{
    if (auto* instance = effect->getInstance())
        PluginWindow::getWindowFor(instance, false);
}
