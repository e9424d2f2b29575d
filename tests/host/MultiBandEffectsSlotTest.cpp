// The four-band equaliser and the multiband compressor in slot 0 of the bundle's master chain, heard on tones
// that sampler 0 plays and measured against the same state with the slot empty.
#include "support/ComponentSearch.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/SlotToneLevels.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/MultiBandEQ.h"
#include "effects/dynamics/MultibandCompressor.h"
#include "ui/effects/dynamics/MultiBandEQ_UI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;

using SlotToneLevels::Levels;
using SlotToneLevels::Tones;

// A tone's amplitude in the output, read as the strongest of its projections within 0.05 % of its frequency:
// the deck plays a hair off speed until its sync settles, and a high tone read at exactly its nominal
// frequency loses level to that.
double toneLevel(const std::vector<float>& y, double hz)
{
    double strongest = 0.0;
    for (int k = -10; k <= 10; ++k)
        strongest = std::max(strongest, Meters::toneAmplitude(y, hz * (1.0 + 5.0e-5 * k), rate, 0.2));
    return strongest;
}

// Far down in a stop band what remains is the tone's own tail and the chain's noise, which differ from run
// to run: two levels both below -60 dB are the same result.
SlotToneLevels::Agree agreeWithin(double tolerance)
{
    return [tolerance](double a, double b) { return std::abs(a - b) < tolerance || (a < -60.0 && b < -60.0); };
}

// Each tone's level in dB in the bundle's output once it has settled; empty when it never does. The player
// starts only once the output sounds, so one tone must always pass.
Levels settledLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    const auto clip = SlotToneLevels::clip("multiband", tones, amplitude, internalRate);
    auto playing = Vst3SlotRun::startWithEffect(type, configure, clip, rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    const auto measure = [&] {
        const auto y = Vst3SlotRun::run(*playing.fixture, 40, {});
        Levels levels;
        for (double hz : tones)
            levels[hz] = Meters::toDb(toneLevel(y, hz) / (double) amplitude);
        return levels;
    };
    Vst3SlotRun::run(*playing.fixture, 100, {});
    return SlotToneLevels::settled(measure, tones, agreeWithin(0.05));
}

// Drags the slider all the way down through the window's peer, as a user's mouse would.
void dragToBottom(juce::Component& window, juce::Component& slider)
{
    const auto centre = window.getLocalPoint(&slider, slider.getLocalBounds().getCentre());
    PeerMouse::press(window, centre);
    for (int step = 1; step <= 20; ++step)
        PeerMouse::dragTo(window, centre + juce::Point<int>(0, 200 * step));
    PeerMouse::release(window, centre + juce::Point<int>(0, 4000));
    PeerMouse::pump(20);
}

Levels agreedLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    return SlotToneLevels::agreedRuns([&] { return settledLevels(type, configure, tones, amplitude); }, tones, 8,
                                      agreeWithin(0.3));
}
} // namespace

TEST(MultiBandEffectsInSlot, TheFourBandWithItsLowerBandsDownKeepsOnlyTheTop)
{
    // The top band starts at 2 kHz here rather than 8 kHz, so that the tone it keeps can be low enough for
    // the player's reading between samples not to matter: once the deck's speed settles, the player reads at
    // a fixed fraction of a sample that differs from run to run, and its interpolation costs a 15 kHz tone
    // anything up to 1.5 dB, a 6 kHz one less than 0.2 dB.
    const auto configure = [](InternalPlugin& effect) {
        auto& eq = dynamic_cast<MultiBandEQProcessor&>(effect);
        for (int p :
             { MultiBandEQProcessor::lowIndex, MultiBandEQProcessor::midIndex, MultiBandEQProcessor::midHiIndex })
            eq.getMidiParam(p)->setParamValue(-80.0f);
        eq.getMidiParam(MultiBandEQProcessor::freqHiIndex)->setParamValue(2000.0f);
    };
    // Two tones at -18 dBFS each: the one that passes also tells that the player runs.
    const Tones tones { 50.0, 6000.0 };
    constexpr float amplitude = 0.125f;
    const auto reference = agreedLevels(0, {}, tones, amplitude);
    const auto heard = agreedLevels(MultiBandEQProcessor::typeNumber, configure, tones, amplitude);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LT(heard.at(50.0) - reference.at(50.0), -60.0);
    EXPECT_NEAR(heard.at(6000.0) - reference.at(6000.0), 0.0, 0.5);
}

TEST(MultiBandEffectsInSlot, AStoredMultibandCompressorComesBackAndPassesAQuietSignal)
{
    // No menu offers it: the slot's stored type number alone brings it back. Each tone at -40 dBFS.
    const Tones tones { 100.0, 1000.0, 10000.0 };
    constexpr float amplitude = 0.01f;
    const auto reference = agreedLevels(0, {}, tones, amplitude);
    const auto heard = agreedLevels(MBandCompressorProcessor::typeNumber, {}, tones, amplitude);
    ASSERT_EQ(reference.size(), 3u);
    ASSERT_EQ(heard.size(), 3u);
    for (double hz : tones)
        EXPECT_NEAR(heard.at(hz) - reference.at(hz), 0.0, 1.0) << hz << " Hz";
}

TEST(MultiBandEffectsInSlot, TheFourBandsEditorInTheSlotsWindowCutsTheLowerBandsForTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    // Each run's state is made in process: slot 0's window opens on the effect, and its panel's three lower
    // sliders are dragged to their bottoms. The top band is moved down to 2 kHz, as above, so that the
    // tone it keeps is low enough to measure alike from run to run.
    int windowsOpened = 0, panelsFound = 0, bandsCut = 0;
    const auto configure = [&](InternalPlugin& effect) {
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        ++windowsOpened;
        PeerMouse::pump(50);
        if (auto* panel = findIn<MultiBandEQ_UI>(*window))
        {
            ++panelsFound;
            for (auto* slider : { &panel->lowSlider, &panel->midSlider, &panel->midHiSlider })
            {
                dragToBottom(*window, *slider);
                bandsCut += slider->getMidiParam()->getParamValue() <= -79.99f ? 1 : 0;
            }
        }
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        effect.getMidiParam(MultiBandEQProcessor::freqHiIndex)->setParamValue(2000.0f);
    };
    const Tones tones { 50.0, 6000.0 };
    constexpr float amplitude = 0.125f;
    const auto heard = agreedLevels(MultiBandEQProcessor::typeNumber, configure, tones, amplitude);
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds the four-band panel";
    EXPECT_EQ(bandsCut, 3 * windowsOpened) << "each drag sets its band to -80 dB";
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);

    const auto reference = agreedLevels(0, {}, tones, amplitude);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LT(heard.at(50.0) - reference.at(50.0), -60.0);
    EXPECT_NEAR(heard.at(6000.0) - reference.at(6000.0), 0.0, 0.5);
}
