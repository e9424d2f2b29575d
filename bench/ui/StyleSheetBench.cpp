#include "ui/toolkit/StyleSheet.h"

#include <benchmark/benchmark.h>

// A palette rebuild as the colour shifter makes one at every step of its slider: the whole buildColors
// (palette, colour ids, icons, widget map) and its parts, beside JUCE's own scheme change on a V4
// look-and-feel, which re-applies its fixed scheme to the same widget ids.
namespace
{
// Successive bases, as a slider sweeping the hue gives them.
juce::Colour nextBase(float& hue)
{
    hue = std::fmod(hue + 0.013f, 1.0f);
    return juce::Colour::fromHSV(hue, 0.6f, 0.25f, 1.0f);
}
} // namespace

static void BM_StyleSheet_BuildColors(benchmark::State& state)
{
    StyleSheet sheet;
    float hue = 0.0f;
    for (auto _ : state)
        sheet.buildColors(nextBase(hue));
}
BENCHMARK(BM_StyleSheet_BuildColors)->Unit(benchmark::kMicrosecond);

static void BM_StyleSheet_BuildPalette(benchmark::State& state)
{
    float hue = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(StyleSheet::buildPalette(nextBase(hue)));
}
BENCHMARK(BM_StyleSheet_BuildPalette)->Unit(benchmark::kMicrosecond);

static void BM_StyleSheet_BuildIcons(benchmark::State& state)
{
    StyleSheet sheet;
    for (auto _ : state)
        sheet.buildIcons();
}
BENCHMARK(BM_StyleSheet_BuildIcons)->Unit(benchmark::kMicrosecond);

static void BM_StyleSheet_RefreshComponentColors(benchmark::State& state)
{
    StyleSheet sheet;
    for (auto _ : state)
        sheet.refreshComponentColors();
}
BENCHMARK(BM_StyleSheet_RefreshComponentColors)->Unit(benchmark::kMicrosecond);

static void BM_JuceLookAndFeelV4_SetDarkColourScheme(benchmark::State& state)
{
    juce::LookAndFeel_V4 lookAndFeel;
    for (auto _ : state)
        lookAndFeel.setColourScheme(juce::LookAndFeel_V4::getDarkColourScheme());
}
BENCHMARK(BM_JuceLookAndFeelV4_SetDarkColourScheme)->Unit(benchmark::kMicrosecond);
