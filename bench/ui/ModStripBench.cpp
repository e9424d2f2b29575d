/*
 * Two costs of the modulation strip are timed: handing a mouse move to every container, and
 * painting one container. The first builds real processors with strips on top and calls the
 * containers' handlers directly, without going through the desktop's dispatch. The second needs
 * only a modulation source and a container, with no processor or strip.
 */
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/modulation/ModRow.h"
#include "ui/modulation/ModRowModContainer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Every container of every strip is a global mouse listener: one pointer move anywhere runs each one's
// button check. Three strips with 16 containers between them, the pointer moving over none of them.
static void BM_ModStrip_MouseMoveDispatch(benchmark::State& state)
{
    // Keeps the shared object alive for the whole benchmark, however many other holders come and
    // go.
    juce::SharedResourcePointer<MySharedData> shared;
    std::vector<std::unique_ptr<juce::AudioProcessor>> processors;
    std::vector<std::unique_ptr<ModRow>> rows;
    for (int strip = 0; strip < 3; ++strip)
    {
        processors.emplace_back(createPluginFilter());
        auto* plugin = dynamic_cast<InternalPlugin*>(processors.back().get());
        plugin->setMod(0, AutoMod::LFO);
        // Slot 0 is set above, so the first strip adds five and the others four: 6 + 5 + 5 = 16.
        // Odd slots get NONE, even ones LFO.
        for (int i = 1; i < (strip == 0 ? 6 : 5); ++i)
            plugin->addMod(i % 2 == 0 ? AutoMod::LFO : AutoMod::NONE);
        rows.push_back(std::make_unique<ModRow>(plugin));
        rows.back()->rebuildEditors();
    }
    int containers = 0;
    for (auto& row : rows)
        containers += row->getNumContainers();

    // Belongs to no strip; the events name it as their component, so their positions are relative
    // to it.
    juce::Component elsewhere;
    elsewhere.setSize(100, 100);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    int n = 0;
    for (auto _ : state)
    {
        // x runs from 0 to 99 and starts over, which keeps the point inside the 100 x 100
        // component.
        const juce::Point<float> p(static_cast<float>(n++ % 100), 50.0f);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(mouse, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &elsewhere, &elsewhere, now, p, now, 0,
                                 false);
        for (auto& row : rows)
            for (int i = 0; i < row->getNumContainers(); ++i)
                row->getContainer(i)->mouseMove(e);
    }
    state.counters["containers"] = containers;
    // The strips were given raw plugin pointers, so they go before the processors. The short
    // dispatch loop then delivers messages already queued while the processors still exist.
    rows.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
BENCHMARK(BM_ModStrip_MouseMoveDispatch)->Unit(benchmark::kMicrosecond);

// The paint of a collapsed LFO container: fill, name and the trace of its 70-value history.
static void BM_ModStrip_CollapsedTracePaint(benchmark::State& state)
{
    juce::SharedResourcePointer<MySharedData> shared;
    AutoMod::Ptr source(new AutoMod());
    source->setType(AutoMod::LFO);
    ModRow::ModContainer container(source);
    container.getPinButton().setToggleState(false, juce::dontSendNotification);
    container.setSize(100, 210);
    juce::Image frame(juce::Image::ARGB, 100, 210, true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        container.paint(g);
    }
}
BENCHMARK(BM_ModStrip_CollapsedTracePaint)->Unit(benchmark::kMicrosecond);
