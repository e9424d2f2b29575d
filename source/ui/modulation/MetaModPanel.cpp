/*
 * Shows the plug-in's meta sources as a two-column grid of knobs and lets the user pick one and
 * link it to other controls. rebuild() fills two parallel arrays, knobs and sources, and one
 * selected index serves both. Link mode and the focused source live in shared data, so the link
 * button's state is derived from there by updateLinkButton() after a change. Mouse presses arrive
 * through a desktop-wide listener, which is how a click outside the panel can complete a link.
 */
#include "ui/modulation/MetaModPanel.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "modulation/sources/MetaMod.h"
#include "ui/modulation/ModLinking.h"
#include "ui/modulation/SidePanelLinkButton.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"

MetaModPanel::MetaModPanel(InternalPlugin* p) : plugin(p)
{
    addAndMakeVisible(collapseButton);
    SidePanelLinkButton::setUpCollapseButton(collapseButton);
    collapseButton.onClick = [this] { setCollapsed(collapseButton.getToggleState()); };

    addAndMakeVisible(linkButton);
    SidePanelLinkButton::setUp(linkButton, "Link this meta knob to a slider or knob");
    linkButton.onClick = [this] { linkClicked(); };

    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

MetaModPanel::~MetaModPanel()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // Every control ignores presses while link mode is armed, so it must not outlive the button that armed it.
    if (linkButton.getToggleState())
        sharedData->linkMode = false;
    // Members are destroyed in reverse order of declaration, which would release the sources
    // before the knobs built on their parameters; clearing here puts the knobs first.
    knobs.clear();
}

void MetaModPanel::setCollapsed(bool shouldCollapse)
{
    collapsed = shouldCollapse;
    // Sent without notification, since onClick calls this method.
    collapseButton.setToggleState(collapsed, juce::dontSendNotification);
    collapseButton.setButtonText(collapsed ? ">>" : "<<");
    resized();
    repaint();
    // The row lays itself out again for the panel's new state. A panel that is not inside a row
    // yet has none to tell.
    if (auto* row = findParentComponentOfClass<ModRow>())
        row->resized();
}

void MetaModPanel::linkClicked()
{
    // Null while nothing is selected: the index starts at -1, and the array returns null for an
    // index out of range.
    auto* source = selectedSource();
    if (source == nullptr)
        return;
    sharedData->linkMode = linkButton.getToggleState();
    sharedData->linkColour = findColour(StyleSheet::textColorId);
    // The focus has to be set before updateLinkButton(), which lights the button just when the
    // focused source is the selected one.
    sharedData->setFocusedMod(source);
    updateLinkButton();
}

void MetaModPanel::updateLinkButton()
{
    auto* source = selectedSource();
    linkButton.setVisible(source != nullptr && ! collapsed);
    if (source != nullptr)
        linkButton.setToggleState(sharedData->linkMode && sharedData->getFocusedMod() == source,
                                  juce::dontSendNotification);
}

void MetaModPanel::rebuild()
{
    // An unchanged count means nothing to do, so repeated calls keep the existing knobs.
    if (plugin == nullptr || plugin->getNumMetaMods() == knobs.size())
        return;

    // Knobs go first, because they refer to parameters of the sources. The selected index is kept;
    // if it now lies past the end, selectedSource() gives null and the link button is hidden.
    knobs.clear();
    sources.clear();
    for (int i = 0; i < plugin->getNumMetaMods(); ++i)
    {
        auto* meta = dynamic_cast<MetaMod*>(plugin->getMetaMod(i).get());
        if (meta == nullptr)
            continue;
        // Source and knob are added together, after the cast has succeeded, so their indices match
        // even when an entry is skipped. The name follows the plug-in's index instead.
        sources.add(meta);
        auto* knob = knobs.add(new QV_Slider(&meta->getMetaParam()));
        knob->forceKnob = true;
        const auto name = "Meta " + juce::String(i + 1);
        if (knob->getName() != name)
        {
            knob->setName(name);
            knob->refreshLabel();
        }
        addAndMakeVisible(knob);
    }
    resized();
    repaint();
}

//==== Mouse ==========================================================================================
void MetaModPanel::mouseDown(const juce::MouseEvent& e)
{
    auto* c = e.originalComponent;
    if (collapsed)
    {
        // The collapse button is left to its own onClick; opening the panel on the press as well
        // would let the click that follows act on an already changed state.
        if (c != &collapseButton)
            setCollapsed(false);
        return;
    }

    auto* control = ModLinking::findClickedControl(e);
    // Stays -1 when the press hit no control or one outside this panel.
    const int k = control != nullptr ? knobs.indexOf(control) : -1;
    if (k >= 0)
    {
        selected = k;
        auto* focused = sharedData->getFocusedMod();
        // Unarmed, a press on a knob selects it and focuses its source. Armed, a press on the
        // focused source's own knob just selects it, so a source is not linked to itself. Armed
        // for another source, it falls through, and this knob is handled as a link target.
        if (! sharedData->linkMode || focused == sources[k].get() || focused == nullptr)
        {
            if (! sharedData->linkMode)
                sharedData->setFocusedMod(sources[k].get());
            updateLinkButton();
            repaint();
            return;
        }
    }

    if (ModLinking::sidePanelLinkStep(*sharedData, e, *this, nullptr))
        linkButton.setToggleState(false, juce::dontSendNotification);
    updateLinkButton();
}

void MetaModPanel::mouseUp(const juce::MouseEvent&) { ModLinking::releaseClick(); }

//==== Layout and drawing =============================================================================
void MetaModPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    collapseButton.setBounds(2, 2, 16, 16);
    if (collapsed)
    {
        // Hidden knobs are shown again by the layout loop below when the panel opens.
        for (auto* knob : knobs)
            knob->setVisible(false);
        linkButton.setVisible(false);
        return;
    }

    linkButton.setBounds(w - 18, 2, 16, 16);
    const int n = knobs.size();
    if (n > 0)
    {
        const int a = juce::jmax(h - 8, 0);
        const int top = juce::jmin(a, 22);
        const int c = juce::jmax(w - 8, 0) / 2;
        // Rounded up, so an odd last knob gets its own row: 3 knobs make 2 rows.
        const int rows = (n + 1) / 2;
        const int r = (a - top) / rows;
        // For 3 knobs in 120 by 150: a = 142, top = 22, c = 56, r = 60, and k = 56 - 8 = 48. The
        // knobs land at (8, 32), (64, 32) and (8, 92).
        const int k = juce::jlimit(minKnob, maxKnob, juce::jmin(r, c) - 8);
        for (int i = 0; i < n; ++i)
        {
            const int x = 4 + (i % 2) * c + (c - k) / 2;
            const int y = top + 4 + (i / 2) * r + (r - k) / 2;
            knobs[i]->setBounds(x, y, k, k);
            knobs[i]->setVisible(true);
        }
    }
    updateLinkButton();
}

void MetaModPanel::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const auto raised = findColour(StyleSheet::raisedColorId);
    const auto text = findColour(StyleSheet::textColorId);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::italic }, StyleSheet::standardKerning));

    if (collapsed)
    {
        g.setColour(raised.withBrightness(0.3f));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
        // The rotation stays on the graphics context, so the title is the last thing drawn in this
        // branch.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, w * 0.5f, h * 0.5f));
        g.setColour(text.withAlpha(0.5f));
        // The rotated box is h wide and w high, centred on the panel's centre.
        g.drawText("META", juce::Rectangle<int>(0, 0, h, w).withCentre({ w / 2, h / 2 }), juce::Justification::centred,
                   false);
        return;
    }

    g.setColour(raised.withBrightness(0.25f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    // With no selection the array returns null for index -1, and no highlight is drawn.
    if (auto* knob = knobs[selected]; knob != nullptr && knob->isVisible())
    {
        g.setColour(text.withAlpha(0.15f));
        g.fillRoundedRectangle(knob->getBounds().expanded(2).toFloat(), 3.0f);
    }
    g.setColour(text.withAlpha(0.5f));
    g.drawText("META", 0, 4, w, juce::jmin(h, 14), juce::Justification::centred, true);
}
