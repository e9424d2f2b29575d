/*
 * Pairs buttons and views by index in two owned arrays; a click walks all the pairs, so opening
 * one view closes the others in the same pass.
 */
#include "ui/turntable/MiniView.h"

void MiniView::addView(juce::DrawableButton* button, juce::Component* view)
{
    const int index = buttons.size();
    buttons.add(button);
    // A null view is added too, so that both arrays keep the same indices.
    views.add(view);
    addAndMakeVisible(button);
    const auto clear = juce::Colours::lightblue.withAlpha(0.0f);
    button->setColour(juce::TextButton::buttonColourId, clear);
    button->setColour(juce::TextButton::buttonOnColourId, clear);
    button->getProperties().set("square", 1);
    button->onClick = [this, index] { buttonClicked(index); };
    if (view != nullptr)
        addChildComponent(view);
}

void MiniView::buttonClicked(int index)
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons.getUnchecked(i);
        // Reads the state before changing it: clicking the open view's button gives false for
        // every pair. This relies on buttons that do not toggle themselves on a click.
        const bool on = i == index && ! button->getToggleState();
        button->setToggleState(on, juce::dontSendNotification);
        if (auto* view = views[i])
            view->setVisible(on);
    }
}

void MiniView::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;
    const int s = getHeight() / n;
    for (int i = 0; i < n; ++i)
        buttons.getUnchecked(i)->setBounds(0, i * s, s, s);
    for (auto* view : views)
        if (view != nullptr)
            view->setBounds(s + 4, 4, getWidth() - s - 8, getHeight() - 8);
}
