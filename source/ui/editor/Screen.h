#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <functional>

// The overlay in which the screens open a panel: a borderless temporary window over the main display's user
// area that dims it with 70 % black and shows the panel centred on top. It owns the panel and deletes itself,
// and the panel with it, when the user clicks the dimmed area, or when the panel hides itself, leaves it or
// is deleted elsewhere. Created with new; the opener keeps no pointer. Message thread.
class Screen : public juce::Component, public juce::ComponentListener, private juce::DeletedAtShutdown
{
public:
    using CloseCallback = std::function<void(juce::Component*)>;

    static constexpr float dimAlpha = 0.7f;
    static constexpr int emptyWidth = 300;
    static constexpr int emptyHeight = 450;

    // Takes ownership of content; a null content leaves an empty overlay that never shows.
    Screen(juce::Component* content, CloseCallback onClose);
    ~Screen() override;

    // Opens a panel with a title in a floating panel at scale 1.25 inside a new overlay.
    static void show(juce::Component* panel, juce::String title);
    // Deletes every open overlay with its panel.
    static void closeAll();
    static int getNumOpen();

    juce::Component* getContent() const noexcept { return content; }

    void mouseDown(const juce::MouseEvent& e) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void componentBeingDeleted(juce::Component& component) override;
    void childrenChanged() override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void setContent(juce::Component* newContent);
    void forgetContent();
    void closeSoon();

    juce::Component* content = nullptr;
    CloseCallback onClose;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Screen)
};
