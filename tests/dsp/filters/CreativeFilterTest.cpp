/*
 * Checks how a CreativeFilter behaves while it changes: topology swaps with their crossfade,
 * parameter ramps, modulation buffers, the drawn response and calls from two threads. A swap runs
 * in steps: a type is recorded, instances are prepared, a flag is raised, and the next processed
 * block takes the swap and starts the fade. Tests therefore count frames exactly and process audio
 * between a request and its check. The helpers at the top cut signals into blocks and filter them
 * in place, so a vector holds output after a run and is input again if it is passed on. Sound is
 * compared with getMagnitudeForFrequency in several places, which ties the audio path to the
 * display.
 */
#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/PreparedFilter.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using Meters::maxStep;
using Meters::toDb;
using Signals::sine;

namespace
{
// Runs stereo blocks through a filter; the two channel vectors are filtered in place.
void processStereo(CreativeFilter& f, std::vector<float>& l, std::vector<float>& r, int blockSize)
{
    // The loop is bounded by the left channel alone, so the right one must be at least as long,
    // and blockSize must be above zero or the position would not advance.
    for (size_t pos = 0; pos < l.size(); pos += (size_t) blockSize)
    {
        float* chunk[] = { l.data() + pos, r.data() + pos };
        // The last block takes what is left over: 10000 samples in blocks of 2048 give four full
        // blocks and one of 1808.
        juce::dsp::AudioBlock<float> block(chunk, 2, std::min((size_t) blockSize, l.size() - pos));
        f.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
}

void processMonoBlocks(CreativeFilter& f, std::vector<float>& x, int blockSize)
{
    for (size_t pos = 0; pos < x.size(); pos += (size_t) blockSize)
        f.processMono(x.data() + pos, (int) std::min((size_t) blockSize, x.size() - pos));
}

// Energy of the second difference: a sine barely has any at 440 Hz, a step or kink has a lot.
double clickEnergy(const float* y, int n)
{
    double sum = 0;
    // Starts at the third sample because two earlier ones are needed, so fewer than three samples
    // give 0. A unit step 0, 0, 1, 1 yields differences of 1 and -1, an energy of 2.
    for (int i = 2; i < n; ++i)
    {
        const double d2 = (double) y[i] - 2.0 * (double) y[i - 1] + (double) y[i - 2];
        sum += d2 * d2;
    }
    return sum;
}

bool allFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}
} // namespace

TEST(CreativeFilter, StartsOnTheLinearTopologyWithoutFade)
{
    CreativeFilter f;
    EXPECT_EQ(f.getCurrentType(), LinearSVFType);
    EXPECT_EQ(f.getFilterType(), Peak);
    EXPECT_FALSE(f.isFading());
    EXPECT_FALSE(f.set);
    EXPECT_TRUE(f.use_L && f.use_R && f.needsResponseUpdate);

    f.prepare({ 44100.0, 512, 2 });
    f.reset();
    EXPECT_FALSE(f.isFading());
    EXPECT_EQ(f.getFadePosition(), 1.0f);

    for (auto type : { LP, HP, LowShelf })
    {
        f.setFilterType(type);
        EXPECT_EQ(f.getFilterType(), type);
    }
    // Cutoff requests are clamped to 20 Hz to 20 kHz before they become the target in slot 0, so 5
    // reads back as 20 and 30000 as 20000.
    f.setCutoff(5);
    EXPECT_EQ(f.getTarget(0), 20.0f);
    f.setCutoff(30000);
    EXPECT_EQ(f.getTarget(0), 20000.0f);
}

TEST(CreativeFilter, TopologyChangesOnlyThroughAPreparedSwap)
{
    PreparedFilter p(44100, LP, 1000, 0.707f, 0, 12);
    auto& f = p.filter;
    std::vector<float> x(512, 0.1f);

    // An out-of-range type must leave the recorded request as it was.
    f.setTopology(99);
    EXPECT_EQ(f.pendingType.load(), LinearSVFType);

    f.setTopology(UnifiedSVFType);
    processMonoBlocks(f, x, 512);
    EXPECT_EQ(f.getCurrentType(), LinearSVFType); // recorded, never prepared nor flagged

    f.swapPending.store(true); // a flag without instances is dropped
    processMonoBlocks(f, x, 512);
    EXPECT_EQ(f.getCurrentType(), LinearSVFType);

    // Requests before the audio thread takes one coalesce to the newest.
    f.prepareSwap(UnifiedSVFType);
    // The second call replaces the instances of the first before any block has run, so the unified
    // type never sounds and the previous type checked below is still the linear one.
    f.prepareSwap(CleanSVFType);
    // The release store makes the prepared instances visible to a thread that reads the flag with
    // acquire ordering, so it must come after the preparation.
    f.swapPending.store(true, std::memory_order_release);
    // prepareSwap leaves the recorded type alone: the answer is still the one given to setTopology
    // above, although the clean type was prepared last.
    EXPECT_EQ(f.getTopologyInForce(), UnifiedSVFType); // the recorded type while the flag is up
    // 256 frames are fewer than the 441 of a 10 ms fade at 44.1 kHz, so the swap has been taken
    // but the fade is still under way.
    f.processMono(x.data(), 256);
    EXPECT_EQ(f.getCurrentType(), CleanSVFType);
    EXPECT_EQ(f.getPreviousType(), LinearSVFType);
    EXPECT_TRUE(f.isFading());
}

TEST(CreativeFilter, FadeLastsTenMillisecondsAtEveryRate)
{
    // The frame count is the rate times 0.01 s, for example 96000 x 0.01 = 960.
    for (auto [rate, frames] : { std::pair { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 }, { 192000.0, 1920 } })
    {
        PreparedFilter p(rate, LP, 1000, 0.707f, 0, 12, 512);
        auto& f = p.filter;
        // One frame short of the fade, then a single frame on its own, pins the end exactly: still
        // fading after frames - 1, finished after one more. At 192 kHz the first part also spans
        // four blocks (3 x 512 + 383).
        std::vector<float> x((size_t) frames - 1, 0.25f), last(1, 0.25f);

        f.switchTopology(CleanSVFType);
        processMonoBlocks(f, x, 512);
        EXPECT_TRUE(f.isFading()) << rate;
        f.processMono(last.data(), 1);
        EXPECT_FALSE(f.isFading()) << rate;
        EXPECT_EQ(f.getPreviousType(), f.getCurrentType());
    }
}

TEST(CreativeFilter, SwapWhileRunningIsClickFreeAndKeepsChannelsTogether)
{
    const double rate = 44100;
    // Characters whose channels run alike (the "Analog" one gives each channel its own tolerances).
    for (int target : { (int) SaturatedStageSVFType, (int) UnifiedSVFType, (int) CleanSVFType })
    {
        PreparedFilter p(rate, LP, 1000, 0.707f, 0, 12);
        auto& f = p.filter;
        auto l = sine(440, rate, 8192, 0.5f), r = l;

        // Swap at the block nearest a crest of the output, where a hard switch would jump furthest.
        std::vector<float> head(l.begin(), l.begin() + 4096), headR = head;
        processStereo(f, head, headR, 512);
        f.switchTopology(target);
        // The tail picks up the input at the sample where the head stopped, so the sine's phase
        // runs on and a jump in the output can only come from the swap.
        std::vector<float> tail(l.begin() + 4096, l.end()), tailR = tail;
        processStereo(f, tail, tailR, 512);

        EXPECT_EQ(tail, tailR) << "both channels carry the same mix gain in every frame";
        // Seeding with the last output before the swap includes the step across the block
        // boundary. The input itself moves by at most 0.5 x 2 pi x 440 / 44100, about 0.031 per
        // sample, which leaves little room for a jump under 0.05.
        EXPECT_LT(maxStep(tail.data(), 1024, head.back()), 0.05f) << target;

        // Click energy: the second difference over the fade stays at the level of the unswapped filter's.
        PreparedFilter reference(rate, LP, 1000, 0.707f, 0, 12);
        // The reference filters the same sine without a swap, and the same stretch from sample
        // 4096 is compared. 512 samples cover the whole 441-frame fade.
        auto same = sine(440, rate, 8192, 0.5f), sameR = same;
        processStereo(reference.filter, same, sameR, 512);
        EXPECT_LT(clickEnergy(tail.data(), 512), 1.5 * clickEnergy(same.data() + 4096, 512)) << target;
    }

    // The same moment switched hard, from the running instance to a fresh one.
    auto running = CreativeFilter::createTopology(LinearSVFType), fresh = CreativeFilter::createTopology(CleanSVFType);
    for (auto* t : { running.get(), fresh.get() })
    {
        t->prepare({ rate, 512, 1 });
        t->setFilterType(LP);
        t->setFilterParams(1000, 0.707f, 0, 12);
    }
    auto x = sine(440, rate, 8192, 0.5f);
    running->processBlock(x.data(), 4096);
    // The fresh instance starts with empty state in the middle of the wave, which produces the
    // jump. This counter-check shows that the two meters above do react to a hard switch.
    fresh->processBlock(x.data() + 4096, 4096);
    EXPECT_GE(maxStep(x.data() + 4000, 200, x[3999]), 0.2f);
    // Starting at 4094 makes the first second difference the one that ends on sample 4096, the
    // first from the fresh instance. The stretch from 3000 lies wholly before the switch and
    // serves as the baseline.
    EXPECT_GT(clickEnergy(x.data() + 4094, 512), 10.0 * clickEnergy(x.data() + 3000, 512));
}

TEST(CreativeFilter, SecondSwapDuringAFadeRestartsIt)
{
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12);
    auto& f = p.filter;
    // 240 frames are half of the 480 that 10 ms take at 48 kHz, hence a fade position of 0.5.
    std::vector<float> x(240, 0.3f);
    f.switchTopology(CleanSVFType);
    processMonoBlocks(f, x, 240);
    EXPECT_NEAR(f.getFadePosition(), 0.5f, 1e-6f);

    // The interrupted fade's target becomes the previous type, and the position starts again from
    // zero. Had the old fade simply run on, another 240 frames would have brought it to 1.0
    // instead of 0.5.
    f.switchTopology(UnifiedSVFType);
    processMonoBlocks(f, x, 240);
    EXPECT_EQ(f.getCurrentType(), UnifiedSVFType);
    EXPECT_EQ(f.getPreviousType(), CleanSVFType);
    EXPECT_NEAR(f.getFadePosition(), 0.5f, 1e-6f);
    EXPECT_TRUE(allFinite(x));
}

TEST(CreativeFilter, FadesLongerThanTheWorkMemoryRunInChunks)
{
    // A 0.2 s fade over one 10000-sample mono block, and stereo blocks four times the prepared size.
    for (bool stereo : { false, true })
    {
        PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12, 512);
        auto& f = p.filter;
        // 0.2 s at 48 kHz are 9600 frames, so the fade ends inside the 10000 samples, yet is far
        // longer than the prepared block of 512.
        f.setFadeTime(0.2f);
        auto warm = sine(440, 48000, 4096, 0.5f), warmR = warm;
        stereo ? processStereo(f, warm, warmR, 512) : processMonoBlocks(f, warm, 512);

        f.switchTopology(UnifiedSVFType);
        auto x = sine(440, 48000, 10000, 0.5f), xr = x;
        size_t allocations = 0;
        {
            AllocationCounter::Scope count;
            stereo ? processStereo(f, x, xr, 2048) : processMonoBlocks(f, x, 10000);
            // The count is read while the scope is still open and checked after it has closed,
            // which keeps the test macros' own allocations out of the result.
            allocations = count.count();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_FALSE(f.isFading());
        EXPECT_LT(maxStep(x.data(), 10000, warm.back()), 0.05f) << stereo;
        if (stereo)
        {
            EXPECT_EQ(x, xr);
        }
    }
}

TEST(CreativeFilter, NonFiniteInputNeverLatches)
{
    for (bool stereo : { false, true })
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12);
            auto& f = p.filter;
            std::vector<float> x(512, 0.0f), r(512, 0.0f);
            x[10] = r[10] = bad;
            f.switchTopology(CleanSVFType); // through a fade, where both pairs see the bad sample
            stereo ? processStereo(f, x, r, 512) : processMonoBlocks(f, x, 512);
            EXPECT_TRUE(allFinite(x));
            // The right vector is filtered only in the stereo run. In the mono run it still holds
            // the bad sample that was put in, so it is not checked there.
            EXPECT_TRUE(! stereo || allFinite(r));

            // Afterwards the filter is a clean 1 kHz low-pass again.
            EXPECT_NEAR(p.monoGainDb(1000), -1.09, 0.1);
        }

    // Non-finite parameters and modulation values are ignored.
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12);
    p.filter.setCutoff(std::numeric_limits<float>::quiet_NaN());
    p.filter.setOrder(std::numeric_limits<float>::infinity());
    // The NaN buffers cover the whole block for all four slots, so no sample has a usable
    // modulation value, and the output must still be finite.
    std::vector<float> mod(512, std::numeric_limits<float>::quiet_NaN()), x(512, 0.5f);
    p.filter.setAudioModBuffers(mod.data(), mod.data(), mod.data(), mod.data(), 512);
    p.filter.processMono(x.data(), 512);
    EXPECT_TRUE(allFinite(x));
    EXPECT_NEAR(p.monoGainDb(1000), -1.09, 0.1);
}

TEST(CreativeFilter, RampsSettleInFiveAndFiftyMilliseconds)
{
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12);
    auto& f = p.filter;
    f.setCutoff(2000);
    f.setOrder(24);
    // The cutoff ramp is checked one frame before its end and again on it: 239 frames leave one
    // step, the single frame that follows leaves none.
    std::vector<float> x(239, 0.0f), one(1, 0.0f);

    processMonoBlocks(f, x, 239);
    EXPECT_EQ(f.getRemainingRampSteps(0), 1);
    f.processMono(one.data(), 1);
    EXPECT_EQ(f.getRemainingRampSteps(0), 0); // floor(48000 x 0.005) = 240 frames
    EXPECT_TRUE(f.isSmoothing());

    // 240 frames have run by now; 2159 more make 2399, one short of the slope's 48000 x 0.05 =
    // 2400.
    std::vector<float> rest(2400 - 241, 0.0f);
    processMonoBlocks(f, rest, 512);
    EXPECT_EQ(f.getRemainingRampSteps(3), 1);
    f.processMono(one.data(), 1);
    EXPECT_FALSE(f.isSmoothing()); // 2400 frames for the slope

    // The instances land on the new slope at once, without waiting for a slow update.
    EXPECT_NEAR(p.monoGainDb(20000), toDb(f.getMagnitudeForFrequency(20000, 48000)), 0.5);
    EXPECT_NEAR(p.monoGainDb(1000, 0.1f), toDb(f.getMagnitudeForFrequency(1000, 48000)), 0.1);
    // 20 kHz lies a decade above the 2 kHz cutoff. An ideal 12 dB per octave slope reaches about
    // -40 dB there and a 24 dB one about -80 dB, so -45 dB tells the new slope from the old.
    EXPECT_LT(toDb(f.getMagnitudeForFrequency(20000, 48000)), -45.0);
}

TEST(CreativeFilter, AJumpToNewTargetsReachesTheInstancesAtOnce)
{
    // A bell at 100 Hz without boost that has run a while, then jumped to 1 kHz and +12 dB, as a loaded
    // state does: the next block sounds the new bell, whose drawn response says +12 dB at 1 kHz.
    PreparedFilter p(48000, Peak, 100, 0, 0, 12);
    auto& f = p.filter;
    std::vector<float> x(4800, 0.0f);
    processMonoBlocks(f, x, 512);
    f.setCutoff(1000);
    f.setResonance(12);
    // The targets have to be set before the jump, since it moves the ramps to whatever targets are
    // in place.
    f.jumpRampsToTargets();
    // The quiet 0.1 tone grows to about 0.4 at +12 dB, so the boosted signal stays well below full
    // scale.
    EXPECT_NEAR(p.monoGainDb(1000, 0.1f), 12.0, 0.5);
    EXPECT_NEAR(p.monoGainDb(1000, 0.1f), toDb(f.getMagnitudeForFrequency(1000, 48000)), 0.1);
}

TEST(CreativeFilter, ShortModulationBufferDrivesOnlyItsSamples)
{
    // A high-pass at 20 Hz passes a 5 kHz tone; modulated up to 20 kHz it blocks it.
    PreparedFilter p(48000, HP, 20, 0.707f, 0, 12);
    auto& f = p.filter;
    auto x = sine(5000, 48000, 1536, 0.5f);
    std::vector<float> first(x.begin(), x.begin() + 1024);
    processMonoBlocks(f, first, 1024);

    std::vector<float> block(x.begin() + 1024, x.end()), cutoffMod(256, 20000.0f);
    // The length passed is 256 for a block of 512, so the second half has no modulation values and
    // must fall back to the ramp. The vector has to outlive the processMono call that reads it.
    f.setAudioModBuffers(cutoffMod.data(), nullptr, nullptr, nullptr, 256);
    f.processMono(block.data(), 512);

    auto rms = [&](int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += (double) block[(size_t) i] * (double) block[(size_t) i];
        return std::sqrt(sum / (to - from));
    };
    // The first 32 samples are left out while the filter settles on the modulated cutoff, and
    // samples 256 to 399 while it recovers. An untouched sine of amplitude 0.5 has an RMS of about
    // 0.354, so 0.3 means the tone passes.
    EXPECT_LT(rms(32, 256), 0.01); // the modulated 20 kHz cutoff
    EXPECT_GT(rms(400, 512), 0.3); // back on the ramp's 20 Hz
    // Modulation replaces the cutoff for its samples without moving the target, so no ramp is left
    // to run.
    EXPECT_EQ(f.getRemainingRampSteps(0), 0);

    // The buffers are forgotten after the block.
    EXPECT_NEAR(p.monoGainDb(5000), toDb(f.getMagnitudeForFrequency(5000, 48000)), 0.1);
}

TEST(CreativeFilter, DisplayFollowsTheSlopeAtOnce)
{
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12);
    auto& f = p.filter;
    f.switchTopology(LinearSVFType);
    std::vector<float> x(512, 0.0f);
    f.processMono(x.data(), 512);
    const float m12 = f.getMagnitudeForFrequency(10000, 48000);

    f.setOrder(96);
    // 512 frames are only about a fifth of the 2400-frame slope ramp, so a curve that followed the
    // ramp would not show the final slope yet.
    f.processMono(x.data(), 512);
    const float m96 = f.getMagnitudeForFrequency(10000, 48000);
    EXPECT_LT(m96, 0.1f * m12);
    // With the block above these make nine blocks, 4608 frames, which outlasts the ramp. The curve
    // must not move at any point on the way, because it already showed the target.
    for (int block = 0; block < 8; ++block)
    {
        f.processMono(x.data(), 512);
        EXPECT_NEAR(f.getMagnitudeForFrequency(10000, 48000), m96, 1e-5f);
    }

    // Doubling from 20 Hz lands exactly on 10240 after nine steps, so ten frequencies are checked.
    for (float hz = 20; hz <= 10240; hz *= 2)
    {
        const float m = f.getMagnitudeForFrequency(hz, 48000);
        EXPECT_TRUE(std::isfinite(m) && m >= 0.0f && m <= 100.0f) << hz;
    }
}

TEST(CreativeFilter, ChannelsStaySeparateAndImpulsesStayBounded)
{
    PreparedFilter p(44100, LP, 1000, 0.707f, 0, 12);
    auto l = sine(440, 44100, 512, 0.5f);
    std::vector<float> r(512, 0.0f);
    // Only the left channel carries a signal, so energy found in the right one would have leaked
    // across.
    processStereo(p.filter, l, r, 512);
    double sum = 0;
    for (float v : r)
        sum += (double) v * (double) v;
    EXPECT_LT(std::sqrt(sum / 512), 0.01);

    for (bool stereo : { true, false })
    {
        PreparedFilter q(44100, Peak, 1000, 0.707f, 1, 1);
        std::vector<float> a(512, 0.0f), b(512, 0.0f);
        a[0] = b[0] = 1.0f;
        stereo ? processStereo(q.filter, a, b, 512) : processMonoBlocks(q.filter, a, 512);
        const float peak = std::abs(
            *std::max_element(a.begin(), a.end(), [](float u, float v) { return std::abs(u) < std::abs(v); }));
        EXPECT_TRUE(allFinite(a));
        // The lower bound catches an output that is silent, which the finite check and the upper
        // bound would both let through.
        EXPECT_GT(peak, 0.0f);
        EXPECT_LE(peak, 2.0f);
    }
}

TEST(CreativeFilter, DescriptorsFollowTopologyAndResponseType)
{
    CreativeFilter f;
    EXPECT_EQ(f.getParamName(1), "Boost"); // Peak uses the shelf set
    f.setFilterType(LP);
    EXPECT_EQ(f.getParamName(1), "Res");
    EXPECT_EQ(f.getParamName(2), "Spread");

    f.prepare({ 48000.0, 512, 2 });
    f.switchTopology(UnifiedSVFType);
    // No block has run since the switch, so the flag is still up and the names come from the
    // requested topology, not from the one still sounding.
    EXPECT_EQ(f.getParamName(2), "Drive"); // the pending topology's set while the flag is up
    EXPECT_EQ(f.getParamMeta(3).units, "dB");

    EXPECT_EQ(CreativeFilter::getParamMetaForType(1, LinearSVFType, 8).name, "Res");
    EXPECT_EQ(CreativeFilter::getParamMetaForType(1, LinearSVFType, Peak).name, "Boost");
    EXPECT_EQ(CreativeFilter::getParamMetaForType(0, -4, LP).name, "Cutoff"); // a negative type builds CleanSVF
}

TEST(CreativeFilter, AudioThreadNeverAllocates)
{
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12);
    auto& f = p.filter;
    auto l = sine(440, 48000, 4096, 0.5f), r = l;
    std::vector<float> mod(512, 3000.0f);
    // A first run before counting keeps one-time work of the first blocks out of the totals.
    processStereo(f, l, r, 512);

    auto countBlocks = [&](bool stereo) {
        AllocationCounter::Scope count;
        for (int i = 0; i < 8; ++i)
        {
            // The buffers last for one block only, so they reach just the first 512-sample block
            // of the fourth pass. The offset of one with a length of 400 stays inside the 512
            // values.
            if (i == 3)
                f.setAudioModBuffers(mod.data(), nullptr, nullptr, mod.data() + 1, 400);
            // Each pass filters all 4096 samples, eight blocks of 512. The first pass alone
            // therefore outlasts the 2400-frame slope ramp and a 480-frame fade.
            stereo ? processStereo(f, l, r, 512) : processMonoBlocks(f, l, 512);
        }
        return count.count();
    };

    f.setCutoff(3000);
    f.setOrder(48);
    EXPECT_EQ(countBlocks(true), 0u) << "ramps and modulation";
    EXPECT_EQ(countBlocks(false), 0u);

    for (int type = 0; type < numFilterTopologyTypes; ++type)
    {
        f.switchTopology(type); // built on this (message) thread
        EXPECT_EQ(countBlocks(true), 0u) << "swap and fade to " << type;
        // Requested again so that the mono run has a swap of its own to take; the stereo run has
        // used up the first.
        f.switchTopology(type);
        EXPECT_EQ(countBlocks(false), 0u) << "mono swap and fade to " << type;
    }
}

TEST(CreativeFilter, SwapsFromTheMessageThreadWhileAudioRuns)
{
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12, 256);
    auto& f = p.filter;
    std::atomic<bool> running { true };
    std::atomic<int> nonFinite { 0 }, blocks { 0 };

    // The thread captures locals by reference, so it must be joined before they go out of scope.
    // Failures are only counted here and checked after the join.
    std::thread audio([&] {
        auto l = sine(440, 48000, 256, 0.5f), r = l;
        while (running.load())
        {
            // Cycles through seven cutoffs from 500 to 2300 Hz, so ramps keep restarting while
            // swaps arrive.
            f.setCutoff(500.0f + (float) (blocks.load() % 7) * 300.0f);
            processStereo(f, l, r, 256);
            nonFinite += allFinite(l) && allFinite(r) ? 0 : 1;
            ++blocks;
        }
    });

    const int types[] = { CleanSVFType, UnifiedSVFType, LinearSVFType, SaturatedSVFType };
    for (int i = 0; i < 300; ++i)
    {
        f.switchTopology(types[i % 4]);
        // Slopes run from 12 to 96 in steps of 12, set from this thread while the other one
        // processes.
        f.setOrder(12.0f + (float) (i % 8) * 12.0f);
        EXPECT_TRUE(std::isfinite(f.getMagnitudeForFrequency(1000, 48000)));
        // Pausing on every third round varies how many requests pile up before a block takes one.
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Waits until the audio thread has really run, since the 300 requests may be over before it
    // gets going.
    while (blocks.load() < 50)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

// A state load builds the next topology's display on its own thread while the editor's timer keeps asking
// the display for responses: every answer must come from a live instance.
TEST(CreativeFilter, ResponseQueriesWhileALoadReplacesTheDisplayReadALiveInstance)
{
    PreparedFilter p(48000, LP, 1000, 0.707f, 0, 12, 256);
    auto& f = p.filter;
    std::atomic<bool> loading { true };

    std::thread loader([&] {
        const int types[] = { CleanSVFType, UnifiedSVFType, LinearSVFType, SaturatedSVFType };
        for (int i = 0; i < 400; ++i)
        {
            f.setTopology(types[i % 4]);
            // The instances are prepared but the flag is not raised, so no swap takes place and
            // only the replacement of the display is put under load.
            f.prepareSwap(types[i % 4]);
        }
        loading = false;
    });

    int nonFinite = 0;
    // The second condition guarantees ten queries even if the loader finishes first.
    for (int i = 0; loading.load() || i < 10; ++i)
    {
        f.updateDisplayFilters(500.0f + (float) (i % 9) * 200.0f, 0.707f, 1.0f, 12.0f);
        nonFinite += std::isfinite(f.getMagnitudeForFrequency(1000, 48000)) ? 0 : 1;
    }
    loader.join();
    EXPECT_EQ(nonFinite, 0);
}

TEST(CreativeFilter, FiltersInSeriesSoundBitForBitAsEachInTurn)
{
    // Ten bands: runs of single-section bells (five in a row, beyond one shared loop), a steeper band, a
    // band of another topology; later a ramp, a topology fade and samples that are no number.
    const auto build = [] {
        std::vector<std::unique_ptr<PreparedFilter>> bands;
        for (int b = 0; b < 10; ++b)
        {
            // Bands 0 to 4 are the five plain bells in a row. Band 5 is the steeper one, band 7
            // gets the other topology and band 9 is a low shelf, so runs of different lengths are
            // interrupted in different ways.
            const float slope = b == 5 ? 36.0f : 12.0f;
            bands.push_back(std::make_unique<PreparedFilter>(48000.0, b == 9 ? LowShelf : Peak,
                                                             150.0f * (float) (b + 1), 1.0f + 0.7f * (float) b, 0.3f,
                                                             slope, 256));
            if (b == 7)
                bands.back()->filter.switchTopology(UnifiedSVFType);
        }
        return bands;
    };
    // Both sets are built by the same calls and must receive the same changes at the same block,
    // or their states would drift apart for reasons unrelated to processSeries.
    auto alone = build(), series = build();
    std::vector<CreativeFilter*> chain;
    // The chain holds plain pointers into the series set, which keeps ownership and must outlive
    // it.
    for (auto& band : series)
        chain.push_back(&band->filter);

    // The fixed seed gives the same noise on each run, so a failing block can be reproduced.
    juce::Random random(9);
    for (int block = 0; block < 10; ++block)
    {
        std::vector<float> l(256), r(256);
        for (int i = 0; i < 256; ++i)
        {
            l[i] = random.nextFloat() - 0.5f;
            r[i] = random.nextFloat() - 0.5f;
        }
        // The bad samples sit at different places in the two channels, and the later blocks show
        // that both sets also recover alike.
        if (block == 3)
        {
            l[100] = std::numeric_limits<float>::quiet_NaN();
            r[130] = std::numeric_limits<float>::infinity();
        }
        for (auto* bands : { &alone, &series })
        {
            // The cutoff ramp takes 240 frames and so ends inside block 5. The fade from block 6
            // takes 480 and runs on into block 7 (256 + 224).
            if (block == 5)
                (*bands)[1]->filter.setCutoff(900.0f);
            if (block == 6)
                (*bands)[2]->filter.switchTopology(CleanSVFType);
        }
        auto l2 = l, r2 = r;
        for (auto& band : alone)
            processStereo(band->filter, l, r, 256);
        CreativeFilter::processSeries(chain.data(), (int) chain.size(), l2.data(), r2.data(), 256);
        // Comparing bytes is stricter than comparing floats, which would treat 0 and -0 as equal.
        // The test stops at the first difference because the filter states could no longer be
        // expected to agree.
        ASSERT_EQ(0, std::memcmp(l.data(), l2.data(), sizeof(float) * 256)) << "block " << block;
        ASSERT_EQ(0, std::memcmp(r.data(), r2.data(), sizeof(float) * 256)) << "block " << block;
        EXPECT_TRUE(allFinite(l2) && allFinite(r2));
    }
}
