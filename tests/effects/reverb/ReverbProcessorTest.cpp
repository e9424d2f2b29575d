/*
 * Measures a reverb effect by its impulse response, by its output against a separately configured
 * engine, and by what survives saving and loading. The acoustic tests mute the filter's influence,
 * take the reverberated share of an impulse and look at its onset, decay or exact samples. The
 * others run the full pipeline through a harness or inspect parameters that are shared with an
 * inner filter and an LFO. Loading finishes on the message loop, so those tests keep it running
 * until the state has arrived.
 */
#include "effects/reverb/DecayTime.h"
#include "effects/reverb/ReverbProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include "framework/plugin/InternalPlugin.h"
#include "modulation/sources/WaveGenMod.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
MidiParam& param(ReverbProcessor& r, int index) { return *r.getMidiParam(index); }

// The reverberated share alone: the effect's own block run directly (its pipeline's wet/dry stage and
// loading fade would blend the dry input in), the input subtracted again.
std::vector<float> reverbShare(ReverbProcessor& r, double rate, int block, int length, int channel = 0)
{
    EffectHarness harness(r);
    harness.prepare(rate, block);
    std::vector<float> y;
    y.reserve((size_t) length);
    juce::AudioBuffer<float> b(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        b.clear();
        if (start == 0)
            Signals::impulse(b, 0, 1.0f);
        juce::AudioBuffer<float> input;
        // The effect works in place, so the input has to be copied before the call or there would
        // be nothing left to subtract.
        input.makeCopyOf(b);
        r.processBlock_internal(b, midi);
        // The second condition trims the last block, so the result has exactly the requested
        // length even when that is no multiple of the block size.
        for (int i = 0; i < block && start + i < length; ++i)
            y.push_back(b.getSample(channel, i) - input.getSample(channel, i));
    }
    return y;
}

// Takes the filter and the pre-delay out of the path so that onset and decay belong to the reverb
// engine. Call it before rendering; a test that wants a pre-delay sets it afterwards.
void quietFilter(ReverbProcessor& r)
{
    // The filter switched off passes the reverb unchanged (its own wet/dry stage gives it wet gain 0).
    r.getFilter().getEnabledParam().setParamValue(0.0f);
    param(r, ReverbProcessor::preDelayIndex).setParamValue(0.0f);
}

// Index of the first sample whose magnitude exceeds the threshold, or -1 when none does.
int onset(const std::vector<float>& y, float threshold)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (std::abs(y[i]) > threshold)
            return (int) i;
    return -1;
}

} // namespace

TEST(ReverbProcessor, ParametersLinksAndGroupAsTheEditorAndScenesExpectThem)
{
    ReverbProcessor r;
    ASSERT_EQ(r.getNumParams(), (int) ReverbProcessor::numParams);
    EXPECT_EQ(r.getNumParams(), 17);
    EXPECT_EQ(r.getUniqueId(), 10);
    EXPECT_EQ(r.getName(), "Reverb");

    const char* hostNames[] = { "PreDelay", "Size", "Damping", "Width", "Freeze" };
    // Offset by one because these names belong to indices 1 to 5.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(param(r, k + 1).getName(100), hostNames[k]);
    // Both handles must lead to the same underlying parameter, not to two that merely hold equal
    // values. The link checks further down compare pointers for the same reason.
    EXPECT_EQ(param(r, ReverbProcessor::mixIndex).getParam(), r.getMixParam().getParam());
    // The midpoint of the control gives 20 rather than 50, so the range is skewed towards small
    // amounts. The pre-delay is skewed likewise.
    EXPECT_NEAR(param(r, ReverbProcessor::mixIndex).getMaxRange().convertFrom0to1(0.5f), 20.0f, 0.01f);
    EXPECT_FLOAT_EQ(param(r, ReverbProcessor::preDelayIndex).getParamValue(), 50.0f);
    EXPECT_NEAR(param(r, ReverbProcessor::preDelayIndex).getMaxRange().convertFrom0to1(0.5f), 15.0f, 0.01f);
    for (int k :
         { (int) ReverbProcessor::sizeIndex, (int) ReverbProcessor::dampingIndex, (int) ReverbProcessor::widthIndex })
        EXPECT_FLOAT_EQ(param(r, k).getParamValue(), 50.0f);

    // The filter's parameters by position, under the filter's host names.
    auto& filter = r.getFilter();
    for (int k = 0; k < SwerlinProcessor::numParams; ++k)
        EXPECT_EQ(param(r, ReverbProcessor::firstFilterIndex + k).getName(100),
                  "Filter " + filter.getMidiParam(k)->getName(100));
    EXPECT_EQ(param(r, ReverbProcessor::filterFreqIndex).getParam(),
              filter.getMidiParam(SwerlinProcessor::freqIndex)->getParam());
    EXPECT_EQ(param(r, ReverbProcessor::filterFreqIndex).getDisplayName(), "Freq");
    EXPECT_EQ(param(r, ReverbProcessor::filterResIndex).getDisplayName(), "Q");
    EXPECT_EQ(param(r, ReverbProcessor::lfoFreqIndex).getDisplayName(), "LFO F");
    EXPECT_EQ(param(r, ReverbProcessor::lfoAmpIndex).getDisplayName(), "LFO %");
    // The group's edges are pinned: 14 is still inside it and 15 is not.
    EXPECT_EQ(r.getParameterGroup(7), "Filter");
    EXPECT_EQ(r.getParameterGroup(14), "Filter");
    EXPECT_NE(r.getParameterGroup(15), "Filter");

    // 11 to 14 drive the reverb's own LFO, which sweeps the cutoff at half depth and starts silent.
    auto lfo = r.getLfo();
    ASSERT_NE(lfo, nullptr);
    EXPECT_TRUE(lfo->isLocked);
    auto* wave = dynamic_cast<WaveGenMod*>(lfo.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(param(r, ReverbProcessor::lfoFreqIndex).getParam(), wave->getFreqParam().getParam());
    EXPECT_EQ(param(r, ReverbProcessor::lfoAmpIndex).getParam(), wave->getAmpParam().getParam());
    EXPECT_EQ(param(r, ReverbProcessor::lfoSkewIndex).getParam(), wave->getSkewParam().getParam());
    EXPECT_EQ(param(r, ReverbProcessor::lfoPhaseIndex).getParam(), wave->getPhaseParam().getParam());
    EXPECT_EQ(param(r, ReverbProcessor::lfoAmpIndex).getParamValueProp(), 0.0f);
    EXPECT_FLOAT_EQ(param(r, ReverbProcessor::lfoSkewIndex).getParamValueProp(), 0.5f);
    // Exactly one link, aimed at the cutoff parameter itself, so the sweep reaches the filter
    // without a second route.
    ASSERT_EQ(lfo->getNumLinks(), 1);
    EXPECT_EQ(lfo->getLink(0).getValueObject(), filter.getMidiParam(SwerlinProcessor::freqIndex)->getParam());
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, 0.5f);
    // Asking again has to return the same LFO and not create another.
    EXPECT_EQ(r.getLfo(), lfo);
}

TEST(ReverbProcessor, ANewReverbRunsWetOnlyAtItsRoomFromTheFirstBlock)
{
    ReverbProcessor r;
    quietFilter(r);
    // A size other than the default shows that the first block already uses the set room instead
    // of gliding to it.
    param(r, ReverbProcessor::sizeIndex).setParamValue(80.0f);
    constexpr int length = 48000;
    const auto y = reverbShare(r, 48000.0, 512, length);

    const auto& applied = r.getAppliedSettings();
    EXPECT_FLOAT_EQ(applied.roomSize, 0.8f);
    EXPECT_EQ(applied.wetLevel, 1.0f);
    EXPECT_EQ(applied.dryLevel, 0.0f);
    EXPECT_FLOAT_EQ(applied.freezeMode, 0.0f);

    // No dry share from the engine in the first block: nothing comes out before its shortest comb.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(y[(size_t) i], 0.0f) << i;

    // The same engine set up wet only at the same rate: the effect adds half of it to the input, once the
    // filter's own fade in after preparation has passed.
    juce::Reverb reference;
    // The engine scales damping by 0.4 to get its pole, so the power is applied to the scaled
    // value and then divided out again. A damping of 0.5 gives the pole 0.2, which becomes about
    // 0.228 and so a setting of about 0.57.
    auto settings = applied;
    // The engine's damping is retuned for the rate; at 48 kHz by the pole's power 44100 / 48000.
    settings.damping = std::pow(0.4f * applied.damping, 44100.0f / 48000.0f) / 0.4f;
    // The parameters go in before the rate because setting the rate ends the engine's smoothing at
    // the current targets. The other way round the reference would glide into its room and differ
    // from the effect.
    reference.setParameters(settings);
    reference.setSampleRate(48000.0);
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[0] = right[0] = 1.0f;
    for (int start = 0; start < length; start += 512)
        reference.processStereo(left.data() + start, right.data() + start, juce::jmin(512, length - start));
    double worst = 0.0, peak = 0.0;
    // Only the second half is compared, half a second after the impulse.
    for (size_t i = length / 2; i < y.size(); ++i)
    {
        worst = std::max(worst, (double) std::abs(y[i] - 0.5f * left[i]));
        peak = std::max(peak, (double) std::abs(left[i]));
    }
    // Makes sure the tail is still audible in that half, since the permitted error is a fraction
    // of this peak.
    EXPECT_GT(peak, 1.0e-3);
    EXPECT_LT(worst, 1.0e-4 * peak);
}

TEST(ReverbProcessor, MixAtZeroGivesTheInput)
{
    ReverbProcessor r;
    param(r, ReverbProcessor::mixIndex).setParamValue(0.0f);
    EffectHarness harness(r);
    harness.prepare(44100.0, 256);
    double worst = 0.0;
    juce::AudioBuffer<float> input(2, 256);
    harness.processBlocks(
        200,
        [&](juce::AudioBuffer<float>& b, int index) {
            Signals::whiteNoise(b, 40 + index, 0.25f);
            // Keeps the input of the current block for the check that follows it. This relies on
            // the harness filling and checking one block before it goes on to the next.
            input.makeCopyOf(b);
        },
        [&](const juce::AudioBuffer<float>& b, int index) {
            // 20 blocks of 256 are 5120 samples, about 116 ms at this rate.
            if (index < 20) // the wet/dry ramp and the fade in after preparation
                return;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    worst = std::max(worst, (double) std::abs(b.getSample(ch, i) - input.getSample(ch, i)));
        });
    EXPECT_LT(worst, 1.0e-6);
}

TEST(ReverbProcessor, PreDelayMovesTheWetOnsetByItsLengthAtTheInternalRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        ReverbProcessor undelayed, delayed;
        quietFilter(undelayed);
        quietFilter(delayed);
        // Overrides the zero that the helper has just set; the two effects then differ in nothing
        // else.
        param(delayed, ReverbProcessor::preDelayIndex).setParamValue(50.0f);
        // 0.2 s has to hold the 50 ms pre-delay and the engine's own first echo, otherwise no
        // onset would be found.
        const int length = (int) (0.2 * rate);
        const int a = onset(reverbShare(undelayed, rate, 480, length), 1.0e-4f);
        const int b = onset(reverbShare(delayed, rate, 480, length), 1.0e-4f);
        ASSERT_GT(a, 0);
        // The engine's own latency is in both onsets and cancels out. What remains is 2205, 2400
        // or 4800 samples.
        EXPECT_EQ(b - a, (int) std::lround(0.05 * rate));
        // The length reported here is half a second at each rate, for example 22050 samples at
        // 44.1 kHz, and does not follow the 50 ms setting.
        EXPECT_EQ(delayed.getPreDelayLength(), (int) (0.5 * rate));
    }
}

TEST(ReverbProcessor, TheDecayTimeDoesNotDependOnTheRate)
{
    for (float size : { 50.0f, 80.0f })
    {
        SCOPED_TRACE(size);
        std::vector<double> times;
        for (double rate : { 44100.0, 88200.0, 192000.0 })
        {
            ReverbProcessor r;
            quietFilter(r);
            param(r, ReverbProcessor::sizeIndex).setParamValue(size);
            // Six seconds leave the curve room to fall by 35 dB. If it did not, the helper would
            // return -1 and the checks below would fail.
            times.push_back(DecayTime::rt60(reverbShare(r, rate, 1024, (int) (6.0 * rate)), rate));
        }
        // Guards the divisor of the ratios and rejects a failed measurement at the first rate.
        ASSERT_GT(times[0], 0.2);
        for (size_t k = 1; k < times.size(); ++k)
            EXPECT_NEAR(times[k] / times[0], 1.0, 0.1) << times[0] << " s against " << times[k] << " s";
    }
}

TEST(ReverbProcessor, TheLargestUndampedRoomStaysFiniteAndNoiseThenSilenceStaysClean)
{
    // The harness checks every block for allocations, non-finite and subnormal samples.
    ReverbProcessor r;
    param(r, ReverbProcessor::sizeIndex).setParamValue(100.0f);
    param(r, ReverbProcessor::dampingIndex).setParamValue(0.0f);
    param(r, ReverbProcessor::mixIndex).setParamValue(100.0f);
    EffectHarness harness(r);
    harness.prepare(48000.0, 512);
    // 2812 whole blocks, as the cast drops the half block.
    const int thirtySeconds = (int) (30.0 * 48000.0 / 512);
    float last = 0.0f;
    harness.processBlocks(
        thirtySeconds, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); },
        [&](const juce::AudioBuffer<float>& b, int) { last = Meters::peak(b); });
    EXPECT_LT(last, 100.0f);
    // About 21 s of silence let the tail sink towards very small values, where subnormal samples
    // would appear.
    harness.processBlocks(2000);
    EXPECT_EQ(harness.getBlocksRun(), thirtySeconds + 2000);
}

TEST(ReverbProcessor, TheFilterStateTravelsInTheSceneNodeItself)
{
    ReverbProcessor r;
    auto& cutoff = param(r, ReverbProcessor::filterFreqIndex);
    cutoff.setParamValue(1234.0f);
    juce::ValueTree scene("Reverb");
    r.saveScene(scene);
    EXPECT_TRUE(scene.getChildWithName(r.getFilter().getNodeName()).isValid());

    // Moved away after saving, so finding 1234 again can only come from the load.
    cutoff.setParamValue(5000.0f);
    r.loadScene(scene);
    // Loading may still be under way when the call returns. Up to 300 turns of 10 ms are allowed,
    // and both the flag and the cutoff must have settled.
    for (int wait = 0; wait < 300 && (r.isLoading() || std::abs(cutoff.getParamValue() - 1234.0f) > 1.0f); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_NEAR(cutoff.getParamValue(), 1234.0f, 1.0f);
}

TEST(ReverbProcessor, AWholeStateRoundTripKeepsTheRoomTheFilterAndTheLfo)
{
    // Declared first and therefore destroyed last, so the temporary folders outlive both effects.
    const TemporaryMakerFolders folders;
    ReverbProcessor original;
    param(original, ReverbProcessor::sizeIndex).setParamValue(80.0f);
    param(original, ReverbProcessor::filterFreqIndex).setParamValue(2000.0f);
    // Set as a proportion of the range, which is also how it is read back at the end.
    param(original, ReverbProcessor::lfoAmpIndex).updateValue(0.7f, true, 0.0);
    juce::ValueTree root("root");
    original.saveToTree(root);

    ReverbProcessor loaded;
    loaded.loadFromTree(root);
    ASSERT_TRUE(waitForStateLoad(loaded));
    // A second wait, because the effect can still be loading after the state itself has been taken
    // over.
    for (int wait = 0; wait < 300 && loaded.isLoading(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    EXPECT_FLOAT_EQ(param(loaded, ReverbProcessor::sizeIndex).getParamValue(), 80.0f);
    EXPECT_NEAR(loaded.getFilter().getMidiParam(SwerlinProcessor::freqIndex)->getParamValue(), 2000.0f, 0.5f);
    // Fetched after loading, since a pointer taken earlier might belong to an LFO that the load
    // replaced. The check below then confirms that the reverb's own Amp is tied to this one.
    auto lfo = loaded.getLfo();
    ASSERT_NE(lfo, nullptr);
    auto* wave = dynamic_cast<WaveGenMod*>(lfo.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(param(loaded, ReverbProcessor::lfoAmpIndex).getParam(), wave->getAmpParam().getParam());
    EXPECT_NEAR(wave->getAmpParam().getParamValueProp(), 0.7f, 1.0e-4f);
    // Loading must not add a second link beside the one a new reverb already has.
    ASSERT_EQ(lfo->getNumLinks(), 1);
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, 0.5f);
}

TEST(ReverbThreads, ParameterChangesFromAnotherThreadWhileProcessingAreClean)
{
    // Built through the plugin factory by type number, which also shows that the number leads to a
    // reverb.
    std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(ReverbProcessor::typeNumber));
    ASSERT_NE(dynamic_cast<ReverbProcessor*>(effect.get()), nullptr);
    EffectHarness harness(*effect);
    std::atomic<bool> done { false };
    // Keeps moving every parameter to random positions for as long as the audio side runs. The
    // flag is atomic because both threads use it, and the effect must outlive this thread.
    std::thread mover([&] {
        juce::Random random(11);
        while (! done)
        {
            for (auto* p : effect->getParamArray())
                p->setValue(random.nextFloat());
            std::this_thread::yield();
        }
    });
    for (const auto& [rate, block] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 512 } })
    {
        // Preparing happens while the other thread is still writing, so the change of rate and
        // block size is exercised under the same load.
        harness.prepare(rate, block);
        harness.processBlocks(150, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.25f); });
    }
    // The flag has to be set before joining, or the loop would never end.
    done = true;
    mover.join();
    // Two passes of 150 blocks; the count carries on across the second preparation.
    EXPECT_EQ(harness.getBlocksRun(), 300);
}
