#include "effects/eq/BalvaneEQAP.h"

#include "effects/FilterSlotDescription.h"
#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/BlockPieces.h"
#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
constexpr int defaultTopology = LinearSVFType;

juce::NormalisableRange<float> linear(float low, float high) { return { low, high }; }

// The Post Gain factor of a value in dB: 6.0206 dB to each doubling.
float postGainFactor(float db)
{
    return db > -100.0f && std::isfinite(db) ? (float) std::pow(2.0, (double) db / 6.0206) : 0.0f;
}
} // namespace

BalvaneEQAP::BalvaneEQAP()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    for (auto* analyser : { &inputAnalyser, &outputAnalyser, &differenceAnalyser })
        analyser->setLoadDefaultPreset(false);
    // The output limiter guards against overs, as the object's own does: full scale passes untouched.
    limiter.setThreshold(0.0f);
    limiter.setAttack(44.1f);
    limiter.setRelease(4410.0f);

    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    auto& mix = ModulationAliases::addAlias(*this, getMixParam());
    mix.setDefaultValue(1.0f, true);
    mix.updateValue(1.0f, true, 0.0);

    auto& postGain = *addParam(new MidiParam("Post Gain", linear(-12.0f, 12.0f)));
    postGain.setMaxRange(-12.0f, 12.0f);
    postGain.setRange(-12.0f, 12.0f);
    postGain.setDefaultValue(0.0f, false);

    for (int b = 0; b < numBands; ++b)
    {
        auto* band = bands.add(new CreativeFilter());
        if (b < 4)
            band->set = band->enabled = true;
        const juce::String n(b + 1);

        auto& freq = *addParam(new MidiParam("Freq " + n, AudioSpectrumMel));
        freq.setUnits("Hz");
        freq.updateValue(b < 4 ? 0.2f * (float) (b + 1) : 0.5f, true, 0.0);

        auto& res = *addParam(new MidiParam("Res " + n, linear(0.1f, 10.0f)));
        res.setMaxRange(0.1f, 10.0f);
        res.setRange(0.1f, 10.0f);
        res.setDefaultValue(0.70710677f, false);
        res.setParamValue(2.0f);

        auto& drive = *addParam(new MidiParam("Drive " + n, linear(0.0f, 1.0f)));
        drive.setMaxRange(0.0f, 1.0f);
        drive.setRange(0.0f, 1.0f);
        drive.setDefaultValue(0.5f, false);
        drive.setParamValue(0.5f);

        auto& slope = *addParam(new MidiParam("Slope " + n, linear(12.0f, 96.0f)));
        slope.setMaxRange(12.0f, 96.0f);
        slope.setRange(12.0f, 96.0f);
        slope.setUnits("dB/Oct");
        slope.setDefaultValue(12.0f, false);
        slope.setParamValue(12.0f);

        bandColours[(size_t) b] = juce::Colour(255, 0, 0).withRotatedHue((float) b / 10.0f);
        band->setFilterType(Peak);
        band->setTopology(defaultTopology);
    }

    initParams();
}

BalvaneEQAP::~BalvaneEQAP() { stopLoadThreads(); }

void BalvaneEQAP::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    for (auto* analyser : { &inputAnalyser, &outputAnalyser, &differenceAnalyser })
        analyser->setPlayHead(newPlayHead);
}

void BalvaneEQAP::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax(1, maximumBlockSize);
    processSpec = { sampleRate, (juce::uint32) preparedBlockSize, 2 };
    for (auto* analyser : { &inputAnalyser, &outputAnalyser, &differenceAnalyser })
        analyser->prepareToPlay(sampleRate, preparedBlockSize);

    const int channels = juce::jmax(2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    inputCopy.setSize(channels, preparedBlockSize, false, false, true);
    analyserFeed.prepare(channels, preparedBlockSize);

    for (auto* band : bands)
        band->prepare(processSpec);
}

//==== Band parameters (message and load/save threads) ================================================
void BalvaneEQAP::describeBandParams(int band, int topology, int filterType, Values values)
{
    for (int k = 0; k < 4; ++k)
    {
        const auto description = CreativeFilter::getParamMetaForType(k, topology, filterType);
        if (description.name.isEmpty())
            continue;
        auto& p = *getMidiParam(firstBandParam(band) + k);
        // The name the parameter reports stays the one it was built with ("Freq 1"): the display name
        // changes below, the identity under which scenes and links store it does not.
        const auto remembered = p.getName(1024);
        const bool neverDescribed = p.getDisplayName() == remembered;
        const bool sameMeaning = p.getUnits() == description.units
                                 && (p.getDisplayName() == description.name
                                     || (neverDescribed && description.units.isNotEmpty()));
        const float plain = p.getParamValue();
        describeFilterSlot(p, description, description.name);
        const bool reset = values == Values::resetAll ? description.name != remembered
                                                      : values == Values::resetChangedMeaning && ! sameMeaning;
        if (reset)
            p.setParamValue(description.defaultValue);
        else if (const float kept = juce::jlimit(description.minValue, description.maxValue, plain);
                 p.getParamValue() != kept)
            p.setParamValue(kept); // a new range keeps the value, not its place on the control
    }
}

void BalvaneEQAP::pushBandParams(int band)
{
    auto& filter = *bands.getUnchecked(band);
    const int first = firstBandParam(band);
    filter.setCutoff(getMidiParam(first)->getParamValue());
    filter.setResonance(getMidiParam(first + 1)->getParamValue());
    filter.setDrive(getMidiParam(first + 2)->getParamValue());
    filter.setOrder(getMidiParam(first + 3)->getParamValue());
    filter.jumpRampsToTargets();
}

void BalvaneEQAP::refreshBandParams(int band)
{
    if (band < 0 || band >= bands.size())
        return;
    // A refresh keeps every value whose meaning stays (same name and units, or the same units on a band
    // never described before): the editor refreshes whenever it shows a band, and the band's settings must
    // survive being looked at. A value whose meaning changed takes the new default.
    auto& filter = *bands.getUnchecked(band);
    describeBandParams(band, filter.getTopologyInForce(), filter.getFilterType(), Values::resetChangedMeaning);
    pushBandParams(band);
    sendChangeMessage();
}

void BalvaneEQAP::setBandType(int band, FilterType type)
{
    if (band < 0 || band >= bands.size())
        return;
    auto& filter = *bands.getUnchecked(band);
    filter.setFilterType(type);
    describeBandParams(band, filter.getTopologyInForce(), filter.getFilterType(), Values::resetAll);
    pushBandParams(band);
    sendChangeMessage();
}

void BalvaneEQAP::setBandTopology(int band, int topology, bool resetValues)
{
    if (band < 0 || band >= bands.size() || topology < 0 || topology >= numFilterTopologyTypes)
        return;
    auto& filter = *bands.getUnchecked(band);
    describeBandParams(band, topology, filter.getFilterType(), resetValues ? Values::resetAll : Values::keep);
    pushBandParams(band);
    filter.setTopology(topology);
    filter.prepareSwap(topology);
    filter.swapPending.store(true, std::memory_order_release);
    filter.needsResponseUpdate = true;
}

//==== Scene (load/save thread) =======================================================================
void BalvaneEQAP::saveScene(juce::ValueTree tree)
{
    for (int i = 0; i < bands.size(); ++i)
    {
        const auto& band = *bands.getUnchecked(i);
        const juce::String s(i);
        tree.setProperty("enabled" + s, band.enabled.load(), nullptr);
        tree.setProperty("set" + s, band.set.load(), nullptr);
        tree.setProperty("filterType" + s, band.getFilterType(), nullptr);
        tree.setProperty("topology" + s, band.getTopologyInForce(), nullptr);
        tree.setProperty("use_L" + s, band.use_L.load(), nullptr);
        tree.setProperty("use_R" + s, band.use_R.load(), nullptr);
    }
    limiter.saveScene(tree);
}

void BalvaneEQAP::loadScene(juce::ValueTree tree)
{
    for (int i = 0; i < bands.size(); ++i)
    {
        auto& band = *bands.getUnchecked(i);
        const juce::String s(i);
        band.enabled = (bool) tree.getProperty("enabled" + s, false);
        band.set = (bool) tree.getProperty("set" + s, false);
        band.use_L = (bool) tree.getProperty("use_L" + s, true);
        band.use_R = (bool) tree.getProperty("use_R" + s, true);

        // 8 was never offered; older scenes that hold it meant the bell. Numbers outside the known
        // types (a damaged scene) load as the bell too.
        int type = (int) tree.getProperty("filterType" + s, (int) Peak);
        if (type < LP || type > LsPeakHs || type == 8)
            type = Peak;
        band.setFilterType((FilterType) type);

        int topology = (int) tree.getProperty("topology" + s, defaultTopology);
        if (topology < 0 || topology >= numFilterTopologyTypes)
            topology = defaultTopology;
        setBandTopology(i, topology, false);
    }
    limiter.loadScene(tree);
}

//==== Processing (audio thread) ======================================================================
void BalvaneEQAP::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The pipeline hands over at most the prepared size; a direct caller with a longer block is served in
    // pieces, so nothing here grows.
    const int total = buffer.getNumSamples();
    if (preparedBlockSize <= 0 || total <= preparedBlockSize)
    {
        processChunk(buffer);
        return;
    }
    forEachPiece(buffer, preparedBlockSize, [this](juce::AudioBuffer<float>& piece, int) { processChunk(piece); });
}

void BalvaneEQAP::processChunk(juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    const bool copyable = n <= inputCopy.getNumSamples() && channels <= inputCopy.getNumChannels();
    // Only the editor's spectrum views read the analysers: with none open (an embedded detector equaliser,
    // a closed editor) their feeds would be work that nothing reads.
    const bool feeds = copyable && channels > 0 && n > 0;
    const bool watchingDifference = feeds && differenceAnalyser.isWatched();

    if (feeds && inputAnalyser.isWatched())
        analyserFeed.feed(inputAnalyser, block);
    if (watchingDifference)
        for (int c = 0; c < channels; ++c)
            inputCopy.copyFrom(c, 0, block, c, 0, n);

    // The bands that take both channels go through in series, so that neighbours can share one loop.
    std::array<CreativeFilter*, numBands> series {};
    int queued = 0;
    const auto runSeries = [&] {
        if (queued == 0)
            return;
        float* l = channels > 0 ? block.getWritePointer(0) : nullptr;
        float* r = channels > 1 ? block.getWritePointer(1) : nullptr;
        CreativeFilter::processSeries(series.data(), queued, l, r, n);
        queued = 0;
    };

    for (int b = 0; b < bands.size(); ++b)
    {
        auto& band = *bands.getUnchecked(b);
        if (! (band.set && band.enabled))
            continue;
        const int first = firstBandParam(b);
        band.setCutoff(getMidiParam(first)->getParamValue());
        band.setResonance(getMidiParam(first + 1)->getParamValue());
        band.setDrive(getMidiParam(first + 2)->getParamValue());
        band.setOrder(getMidiParam(first + 3)->getParamValue());
        if (band.isSmoothing())
            band.needsResponseUpdate = true;

        if (band.use_L && band.use_R)
        {
            if (queued == (int) series.size())
                runSeries();
            block.setNotClear();
            series[(size_t) queued++] = &band;
            continue;
        }
        runSeries();
        if (channels > 0)
        {
            if (band.use_L)
            {
                block.setNotClear();
                band.processMono(block.getWritePointer(0), n);
            }
            if (channels > 1 && band.use_R)
            {
                block.setNotClear();
                band.processMono(block.getWritePointer(1), n);
            }
        }
    }
    runSeries();

    if (feeds && outputAnalyser.isWatched())
        analyserFeed.feed(outputAnalyser, block);
    if (watchingDifference)
    {
        juce::AudioBuffer<float> entered(inputCopy.getArrayOfWritePointers(), channels, n);
        differenceAnalyser.process_difference(entered, block);
    }

    const float g = postGainFactor(getMidiParam(postGainIndex)->getParamValue());
    // At unity throughout the ramp would multiply by exactly 1.
    if (channels > 0 && n > 0 && ! block.hasBeenCleared() && ! (lastPostGain == 1.0f && g == 1.0f))
    {
        const float start = lastPostGain;
        const float step = (g - start) / (float) n;
        for (int c = 0; c < channels; ++c)
        {
            float* x = block.getWritePointer(c);
            for (int i = 0; i < n; ++i)
                x[i] *= start + (float) i * step;
        }
    }
    lastPostGain = g;

    limiter.process(block);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* BalvaneEQAP::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* BalvaneEQAP::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
