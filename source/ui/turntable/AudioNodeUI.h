#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class AudioNode;

// The mixing panel of an audio node.
class AudioNodeUI : public PlaceholderPanel
{
public:
    AudioNodeUI(AudioNode* target, const juce::String& title) : PlaceholderPanel(title), node(target) {}
    AudioNode* getNode() const noexcept { return node; }

private:
    AudioNode* node = nullptr;
};
