#pragma once

#include "dsp/filters/CreativeFilter.h"
#include "effects/analysis/AnalyserFeed.h"
#include "effects/analysis/FFTProcessor.h"
#include "framework/plugin/InternalPlugin.h"

#include <array>

// "Balvane EQ": ten bands, each a CreativeFilter with its own topology, response type and channels, then a
// ramped "Post Gain" and the effect's own output limiter. Three analysers watch the input, the output and
// their difference; the response curves of the bands and their total are computed here for the editor.
//
// Threads: the audio thread reads the band flags and the parameters once per block; the editor's calls and
// the curves run on the message thread and scenes load on the load/save thread. A topology change reaches
// the audio thread only through the filter's own atomic hand-over.
class BalvaneEQAP : public InternalPlugin
{
public:
    static constexpr int typeNumber = 6;
    static constexpr int numBands = 10;
    static constexpr int mixIndex = 0, postGainIndex = 1;
    // The four parameters of band b start at this index: cutoff, resonance, drive, slope.
    static constexpr int firstBandParam(int band) noexcept { return 2 + 4 * band; }

    BalvaneEQAP();
    ~BalvaneEQAP() override;

    const juce::String getName() const override { return "Balvane EQ"; }
    void setPlayHead(juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay_internal(double sampleRate, int maximumBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    void releaseResources() override {}
    void valueChanged(juce::Value& value) override { InternalPlugin::valueChanged(value); }
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    // Defined with the editor, in ui/.
    juce::Component* createNativeUI() override;
    juce::AudioProcessorEditor* createEditor() override;

    //==== Editor and owner calls (message thread) ====================================================
    void setBandTopology(int band, int topology, bool resetValues);
    void setBandType(int band, FilterType type);
    void refreshBandParams(int band);
    void refreshResponseCurves(int numPoints);
    // The total curve for band -1, else the band's own; empty for other numbers.
    juce::Path getFreqResponse(int band) const;

    CreativeFilter& getBand(int band) noexcept { return *bands.getUnchecked(band); }
    int getNumBands() const noexcept { return bands.size(); }
    juce::Colour getBandColour(int band) const noexcept { return bandColours[(size_t) juce::jlimit(0, 9, band)]; }
    void setBandColour(int band, juce::Colour c) noexcept { bandColours[(size_t) juce::jlimit(0, 9, band)] = c; }
    const juce::Array<double>& getFrequencyGrid() const noexcept { return frequencyGrid; }
    const juce::Array<double>& getTotalMagnitude() const noexcept { return totalMagnitude; }
    SimpleLimiter& getOutputLimiter() noexcept { return limiter; }
    float getLastPostGain() const noexcept { return lastPostGain; }
    const juce::dsp::ProcessSpec& getProcessSpec() const noexcept { return processSpec; }

    FFTProcessor& getInputAnalyser() noexcept { return inputAnalyser; }
    FFTProcessor& getOutputAnalyser() noexcept { return outputAnalyser; }
    FFTProcessor& getDifferenceAnalyser() noexcept { return differenceAnalyser; }

    // The band the editor shows; the processor never reads it.
    int selectedBand = 0;

private:
    enum class Values
    {
        keep,                // clamped into the new range
        resetChangedMeaning, // defaults where the name or units change
        resetAll             // defaults for every described parameter
    };
    void describeBandParams(int band, int topology, int filterType, Values values);
    void pushBandParams(int band);
    void processChunk(juce::AudioBuffer<float>& block); // audio thread, at most the prepared size
    // Message thread: hands changed parameter values to the band's targets; true when any changed.
    bool followCurveTargets(int band);
    void refineBand(int band);
    void rebuildBandPath(int band);
    void rebuildTotalPath();

    SimpleLimiter limiter;
    float lastPostGain = 0.0f;
    FFTProcessor inputAnalyser, outputAnalyser, differenceAnalyser;
    juce::AudioBuffer<float> inputCopy;
    AnalyserFeed analyserFeed;
    juce::OwnedArray<CreativeFilter> bands;
    std::array<juce::Colour, numBands> bandColours;
    std::array<juce::Path, numBands> responsePaths;
    juce::Array<double> frequencyGrid;
    juce::Array<double> totalMagnitude;
    juce::Path totalResponse;
    struct CurveInputs
    {
        std::array<float, 4> values { -1.0f, -1.0f, -1.0f, -1.0f };
        int filterType = -1;
    };
    std::array<CurveInputs, numBands> curveInputs; // what each band's curve was last computed from
    juce::dsp::ProcessSpec processSpec { 44100.0, 512, 2 };
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE(BalvaneEQAP)
};
