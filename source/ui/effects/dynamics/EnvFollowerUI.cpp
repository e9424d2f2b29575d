/*
 * Registers a maker that creates the panel at its natural size, and builds, lays out and tears
 * down its history graph and one slider per processor parameter.
 */
#include "ui/effects/dynamics/EnvFollowerUI.h"

#include "effects/dynamics/EnvFollowerProcessor.h"
#include "framework/plugin/PluginViews.h"

void EnvFollowerUI::installMakers()
{
    using Of = EnvFollowerProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* {
        // The editor window takes its size from the panel.
        auto* ui = new EnvFollowerUI(&p);
        ui->setSize(EnvFollowerUI::naturalWidth, EnvFollowerUI::naturalHeight);
        return ui;
    });
}

// The null argument leaves the graph without a bound parameter, so the mouse sets nothing there.
EnvFollowerUI::EnvFollowerUI(EnvFollowerProcessor* p) : processor(p), graph(p, nullptr)
{
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        auto* control = controls.add(new QV_Slider(processor->getMidiParam(i)));
        control->style = QV_Slider::shapeFollowingStyle;
        addAndMakeVisible(control);
    }
    addAndMakeVisible(graph);
}

EnvFollowerUI::~EnvFollowerUI()
{
    removeChildComponent(&graph);
    for (int i = controls.size(); --i >= 0;)
        controls.remove(i);
}

void EnvFollowerUI::resized()
{
    const int w = getWidth(), h = getHeight();
    graph.setBounds(0, 0, w, h / 2);
    const int n = controls.size();
    if (n == 0)
        return;
    // Whole pixels only: three controls in 400 px get 133 each and leave one spare at the right.
    // The early return above keeps n from being zero here.
    const int each = w / n;
    for (int i = 0; i < n; ++i)
    {
        controls[i]->setVisible(true);
        controls[i]->setBounds(i * each, h / 2, each, h / 2);
    }
}
