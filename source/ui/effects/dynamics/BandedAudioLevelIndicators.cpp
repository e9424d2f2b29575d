/*
 * Paints and edits the thresholds of a three-band compressor, one row for each band. Rows count
 * from the top while the parameters count from the low band, so bandOfRow turns one order into the
 * other. Painting reads the processor's own parameters, whereas a drag writes to the band's
 * compressor; the timer's repaint then shows the result.
 */
#include "ui/effects/dynamics/BandedAudioLevelIndicators.h"

#include "effects/dynamics/MultibandCompressor.h"

namespace
{
using M = MBandCompressorProcessor;
// The band of each row, counted from the low band as the parameters are.
constexpr int bandOfRow[] = { 2, 1, 0 };
} // namespace

BandedAudioLevelIndicators::BandedAudioLevelIndicators(MBandCompressorProcessor* p) : processor(p) { startTimer(50); }

BandedAudioLevelIndicators::~BandedAudioLevelIndicators() { stopTimer(); }

int BandedAudioLevelIndicators::rowAt(int y) const
{
    // At a height of 120 each third is 40 pixels and holds one of the bars at 5, 45 and 85; y =
    // 130 gives 3, which is held to row 2.
    const int third = getHeight() / numRows;
    // A drag above or below the rows stays on the nearest; without a pixel per row there is none.
    return third < 1 ? -1 : juce::jlimit(0, numRows - 1, y / third);
}

CompressorProcessor* BandedAudioLevelIndicators::compressorOfRow(int row) const
{
    switch (row)
    {
        case 0: return &processor->hiComp;
        case 1: return &processor->midComp;
        case 2: return &processor->loComp;
        default: return nullptr;
    }
}

MidiParam* BandedAudioLevelIndicators::thresholdOfRow(int row) const
{
    if (row < 0 || row >= numRows)
        return nullptr;
    // The parameters from loThresholdIndex to the end must form three equal blocks in the same
    // order. With 18 of them a block is 6, and row 0, the high band, starts 12 further on.
    const int perBand = (processor->getNumParams() - M::loThresholdIndex) / numRows;
    return processor->getMidiParam(M::loThresholdIndex + bandOfRow[row] * perBand);
}

MidiParam* BandedAudioLevelIndicators::ratioOfRow(int row) const
{
    if (row < 0 || row >= numRows)
        return nullptr;
    const int perBand = (processor->getNumParams() - M::loThresholdIndex) / numRows;
    return processor->getMidiParam(M::loThresholdIndex + M::ratioOffset + bandOfRow[row] * perBand);
}

void BandedAudioLevelIndicators::paint(juce::Graphics& g)
{
    refreshColors();
    const auto colour = [this](int id) { return StyleSheet::paletteColour(*this, id, juce::Colours::grey); };
    const auto raised = colour(StyleSheet::raisedColorId), background = colour(StyleSheet::backgroundColorId);
    const auto w = (float) getWidth();

    g.setGradientFill(juce::ColourGradient(raised, 0.0f, 0.0f, background, w, 0.0f, false));
    g.fillAll();

    for (int row = 0; row < numRows; ++row)
    {
        auto* threshold = thresholdOfRow(row);
        auto* ratio = ratioOfRow(row);
        if (threshold == nullptr || ratio == nullptr)
            continue;
        const float t = threshold->getParamValueProp(), r = ratio->getParamValueProp();
        // With w = 200, t = 0.75 and r = 0.5 the bar is 50 wide from x = 150, and its fade ends at
        // 176. A higher ratio fades sooner; the extra 1 keeps the gradient from having no length
        // at r = 1.
        const float bar = (1.0f - t) * w;
        const auto y = (float) rowY[row];
        g.setGradientFill(juce::ColourGradient(raised, w - bar, 0.0f, colour(StyleSheet::deepBackgroundColorId),
                                               w + 1.0f - bar * r, 0.0f, false));
        g.fillRect(w - bar, y, bar, (float) rowHeight);
        g.setColour(raised);
        g.drawRect(w - bar, y, bar + 1.0f, (float) rowHeight, 1.0f);
    }

    g.setColour(colour(StyleSheet::textColorId));
    g.drawRect(0.0f, 0.0f, w, (float) getHeight() - 1.0f, 1.0f);
}

void BandedAudioLevelIndicators::mouseDrag(const juce::MouseEvent& e)
{
    // The row is looked up for each event, so a drag that crosses into another row goes on with
    // that band's threshold.
    auto* comp = compressorOfRow(rowAt(e.y));
    if (comp == nullptr || getWidth() < 1)
        return;
    // The band's threshold is an alias of its compressor's own.
    if (auto* threshold = comp->getMidiParam(CompressorProcessor::thresholdIndex))
        threshold->updateValue(juce::jlimit(0.0f, 1.0f, e.position.x / (float) getWidth()), true, 0.0);
}
