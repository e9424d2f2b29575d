/*
 * Opens viewers on the desktop, hooks them up to the parameter controls, and lays out and paints
 * the window. Both openFor forms rely on the constructor having built the rows, since resized then
 * gives the window its smallest fitting size. resized enlarges a window that is too small by
 * calling setSize, which runs it again, and places the rows on the pass that finds enough room.
 */
#include "framework/plugin/InternalPlugin.h"
#include "ui/editor/AP_Layout.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/ModSlider.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"

//==== Opening ========================================================================================
ModLinkViewer* ModLinkViewer::openFor(InternalPlugin* plugin, MidiParam& param, juce::Point<int> target,
                                      juce::Justification anchor)
{
    auto* viewer = new ModLinkViewer(plugin, &param);
    auto bounds = viewer->getBounds();
    // Centring uses the width the rows have already produced: two rows make it 114 wide, so a
    // target x of 300 puts the left edge at 243.
    if (anchor == juce::Justification::centredTop)
        bounds.setPosition(target.x - bounds.getWidth() / 2, target.y);
    else
        bounds.setPosition(target);
    viewer->setBounds(bounds);
    viewer->setVisible(true);
    viewer->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    return viewer;
}

ModLinkViewer* ModLinkViewer::openFor(InternalPlugin* plugin, AutoMod::Ptr source, juce::Point<int> topLeft)
{
    auto* viewer = new ModLinkViewer(plugin, std::move(source));
    viewer->setTopLeftPosition(topLeft);
    viewer->setVisible(true);
    viewer->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    // Comes after the window is visible and on the desktop, as a component that is not showing
    // cannot take the focus. Holding it is what lets a later loss of focus close the viewer.
    viewer->grabKeyboardFocus();
    return viewer;
}

void ModLinkViewer::installOpener()
{
    // The control's enclosing layout names the plugin; outside a layout the focused plugin is
    // used, and with neither nothing opens.
    QV_Slider::openLinkViewer = [](juce::Component& control, MidiParam& param, juce::Point<int> target,
                                   juce::Justification anchor) {
        InternalPlugin* plugin = nullptr;
        if (auto* layout = control.findParentComponentOfClass<AP_Layout>())
            plugin = layout->getPlugin();
        if (plugin == nullptr)
            plugin = juce::SharedResourcePointer<MySharedData>()->getFocused();
        if (plugin != nullptr)
            openFor(plugin, param, target, anchor);
    };
}

//==== Layout and drawing =============================================================================
void ModLinkViewer::resized()
{
    const bool paramCentric = isParamCentric();
    const int m = depthSliders.size(), p = paramSliders.size();
    const int u = paramCentric ? 0 : p;
    const int b = paramCentric ? 34 : 10;
    // Three parameter-centric rows need 3 * 28 + 58 = 142, three modulator-centric ones 6 * 28 +
    // 58 = 226. The larger b leaves room for the icons below the sliders; at the minimum height s
    // comes to 90 in both forms.
    const int minWidth = juce::jmax(80, (u + m) * columnWidth + 58), minHeight = b + 122;
    if (getWidth() < minWidth)
    {
        setSize(minWidth, minHeight);
        return; // setSize lays out again
    }
    if (getHeight() < minHeight)
    {
        setSize(getWidth(), minHeight);
        return;
    }

    const int w = getWidth(), h = getHeight();
    title.setBounds(0, 2, w, 22);
    const int s = h - b - 32;
    int x = 10;
    if (paramCentric)
    {
        for (int i = 0; i < m; ++i)
        {
            depthSliders[i]->setBounds(x, 32, 25, s);
            if (auto* icon = icons[i])
            {
                icon->setBounds(x, h - 32, 25, 20);
                icon->setVisible(true);
            }
            x += columnWidth;
        }
        for (int i = m; i < icons.size(); ++i)
            icons[i]->setVisible(false);
    }
    else
    {
        // Each parameter's control sits directly left of its depth slider, 14 and 25 wide in a
        // step of 42.
        for (int i = 0; i < juce::jmin(m, p); ++i)
        {
            paramSliders[i]->setBounds(x, 32, 14, s);
            depthSliders[i]->setBounds(x + 14, 32, 25, s);
            x += modColumnWidth;
        }
        for (auto* icon : icons)
            icon->setVisible(false);
    }

    if (m == 0 && p == 0)
        addButton.setBounds(juce::Rectangle<int>(28, 28).withCentre(getLocalBounds().getCentre()));
    else
        addButton.setBounds(x + 2, s / 2 + 18, 28, 28);
}

void ModLinkViewer::paint(juce::Graphics& g)
{
    auto fill = findColour(StyleSheet::panelColorId);
    auto outline = findColour(StyleSheet::outlineColorId);
    if (isMouseOverOrDragging(true) || dragging)
    {
        fill = fill.withMultipliedBrightness(1.3f);
        outline = outline.withMultipliedBrightness(1.3f);
    }
    // The two factors multiply, so a hovered window on the desktop is brightened by 1.95 in all,
    // up to full brightness.
    if (isOnDesktop())
    {
        fill = fill.withMultipliedBrightness(1.5f);
        outline = outline.withMultipliedBrightness(1.5f);
    }
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);
}
