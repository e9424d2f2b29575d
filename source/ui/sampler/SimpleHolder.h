#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A plain frame that owns one panel and keeps it 4 pixels inside its edges. Message thread.
class SimpleHolder : public juce::Component
{
public:
    explicit SimpleHolder(juce::Component* childToOwn);
    ~SimpleHolder() override;

    juce::Component* getChild() const noexcept { return child.get(); }
    void resized() override;

private:
    std::unique_ptr<juce::Component> child;

    JUCE_DECLARE_NON_COPYABLE(SimpleHolder)
};
