#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's one-line search field: a label that becomes an editor on a click, shows a placeholder
// with a magnifier while empty and a clear mark "X" at its right end while it holds text.
class SearchBox : public juce::Label, public juce::FocusChangeListener
{
public:
    SearchBox(const juce::String& name, const juce::String& text);
    ~SearchBox() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void globalFocusChanged(juce::Component*) override {}

    const juce::String& getPlaceholder() const noexcept { return placeholder; }

    // Text that stands for "no search": empty, only spaces, or holding the placeholder's word.
    static bool looksEmpty(const juce::String& text);

protected:
    void textWasChanged() override;
    void editorShown(juce::TextEditor* editor) override;

private:
    void paintOutline(juce::Graphics& g, float w, float h);

    juce::String placeholder;

    JUCE_DECLARE_NON_COPYABLE(SearchBox)
};
