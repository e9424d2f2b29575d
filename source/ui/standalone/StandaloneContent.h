#pragma once

#include "ui/standalone/MutedInputBanner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class StandaloneHolder;

// The stand-alone window's content: the processor's editor, with the muted-input banner above it while the
// input is muted. It takes the editor's size (and the banner's height), so the window follows the editor's
// own resizer. Message thread.
class StandaloneContent : public juce::Component, private juce::Value::Listener, private juce::ComponentListener
{
public:
    explicit StandaloneContent(StandaloneHolder& holder);
    ~StandaloneContent() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    MutedInputBanner& getBanner() noexcept { return banner; }

    void resized() override;

private:
    void valueChanged(juce::Value& value) override;
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    void showBanner(bool show);
    void fitToEditor();
    int bannerHeight() const noexcept { return banner.isVisible() ? MutedInputBanner::height : 0; }

    StandaloneHolder& holder;
    MutedInputBanner banner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    bool fitting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneContent)
};
