/*
 * Lets the user pick one of the plugin's MIDI sources, edit its curve and link it to a control.
 * rebuild creates the curve editor and the selector buttons from the plugin's source list;
 * selectorClicked then moves the selection, on which the editor, the lit button and the link
 * button all depend. Link mode and the focused mod live in the shared data, so updateLinkButton
 * works out the link button's state from there. Collapsing goes through setCollapsed, and resized
 * decides which children are visible.
 */
#include "ui/modulation/MidiModPanel.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "modulation/sources/MidiMod.h"
#include "ui/modulation/CurveEditor.h"
#include "ui/modulation/ModLinking.h"
#include "ui/modulation/SidePanelLinkButton.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The icon is a pointer to a StyleSheet member, so the table needs no StyleSheet object; rebuild
// applies it to the default look-and-feel's sheet.
struct Kind
{
    const char* name;
    juce::DrawablePath StyleSheet::*icon;
};

// lightKind compares an index into this table with the numeric value of getMidiType, so the order
// here has to follow the values of that type.
const Kind kinds[MidiModPanel::numKinds] = {
    { "Velocity", &StyleSheet::dotIcon },    { "Aftertouch", &StyleSheet::triggerArrowIcon },
    { "MPE X", &StyleSheet::leftRightIcon }, { "MPE Y", &StyleSheet::upDownIcon },
    { "Note", &StyleSheet::noteIcon },       { "Release", &StyleSheet::ringIcon },
};
} // namespace

MidiModPanel::MidiModPanel(InternalPlugin* p) : plugin(p)
{
    addAndMakeVisible(collapseButton);
    SidePanelLinkButton::setUpCollapseButton(collapseButton);
    collapseButton.onClick = [this] { setCollapsed(collapseButton.getToggleState()); };

    addAndMakeVisible(linkButton);
    SidePanelLinkButton::setUp(linkButton, "Link this MIDI mod to a slider or knob");
    linkButton.onClick = [this] { linkClicked(); };

    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

MidiModPanel::~MidiModPanel()
{
    // The desktop keeps a plain pointer to each global listener and would call into a destroyed
    // panel if this were left out.
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // Every control ignores presses while link mode is armed, so it must not outlive the button that armed it.
    if (linkButton.getToggleState())
        sharedData->linkMode = false;
    selectors.clear();
    curveEditor.reset();
}

void MidiModPanel::setCollapsed(bool shouldCollapse)
{
    collapsed = shouldCollapse;
    // Set without notification, as a notified change would fire onClick, which calls back into
    // this method.
    collapseButton.setToggleState(collapsed, juce::dontSendNotification);
    collapseButton.setButtonText(collapsed ? "<<" : ">>");
    resized();
    repaint();
    // Collapsing leaves the row's own size unchanged, so JUCE would not lay the row out by itself;
    // it is asked to directly.
    if (auto* row = findParentComponentOfClass<ModRow>())
        row->resized();
}

void MidiModPanel::linkClicked()
{
    if (selected == nullptr)
        return;
    sharedData->linkMode = linkButton.getToggleState();
    sharedData->linkColour = findColour(StyleSheet::textColorId);
    sharedData->setFocusedMod(selected.get());
    // Comes last because it reads both the link mode and the focused mod set above.
    updateLinkButton();
}

// The button is lit only while link mode is on and the focused mod is this panel's selection, so
// it goes out when another source takes the focus.
void MidiModPanel::updateLinkButton()
{
    linkButton.setVisible(selected != nullptr && ! collapsed);
    if (selected != nullptr)
        linkButton.setToggleState(sharedData->linkMode && sharedData->getFocusedMod() == selected.get(),
                                  juce::dontSendNotification);
}

void MidiModPanel::rebuild()
{
    // The selector count stands for what was last built: six sources match six buttons, and no
    // sources match an empty panel, so repeated calls cost nothing.
    if (plugin == nullptr || plugin->getNumMidiMods() == selectors.size())
        return;

    if (curveEditor != nullptr)
        removeChildComponent(curveEditor.get());
    // The editor was given a pointer to the curve inside the selected source, so it goes before
    // the reference that may be the last one keeping that source alive.
    curveEditor.reset();
    selectors.clear();
    selected = nullptr;
    if (plugin->getNumMidiMods() == 0)
        return;
    auto first = plugin->getMidiMod(0);
    selected = dynamic_cast<MidiMod*>(first.get());
    if (selected == nullptr)
        return;

    curveEditor = std::make_unique<CurveEditor>(&selected->getCurve());
    addAndMakeVisible(*curveEditor);

    for (int i = 0; i < numKinds; ++i)
    {
        auto* button = selectors.add(new juce::DrawableButton(kinds[i].name, juce::DrawableButton::ImageFitted));
        button->setClickingTogglesState(true);
        juce::DrawablePath normal, on;
        if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        {
            normal.setPath((sheet->*kinds[i].icon).getPath());
            on.setPath((sheet->*kinds[i].icon).getPath());
        }
        normal.setFill(juce::Colours::white.withAlpha(0.6f));
        on.setFill(juce::Colours::purple);
        // setImages takes copies of the drawables, so the two locals may end with the loop pass.
        button->setImages(&normal, nullptr, nullptr, nullptr, &on);
        button->setTooltip(juce::String(kinds[i].name) + " Modulation Source");
        // The index serves twice: as the kind for the name and icon, and as the position of the
        // MIDI source to select.
        button->onClick = [this, i] { selectorClicked(i); };
        addAndMakeVisible(button);
    }
    lightKind();
    resized();
}

void MidiModPanel::lightKind()
{
    for (int i = 0; i < selectors.size(); ++i)
        selectors[i]->setToggleState(selected != nullptr && static_cast<int>(selected->getMidiType()) == i,
                                     juce::dontSendNotification);
}

// An index without a MIDI source leaves the selection as it was. The click has already flipped the
// button's toggle by then, so lightKind runs in that case too and puts the lights back in step
// with the selection.
void MidiModPanel::selectorClicked(int index)
{
    if (plugin != nullptr && index < plugin->getNumMidiMods())
    {
        auto source = plugin->getMidiMod(index);
        if (auto* midi = dynamic_cast<MidiMod*>(source.get()))
        {
            selected = midi;
            if (curveEditor != nullptr)
                curveEditor->setCurve(&midi->getCurve());
            // The focus moves along with the selection, so link mode that is already armed stays
            // lit and now applies to the new source.
            sharedData->setFocusedMod(midi);
        }
    }
    if (selected == nullptr)
    {
        linkButton.setVisible(false);
        return;
    }
    lightKind();
    updateLinkButton();
}

//==== Mouse ==========================================================================================
void MidiModPanel::mouseDown(const juce::MouseEvent& e)
{
    if (collapsed)
    {
        // The collapse button is left to its own onClick, which reads its toggle; expanding here
        // on the press would change that toggle before the click arrives.
        if (e.originalComponent != &collapseButton)
            setCollapsed(false);
        return;
    }
    if (ModLinking::sidePanelLinkStep(*sharedData, e, *this, selected.get()))
        linkButton.setToggleState(false, juce::dontSendNotification);
    updateLinkButton();
}

void MidiModPanel::mouseUp(const juce::MouseEvent&) { ModLinking::releaseClick(); }

//==== Layout and drawing =============================================================================
void MidiModPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (collapsed)
    {
        collapseButton.setBounds(w - 18, 2, 16, 16);
        if (curveEditor != nullptr)
            curveEditor->setVisible(false);
        for (auto* button : selectors)
            button->setVisible(false);
        linkButton.setVisible(false);
        return;
    }

    collapseButton.setBounds(w - 19, 2, 17, 17);
    linkButton.setBounds(2, 2, 16, 16);
    updateLinkButton();
    if (selected == nullptr || selectors.isEmpty())
        return;

    const int cw = juce::jmax(w - 8, 0);
    // With a height of 200, a is 166 and each of the six cells is 27 high, so the buttons start at
    // y 32, 59, 86 and so on. At heights of 34 or less, a is 0 and the buttons get no size rather
    // than a negative one.
    const int a = juce::jmax(h - 26, 8) - 8;
    const int cell = a / numKinds;
    const int bw = juce::jmin(cw, cell);
    int y = 30, remaining = a;
    for (auto* button : selectors)
    {
        const int slice = juce::jmin(remaining, cell);
        button->setBounds(6, y + 2, juce::jmax(bw - 4, 0), juce::jmax(slice - 4, 0));
        button->setVisible(true);
        y += slice;
        remaining -= slice;
    }
    if (curveEditor != nullptr)
    {
        curveEditor->setBounds(bw + 8, 34, juce::jmax(cw - bw - 8, 0), juce::jmax(h - 42, 0));
        curveEditor->setVisible(true);
    }
}

void MidiModPanel::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const auto raised = findColour(StyleSheet::raisedColorId);
    const auto text = findColour(StyleSheet::textColorId);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::italic }, StyleSheet::standardKerning));

    if (collapsed)
    {
        g.setColour(raised);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
        // Added after the background is filled, so only the text turns. The text box is h wide and
        // w high around the same centre, so after the quarter turn it covers the narrow strip and
        // reads upwards.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, w * 0.5f, h * 0.5f));
        g.setColour(text.withAlpha(0.5f));
        g.drawText("MIDI", juce::Rectangle<int>(0, 0, h, w).withCentre({ w / 2, h / 2 }), juce::Justification::centred,
                   false);
        return;
    }

    g.setColour(raised.withBrightness(0.25f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    g.setColour(text.withAlpha(0.6f));
    g.drawText("MIDI", 2, 2, juce::jmax(w - 4, 0), juce::jmax(juce::jmin(h, 20) - 4, 0), juce::Justification::centred,
               true);
}
