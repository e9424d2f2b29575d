#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class UserProfileLayout;
class NewsList;
class UpdatePanel;

// The account screen of a plug-in object: a section list on the left ("MY ACCOUNT", "NEWS", "GET UPDATES")
// and the chosen section's page in a scrolling view on the right. It makes all three pages at once and
// keeps them, so a page keeps its state while another is shown. Message thread.
class AccountUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    static constexpr int defaultWidth = 640, defaultHeight = 422;

    // The section list: one row per section, a third of its height each; a press selects a row.
    class SectionSelector : public juce::Component, public juce::ChangeBroadcaster
    {
    public:
        static inline const juce::StringArray sectionNames { "MY ACCOUNT", "NEWS", "GET UPDATES" };

        int getSelected() const noexcept { return selected; }
        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

    private:
        int selected = 0;
    };

    explicit AccountUI(InternalPlugin* plugin);
    ~AccountUI() override;

    // Lays the screen out once it is really showing in an editor that has painted.
    void refreshUI();

    InternalPlugin* getPlugin() const noexcept { return plugin; }
    UserProfileLayout& getProfilePage() const noexcept;
    NewsList& getNewsPage() const noexcept;
    UpdatePanel& getUpdatesPage() const noexcept;
    juce::Component* getPage(int index) const noexcept { return pages[index]; }
    SectionSelector& getSelector() noexcept { return selector; }
    juce::Viewport& getView() noexcept { return view; }
    // The page of the selected section, as the view shows it.
    juce::Component* getShownPage() const noexcept;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    juce::OwnedArray<juce::Component> pages;
    juce::Component pageHolder;
    juce::Viewport view;
    SectionSelector selector;
    juce::SharedResourcePointer<MySharedData> sharedData;
    InternalPlugin* plugin = nullptr;

    JUCE_DECLARE_NON_COPYABLE(AccountUI)
};
