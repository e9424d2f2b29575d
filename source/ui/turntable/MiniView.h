#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A column of square toggle buttons, each opening its own view beside the column. At most one view is open;
// clicking the open view's button again closes it. Message thread.
class MiniView : public ColorShiftingComponent
{
public:
    MiniView() = default;

    // Takes ownership of both.
    void addView(juce::DrawableButton* button, juce::Component* view);

    int getNumViews() const noexcept { return views.size(); }
    juce::DrawableButton* getButton(int i) const noexcept { return buttons[i]; }
    juce::Component* getView(int i) const noexcept { return views[i]; }

    void resized() override;

private:
    void buttonClicked(int index);

    juce::OwnedArray<juce::DrawableButton> buttons;
    juce::OwnedArray<juce::Component> views;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MiniView)
};
