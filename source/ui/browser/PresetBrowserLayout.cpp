/*
 * Divides the browser window between the search panel and the properties box. A selection goes to
 * the box first, then sets the box's visibility, then runs the layout again. The layout reads that
 * visibility to share out the height, so a change of visibility has to come before the call to
 * resized().
 */
#include "ui/browser/PresetBrowserLayout.h"

#include "ui/browser/PropertiesBox.h"
#include "ui/browser/SearchLayout.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/UiReport.h"

PresetBrowserLayout::PresetBrowserLayout(InternalPlugin* p)
    : plugin(p), searchLayout(std::make_unique<SearchLayout>(p)), propertiesBox(std::make_unique<PropertiesBox>(p))
{
    addAndMakeVisible(*searchLayout);
    addChildComponent(*propertiesBox);
    setVisible(true);
    // Runs resized() at once, so both children must already exist; the initialiser list has made
    // them.
    centreWithSize(550, 600);
    startTimer(100);
    setAlwaysOnTop(true);
    setRepaintsOnMouseActivity(true);
    toFront(true);
    UiReport::watch(*this, "browser");
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    // The panel's workers stop before the box that may show one of their results goes.
    removeAllChildren();
    searchLayout.reset();
    propertiesBox.reset();
}

void PresetBrowserLayout::selectionChanged(juce::ValueTree item)
{
    if (item.isValid())
        propertiesBox->setItem(item);
    propertiesBox->setVisible(item.isValid());
    resized();
}

void PresetBrowserLayout::hidePropertiesBox()
{
    propertiesBox->setVisible(false);
    resized();
}

void PresetBrowserLayout::paint(juce::Graphics& g) { g.fillAll(findColour(StyleSheet::backgroundColorId)); }

void PresetBrowserLayout::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (propertiesBox->isVisible())
    {
        searchLayout->setBounds(10, 10, w - 20, h - 60);
        // At 550 x 600 the panel covers y 10 to 550 and the box 550 to 590, which leaves the same
        // 10-pixel margin below.
        propertiesBox->setBounds(10, h - 50, w - 20, 40);
    }
    else
    {
        searchLayout->setBounds(10, 10, w - 20, h - 20);
        propertiesBox->setBounds(10, h, w - 20, 0);
    }
}

void PresetBrowserLayout::mouseDown(const juce::MouseEvent&)
{
    setAlwaysOnTop(true);
    toFront(true);
}
