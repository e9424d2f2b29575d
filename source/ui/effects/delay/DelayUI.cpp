/*
 * Builds and lays out the delay's panel and registers the functions that create it and its editor.
 * Sliders sit at the same indexes as the processor's parameters, so P::tapParam() finds a tap's
 * slider as well as its parameter. A change message from the processor only schedules
 * handleAsyncUpdate(), which renames the filter sliders. resized() works out positions from the
 * current size and needs the sliders and graphs to exist already.
 */
#include "ui/effects/delay/DelayUI.h"

#include "effects/delay/DelayProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"

void DelayUI::installMakers()
{
    using Of = DelayProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new DelayUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        const auto palette = juce::Colours::green.interpolatedWith(juce::Colours::brown, 0.33f).withBrightness(0.05f);
        auto* editor = EffectEditorWindow::open(p, palette, p.createNativeUI());
        // Only an AP_Editor gets its mod bar shown; for another type, or null, the cast gives null
        // and the editor is returned as it came.
        if (auto* frame = dynamic_cast<AP_Editor*>(editor))
            frame->layout.setModBarVisible(true);
        return editor;
    });
}

namespace
{
using P = DelayProcessor;
} // namespace

juce::String DelayUI::labelFor(const juce::String& hostName)
{
    auto label = hostName;
    // The tap number goes first and one prefix after it, so "LFO 1" becomes "LFO" and stays that
    // way: the prefix test wants a space after the word.
    if (label.endsWith(" 1") || label.endsWith(" 2"))
        label = label.dropLastCharacters(2);
    if (label.startsWith("LFO "))
        label = label.substring(4);
    return label;
}

DelayUI::DelayUI(DelayProcessor* p) : processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, false);
    for (int i = 0; i < sliders.size(); ++i)
        if (auto* param = processor->getMidiParam(i))
            EffectParamSliders::relabel(*sliders[i], labelFor(param->getHostName()));

    for (int tap = 0; tap < P::numTaps; ++tap)
    {
        auto& graph = graphs[(size_t) tap];
        // The graph works on the processor's own filter through a pointer, so the processor must
        // outlive the panel.
        graph = std::make_unique<FilterGraph>(&processor->getTapFilter(tap));
        addAndMakeVisible(*graph);
        graph->responseTypeBox.setVisible(true);
        graph->responseTypeBox.toFront(false);
        graph->fadeCombos = true;
        graph->refreshUI();
        graph->linkXY(processor, P::tapParam(tap, P::sweepOffset), P::tapParam(tap, P::resOffset));
    }

    processor->addChangeListener(this);
    // The filter controls carry the character's names and tips from the start, not from its first change.
    triggerAsyncUpdate();
    // Comes after the sliders and graphs are made, because a size change calls resized(), which
    // uses both.
    setSize(fullWidth, fullHeight);
    if (isShowing() && ! getBounds().isEmpty())
        resized();
}

DelayUI::~DelayUI()
{
    // A queued update would call into a panel that is being destroyed, so it is dropped before
    // anything else goes.
    cancelPendingUpdate();
    processor->removeChangeListener(this);
    for (auto& graph : graphs)
        graph.reset();
    sliders.clear();
}

void DelayUI::handleAsyncUpdate()
{
    for (int tap = 0; tap < P::numTaps; ++tap)
    {
        auto& filter = processor->getTapFilter(tap).filter;
        // The filter's four parameters follow each other from sweepOffset, in the order
        // getParamMeta() counts them.
        for (int k = 0; k < 4; ++k)
        {
            const int index = P::tapParam(tap, P::sweepOffset + k);
            if (index >= sliders.size())
                continue;
            const auto meta = filter.getParamMeta(k);
            auto& slider = *sliders[index];
            // An empty tip or name leaves the slider with what it had, such as the constructor's
            // label.
            if (meta.tooltip.isNotEmpty())
                slider.setTooltip(meta.tooltip);
            if (meta.name.isNotEmpty())
                EffectParamSliders::relabel(slider, meta.name);
        }
    }
}

void DelayUI::resized()
{
    const int w = getWidth(), h = getHeight();
    // Any height from a rack row's up lays out all of it: rows shrink with the height, none is left out.
    if (w < minWidth || h < minHeight || sliders.size() < P::tapParam(P::numTaps, 0))
        return;

    // 50 pixels on the right are kept for the faders. At 880 x 400 a column is 830 / 4 = 207 wide
    // and a row 20 high; at height 60 a row is 5.
    const int colW = (w - 50) / 4, rowH = juce::jmin(h / 12, 20);
    for (int tap = 0; tap < P::numTaps; ++tap)
    {
        // The cast applies before the product, so tap 0 starts at 0 and tap 1, at full width, at
        // (830 - 8) / 2 + 8 = 419.
        const int x0 = (int) (((double) (w - 50) - 8.0) * 0.5 + 8.0) * tap;
        const auto slider = [this, tap](int offset) -> QV_Slider& { return getSlider(P::tapParam(tap, offset)); };
        slider(P::gainOffset).setBounds(x0, 0, colW, rowH);
        slider(P::feedbackOffset).setBounds(x0 + colW, 0, colW, rowH);
        slider(P::panOffset).setBounds(x0, rowH, colW, rowH);
        slider(P::timeOffset).setBounds(x0 + colW, rowH, colW, rowH);
        slider(P::offsetOffset).setBounds({});

        // Tap 0 is laid out first, so its time bar already has its new place when either tap reads
        // it here.
        const int y = getSlider(P::tapParam(0, P::timeOffset)).getBottom();
        auto& graph = *graphs[(size_t) tap];
        // Leaves two rows free below: at height 400 the graph runs from 40 to 360 and the filter
        // rows end at 400.
        graph.setBounds(x0, y, 2 * colW, juce::jmax(0, h - 2 * rowH - y));
        const auto g = graph.getBounds();
        const int half = g.getWidth() / 2;
        slider(P::sweepOffset).setBounds(g.getX(), g.getBottom(), half, rowH);
        slider(P::resOffset).setBounds(g.getX() + half, g.getBottom(), half, rowH);
        slider(P::filterGainOffset).setBounds(g.getX(), g.getBottom() + rowH, half, rowH);
        slider(P::filterShapeOffset).setBounds(g.getX() + half, g.getBottom() + rowH, half, rowH);
    }

    const auto g0 = graphs[0]->getBounds();
    getSlider(P::dryIndex).setBounds(w - 42, g0.getY(), 20, g0.getHeight());
    getSlider(P::wetIndex).setBounds(w - 22, g0.getY(), 20, g0.getHeight());
    getSlider(P::enabledIndex).setBounds({});
}
