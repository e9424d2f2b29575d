/*
 * Keeps a processor's editor and a banner stacked in one component whose size follows the editor.
 * A change of the holder's mute value arrives in valueChanged and shows or hides the banner; a
 * resize of the editor arrives in componentMovedOrResized. Both paths end in fitToEditor, which
 * sets the size, and resized() then places the two parts.
 */
#include "ui/standalone/StandaloneContent.h"

#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/Screen.h"
#include "ui/standalone/StandaloneHolder.h"

StandaloneContent::StandaloneContent(StandaloneHolder& h) : holder(h)
{
    // A processor without an editor of its own gets JUCE's generic one; without a processor there
    // is just the banner.
    if (auto* processor = holder.getProcessor())
        editor.reset(processor->hasEditor() ? processor->createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor(*processor));

    banner.onSettings = [this] { Screen::show(new AudioSettingsLayout(&holder.getDeviceManager()), "Audio & Midi"); };
    addChildComponent(banner);
    if (editor != nullptr)
    {
        editor->addComponentListener(this);
        addAndMakeVisible(*editor);
    }

    inputMuted.referTo(holder.getMuteInputValue());
    inputMuted.addListener(this);
    showBanner(holder.isInputMuted());
}

StandaloneContent::~StandaloneContent()
{
    inputMuted.removeListener(this);
    if (editor != nullptr)
    {
        editor->removeComponentListener(this);
        // The processor must hear of it while the editor still exists, so that it drops its
        // pointer before the deletion.
        if (auto* processor = holder.getProcessor())
            processor->editorBeingDeleted(editor.get());
        editor.reset();
    }
}

void StandaloneContent::valueChanged(juce::Value& value) { showBanner(static_cast<bool>(value.getValue())); }

void StandaloneContent::showBanner(bool show)
{
    // Visibility comes first because bannerHeight() depends on it. resized() is called explicitly
    // since setSize does nothing when the size stays the same.
    banner.setVisible(show);
    fitToEditor();
    resized();
}

void StandaloneContent::fitToEditor()
{
    if (editor == nullptr)
        return;
    // Stops componentMovedOrResized from starting another fit while this one is setting the size.
    const juce::ScopedValueSetter<bool> scope(fitting, true);
    const auto area = getLocalArea(editor.get(), editor->getLocalBounds());
    setSize(area.getWidth(), area.getHeight() + bannerHeight());
}

// The editor's transform also applies to its position, so the offset is converted back: at scale
// 2, a banner of 30 needs y = 15.
void StandaloneContent::resized()
{
    auto r = getLocalBounds();
    banner.setBounds(r.removeFromTop(bannerHeight()));
    // The editor keeps its own size (its resizer sets it); only its place follows the banner.
    if (editor != nullptr)
        editor->setTopLeftPosition(
            r.getTopLeft().toFloat().transformedBy(editor->getTransform().inverted()).roundToInt());
}

void StandaloneContent::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! fitting)
        fitToEditor();
}
