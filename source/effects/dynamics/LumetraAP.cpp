/*
 * Splits the input into three bands, gives the middle one the gains found by calculateGainArray,
 * adds the outer bands back and follows with make-up gain and the limiter. The constructor sets up
 * parameters, curves and display queues; preparation then sizes the scratch buffers and sets the
 * filters, and must come before the first block. Each block goes through processChunk in pieces no
 * longer than the prepared size, and the steps hand their results on through shared members:
 * inputCopy, bandBuffer, outerBands, gainArrays and inputRms. Parameter changes reach the audio
 * through linear ramps that carry on from piece to piece.
 */
#include "effects/dynamics/LumetraAP.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/BlockPieces.h"
#include "framework/util/ValueRanges.h"

#include <cmath>
#include <tuple>

namespace
{
// Ramp time for the gains and both crossovers: 960 samples at 48 kHz.
constexpr double rampSeconds = 0.02;
// The longest history window the editor can ask for: its slowest zoom.
constexpr float slowestHistoryZoom = 20.0f;

// At -100 dB and below the factor is exactly 0 rather than a tiny number, and a non-finite level
// also gives 0. For example, 20 dB gives 10 and -20 dB gives 0.1.
float dbToFactor(float db) { return db > -100.0f && std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 0.0f; }

void toggle(MidiParam& p, juce::Colour colour)
{
    p.setButtonMode(MidiParam::toggle);
    p.getParam()->setWholeStep();
    p.getParam()->setColor(colour, false);
}

// Samples between two history points. The zoom is held at 20 or more, so the longest period is a
// tenth of a second: 4800 samples at 48 kHz, against 160 at zoom 600. The result is at least 1,
// because writeHistory takes a remainder by it.
int historyPeriod(double rate, float zoom)
{
    return juce::jmax(1, (int) (2.0 * rate / (double) juce::jmax(zoom, slowestHistoryZoom)));
}
} // namespace

LumetraAP::LumetraAP()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    analyser.setLoadDefaultPreset(false);
    // The output limiter guards against overs, as the object's own does: full scale passes untouched.
    limiter.setThreshold(0.0f);
    limiter.setAttack(44.1f);
    limiter.setRelease(4410.0f);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    ModulationAliases::addAlias(*this, getEnabledParam());
    ModulationAliases::addAlias(*this, getMixParam());
    getMixParam().updateValue(1.0f, true, 0.0);

    // Parameters are read back by position, so the calls below must keep the order of ParamIndex
    // after the enabled and mix entries. One inserted in the middle would shift every index behind
    // it.
    const auto add = [this](const char* name, float low, float high, const char* units) -> MidiParam& {
        auto& p = *addParam(new MidiParam(name, juce::NormalisableRange<float>(low, high)));
        p.setMaxRange(low, high);
        p.setRange(low, high);
        p.setUnits(units);
        return p;
    };

    // A new value object reads 0 dB but sits at the bottom of its range, and a saved state stores that
    // place: the gains are set, not only given their defaults.
    auto& preGain = add("PreGain", -24.0f, 24.0f, "dB");
    preGain.setDefaultValue(0.0f, false);
    preGain.setParamValue(0.0f);

    // The defaults sit at the two ends of the audible range, so a new instance treats nearly the
    // whole signal as the middle band.
    for (const auto& [name, value] : { std::pair { "Lo Crossover", 20.0f }, std::pair { "Hi Crossover", 20000.0f } })
    {
        auto& crossover = *addParam(new MidiParam(name, AudioSpectrumMel));
        crossover.setUnits("Hz");
        crossover.setDefaultValue(value, false);
        crossover.setParamValue(value);
    }

    add("Morph", 0.0f, 100.0f, "%").setParamValue(0.0f);
    auto& drive = add("Drive", -48.0f, 48.0f, "dB");
    drive.setDefaultValue(0.0f, false);
    drive.setParamValue(0.0f);

    // The midpoint puts 10 ms at half travel; a linear range would have about 200 ms there. The
    // value is set after the skew, so that it is placed by the final mapping.
    auto& attack = add("Attack", 0.001f, 400.0f, "ms");
    attack.setDefaultValue(10.0f, false);
    attack.setSkewFactorFromMidPoint(10.0);
    attack.setParamValue(10.0f);

    auto& release = add("Release", 0.0f, 5000.0f, "ms");
    // The usable range starts just above zero, while the maximum range set by add still starts at
    // 0. It is narrowed before the skew, which is worked out from the range's ends.
    release.setRange(0.01f, 5000.0f);
    release.setDefaultValue(100.0f, false);
    release.setSkewFactorFromMidPoint(100.0);
    release.setParamValue(100.0f);

    auto& smooth = add("Smooth", 0.001f, 10.0f, "ms");
    smooth.setSkewFactorFromMidPoint(1.0);
    smooth.setParamValue(1.0f);

    auto& post = add("PostGain", -80.0f, 24.0f, "dB");
    post.setName("Post");
    post.setDefaultValue(0.0f, false);
    post.setSkewFactorFromMidPoint(0.0);
    // The skew keeps the normalised place, which a new value object holds at the bottom of the range.
    post.setParamValue(0.0f);

    const juce::Colour purple(128, 0, 128), whitesmoke(245, 245, 245);
    // Both buttons end up with the same shown name, so this class tells them apart by index.
    for (const auto* name : { "AutoMakeup", "AutoRelease" })
    {
        auto& automatic = add(name, 0.0f, 1.0f, "");
        automatic.setName("Auto");
        automatic.setDefaultValue(0.0f, true);
        toggle(automatic, purple);
    }
    // Kept as it always was: a new instance detects by RMS although a reset turns peak detection on.
    auto& peak = add("Use Peak", 0.0f, 1.0f, "");
    peak.setName("Peak");
    peak.setDefaultValue(1.0f, true);
    toggle(peak, whitesmoke);

    for (int bank = 0; bank < 2; ++bank)
    {
        // The table's atomics are declared without a value, so each entry is given one before
        // anything can read it.
        for (auto& entry : responseTables[(size_t) bank])
            entry.store(0.0f, std::memory_order_relaxed);
        buildDefaultCurve(bank);
    }

    for (auto* queue :
         { &historyInQueue, &historyOutQueue, &levelDbQueue, &historyGainQueue, &curveInQueue, &curveOutQueue })
        *queue = new LockFreeQueue();

    initParams();
}

// Load threads may still be working on the curves. They are stopped in the body because the
// members are destroyed right after it.
LumetraAP::~LumetraAP() { stopLoadThreads(); }

// The analyser is a processor held as a member, so the play head has to be handed on to it here.
void LumetraAP::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    analyser.setPlayHead(newPlayHead);
}

// A non-finite parameter reads as 0, which keeps it out of the ramps and filter states: 0 dB for a
// gain, and for a crossover a frequency that the later limits raise into range.
float LumetraAP::paramValue(int index) const noexcept
{
    const float v = getMidiParam(index)->getParamValue();
    return std::isfinite(v) ? v : 0.0f;
}

//==== Preparation ====================================================================================
void LumetraAP::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax(1, maximumBlockSize);
    analyser.prepareToPlay(sampleRate, preparedBlockSize);

    // At least two channels are allocated even for a mono layout. processChunk never handles more
    // channels than bandBuffer has.
    const int channels = juce::jmax(2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    for (auto* b : { &bandBuffer, &inputCopy, &outerBands })
        if (b->getNumChannels() != channels || b->getNumSamples() != preparedBlockSize)
            b->setSize(channels, preparedBlockSize, false, false, true);
    analyserFeed.prepare(channels, preparedBlockSize);
    for (auto* scratch : { &gainArrays[0], &gainArrays[1], &loCoefficients, &hiCoefficients, &envelopes })
        scratch->assign((size_t) preparedBlockSize, 0.0f);

    const int rampLength = (int) std::floor(rampSeconds * sampleRate);
    for (auto* ramp : { &preGainRamp, &driveRamp, &postGainRamp, &loCrossover, &hiCrossover })
    {
        // The gain ramps jump to their last target, so a change under way is not continued at the
        // new rate. Before the first block that target is still 0, the default of a linear ramp,
        // so the sound fades in.
        ramp->reset(rampLength);
        ramp->setCurrentAndTargetValue(ramp->getTargetValue());
    }
    loCrossover.setCurrentAndTargetValue(juce::jlimit(20.0f, 20000.0f, paramValue(loCrossoverIndex)));
    hiCrossover.setCurrentAndTargetValue(juce::jlimit(30.0f, 18000.0f, paramValue(hiCrossoverIndex)));

    for (auto* stage : allStages())
    {
        stage->setSampleRate(sampleRate);
        stage->reset();
    }
    // This has to follow the crossover ramps and the stages' new sample rate, since the
    // coefficients depend on both. splitBands sets coefficients only while a ramp moves, so a
    // steady crossover keeps running on the ones set here.
    if (sampleRate > 0.0)
        rebuildFilters();

    // Every window the block path can ask for is reached here once, so the rings never grow there.
    const auto detectorWindow = juce::jmax(1, (int) (sampleRate / 10000.0));
    for (auto& rms : detectorRms)
    {
        rms.setCapacity(detectorWindow);
        rms.setWinSize(detectorWindow);
    }
    // At 48 kHz this is 9600 samples, then 320 for the zoom of 600. The window is twice the
    // period, as in writeHistory, and the two must stay in step.
    const int slowest = 2 * historyPeriod(sampleRate, slowestHistoryZoom);
    const int current = 2 * historyPeriod(sampleRate, historyZoom.load());
    for (auto* rms : { &historyInRms, &historyOutRms })
    {
        rms->setWinSize(slowest);
        rms->setWinSize(current);
    }
    followsBankB.store((bool) getPresetProperty("bankB", false));
}

void LumetraAP::rebuildFilters() { updateStageCoefficients(); }

std::pair<float, float> LumetraAP::crossoverCoefficients() const noexcept
{
    const float lo = juce::jlimit(20.0f, 18000.0f, loCrossover.getCurrentValue());
    // The high crossover gives way when the two meet or cross: with 5000 Hz and 3000 Hz set, it
    // runs at 5010 Hz. The low limit of 18000 Hz leaves room for that gap below 20000 Hz.
    const float hi = juce::jlimit(lo + 10.0f, 20000.0f, hiCrossover.getCurrentValue());
    // All seven stages run at one rate: two tangents serve them.
    return { crossoverStages[0].coefficientFor(lo), crossoverStages[3].coefficientFor(hi) };
}

// Stages 0 to 2 form the low crossover, stages 3 to 5 the high one. The stages of a crossover must
// share one coefficient, or its two halves no longer add up flat; the low band's allpass likewise
// has to match the high crossover.
void LumetraAP::setStageCoefficients(float gLo, float gHi) noexcept
{
    auto& s = crossoverStages;
    s[0].setCoefficient(gLo);
    s[3].setCoefficient(gHi);
    s[1].copyCoefficient(s[0]);
    s[2].copyCoefficient(s[0]);
    s[4].copyCoefficient(s[3]);
    s[5].copyCoefficient(s[3]);
    lowBandAllpass.copyCoefficient(s[3]);
}

void LumetraAP::updateStageCoefficients() noexcept
{
    const auto [gLo, gHi] = crossoverCoefficients();
    setStageCoefficients(gLo, gHi);
}

//==== The block (audio thread) =======================================================================
bool LumetraAP::isHostPlaying() noexcept
{
    const auto position = getSharedPlayHead().getPosition();
    // A host that gives no position counts as stopped, and the empty value is not read.
    return position.hasValue() && position->getIsPlaying();
}

void LumetraAP::push(LockFreeQueue* queue, float value) noexcept
{
    if (queue != nullptr)
        queue->writeTo(&value, 1);
}

// The last sample stops one step short of end, which is where the next piece starts, so no value
// is repeated at the seam. From 1 to 2 over four samples the factors are 1, 1.25, 1.5 and 1.75.
// Every channel gets the same ramp.
void LumetraAP::rampBuffer(juce::AudioBuffer<float>& b, int channels, int n, float start, float end) noexcept
{
    const float step = (end - start) / (float) n;
    for (int c = 0; c < channels; ++c)
    {
        float* x = b.getWritePointer(c);
        for (int i = 0; i < n; ++i)
            x[i] *= start + (float) i * step;
    }
}

void LumetraAP::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A disabled effect leaves the buffer as it came, and its ramps and filter states stay where
    // they were.
    if (getEnabledParam().getValue() == 0.0f)
        return;

    const int total = buffer.getNumSamples();
    // Without preparation the block still goes to processChunk, which returns because the scratch
    // buffers hold no samples. Longer blocks are cut up so that the audio thread never has to
    // enlarge those buffers.
    if (preparedBlockSize <= 0 || total <= preparedBlockSize)
    {
        processChunk(buffer);
        return;
    }
    forEachPiece(buffer, preparedBlockSize, [this](juce::AudioBuffer<float>& piece, int) { processChunk(piece); });
}

void LumetraAP::processChunk(juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin(block.getNumChannels(), bandBuffer.getNumChannels());
    if (n <= 0 || n > bandBuffer.getNumSamples())
        return;
    playing = isHostPlaying();

    analyserFeed.feed(analyser, block); // it watches the input

    // Setting an unchanged target does not restart a ramp, so this can be done for every piece.
    loCrossover.setTargetValue(paramValue(loCrossoverIndex));
    hiCrossover.setTargetValue(paramValue(hiCrossoverIndex));

    // Read before any write pointer is taken, since taking one drops the buffer's cleared flag. A
    // cleared block skips the multiplication, but the ramp still advances in time.
    const bool clear = block.hasBeenCleared();
    preGainRamp.setTargetValue(dbToFactor(paramValue(preGainIndex)));
    const float preStart = preGainRamp.getCurrentValue();
    const float preEnd = preGainRamp.skip(n);
    if (! clear)
        rampBuffer(block, channels, n, preStart, preEnd);

    // Taken after the pre-gain and before drive and curve: this is the level that automatic
    // make-up compares the result with.
    for (int c = 0; c < 2; ++c)
        inputRms[(size_t) c] = c < channels && ! clear ? block.getRMSLevel(c, 0, n) : 0.0f;

    for (int c = 0; c < channels; ++c)
        inputCopy.copyFrom(c, 0, block, c, 0, n);

    splitBands(n, channels);

    // The drive comes before the detector, so it changes both the level looked up on the curve and
    // the band that is heard.
    driveRamp.setTargetValue(dbToFactor(paramValue(driveIndex)));
    const float driveStart = driveRamp.getCurrentValue();
    const float driveEnd = driveRamp.skip(n);
    rampBuffer(bandBuffer, channels, n, driveStart, driveEnd);

    calculateGainArray(bandBuffer);
    // There are two gain arrays; further channels take them in turn, so channel 2 uses the first
    // and channel 3 the second.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::multiply(bandBuffer.getWritePointer(c), gainArrays[(size_t) (c % 2)].data(), n);

    // Read once, so that all channels of the piece follow the same choice even if the editor
    // switches meanwhile.
    const bool onlyTheBand = bandOnly.load();
    for (int c = 0; c < channels; ++c)
    {
        block.copyFrom(c, 0, bandBuffer, c, 0, n);
        if (! onlyTheBand && c < 2)
            block.addFrom(c, 0, outerBands, c, 0, n);
    }

    // The history is taken before make-up gain and limiter, so its output trace shows the curve's
    // effect alone.
    if (playing)
        writeHistory(n, block);

    applyPostGain(block);
    limiter.process(block);
}

void LumetraAP::splitBands(int n, int channels) noexcept
{
    const int split = juce::jmin(channels, 2);
    const float* in[2] = { inputCopy.getReadPointer(0), split > 1 ? inputCopy.getReadPointer(1) : nullptr };
    float* band[2] = { bandBuffer.getWritePointer(0), split > 1 ? bandBuffer.getWritePointer(1) : nullptr };
    float* outer[2] = { outerBands.getWritePointer(0), split > 1 ? outerBands.getWritePointer(1) : nullptr };
    auto& s = crossoverStages;

    // The crossovers' gains follow their ramps sample by sample, and only while a ramp moves. The tangents
    // are taken for the whole block first, where no filter state waits on them.
    const bool moving = loCrossover.isSmoothing() || hiCrossover.isSmoothing();
    float* gLo = loCoefficients.data();
    float* gHi = hiCoefficients.data();
    if (moving)
    {
        int i = 0;
        // The first pass always runs, because moving was true and the piece is not empty. The hold
        // loop below can therefore read the entry before its first one.
        for (; i < n && (loCrossover.isSmoothing() || hiCrossover.isSmoothing()); ++i)
        {
            loCrossover.getNextValue();
            hiCrossover.getNextValue();
            std::tie(gLo[i], gHi[i]) = crossoverCoefficients();
        }
        // Once both ramps arrive, the gains they reached hold for the rest of the block.
        for (; i < n; ++i)
        {
            gLo[i] = gLo[i - 1];
            gHi[i] = gHi[i - 1];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        if (moving)
            setStageCoefficients(gLo[i], gHi[i]);
        for (int c = 0; c < split; ++c)
        {
            // Each crossover runs its signal through two stages per side, taking the low or the
            // high output both times. What passes the low crossover's high side is split again at
            // the high one into the band and the top, and the phase-matched low band joins the top
            // in outer.
            const auto first = s[0].process(in[c][i], c);
            const float low = lowBandAllpass.processAllpass(s[1].process(first.lp, c).lp, c);
            const float rest = s[2].process(first.hp, c).hp;
            const auto fourth = s[3].process(rest, c);
            band[c][i] = s[4].process(fourth.lp, c).lp;
            outer[c][i] = low + s[5].process(fourth.hp, c).hp;
        }
    }
    for (auto* stage : allStages())
        stage->flushNonFinite();
    // Channels beyond the pair are not split: the whole signal counts as the band.
    for (int c = split; c < channels; ++c)
    {
        bandBuffer.copyFrom(c, 0, inputCopy, c, 0, n);
        outerBands.clear(c, 0, n);
    }
}

void LumetraAP::writeHistory(int n, const juce::AudioBuffer<float>& block) noexcept
{
    const int period = historyPeriod(getSampleRate(), historyZoom.load());
    // Each point covers two periods, so neighbouring points overlap by half.
    historyInRms.setWinSize(2 * period);
    historyOutRms.setWinSize(2 * period);

    const bool stereo = block.getNumChannels() > 1;
    const float* in0 = inputCopy.getReadPointer(0);
    const float* in1 = inputCopy.getReadPointer(stereo ? 1 : 0);
    const float* out0 = block.getReadPointer(0);
    const float* out1 = block.getReadPointer(stereo ? 1 : 0);
    const auto dB = [](float x) { return x > 0.0f ? juce::jmax(20.0f * std::log10(x), -100.0f) : -100.0f; };
    const auto& gains = gainArrays[0];

    for (int i = 0; i < n; ++i)
    {
        // The channels' magnitudes are averaged, not their samples, so opposite phases do not
        // cancel. With a mono block both halves read channel 0, which gives its full magnitude.
        historyInRms.accumulate(0.5f * std::abs(in0[i]) + 0.5f * std::abs(in1[i]));
        historyOutRms.accumulate(0.5f * std::abs(out0[i]) + 0.5f * std::abs(out1[i]));
        // All three values are pushed at the same sample, which keeps the queues in step. The
        // counter lives on between blocks, so the spacing does not depend on the block size.
        if (historyCounter == 0)
        {
            push(historyInQueue.get(), juce::jlimit(-60.0f, 20.0f, dB(historyInRms.getRMS())));
            push(historyOutQueue.get(), juce::jlimit(-60.0f, 20.0f, dB(historyOutRms.getRMS())));
            if (! gains.empty())
                push(historyGainQueue.get(),
                     juce::jlimit(-60.0f, 60.0f, dB(gains[(size_t) juce::jmin(i, (int) gains.size() - 1)])));
        }
        historyCounter = (historyCounter + 1) % period;
    }
    historyInRms.publish();
    historyOutRms.publish();
}

void LumetraAP::applyPostGain(juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    const bool clear = block.hasBeenCleared();

    // With automatic make-up on, the PostGain parameter is ignored. Switching either way only
    // changes the target, so the ramp moves on from the gain it has reached.
    if (getMidiParam(autoMakeupIndex)->getValue() != 1.0f)
    {
        postGainRamp.setTargetValue(dbToFactor(paramValue(postGainIndex)));
    }
    else if (n > 0 && channels > 0 && ! clear)
    {
        // Half the level difference in dB, clamped, so a silent band never asks for an unbounded gain.
        const auto target = [](float in, float out) { return juce::jlimit(1.0f / 16.0f, 16.0f, std::sqrt(in / out)); };
        // For an input level of 0.5 and a result of 0.125 the ratio is 4 and the gain 2, about 6
        // of the 12 dB lost. A silent result sets no target, so the last one stays. Both channels
        // share one ramp: channel 1, unless silent, has the final say.
        const float r0 = block.getRMSLevel(0, 0, n);
        if (r0 > 0.0f)
            postGainRamp.setTargetValue(target(inputRms[0], r0));
        if (channels > 1)
        {
            const float r1 = block.getRMSLevel(1, 0, n);
            if (r1 > 0.0f)
                postGainRamp.setTargetValue(target(inputRms[1], r1));
        }
    }

    const float start = postGainRamp.getCurrentValue();
    // The ramp advances even when nothing is multiplied, so its timing does not depend on the
    // signal.
    const float end = postGainRamp.skip(n);
    if (! clear && n > 0)
        rampBuffer(block, channels, n, start, end);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* LumetraAP::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* LumetraAP::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
