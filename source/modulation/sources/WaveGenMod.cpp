/*
 * Turns the LFO's parameters and the host's clock into one block of control values.
 * processAutomation first passes the cycle frequency, volume, skew and phase target to the shared
 * generator, then walks the phase through the block and reads the wave from the generator's grid.
 * The phase lives in the ModState, so a free-running cycle continues from block to block, while
 * with sync on it is computed afresh from the song position. Loading a scene restores the
 * parameters before the generator's frequency is recalculated from them.
 */
#include "modulation/sources/WaveGenMod.h"

#include "modulation/sources/ModSourceViews.h"

#include "modulation/sources/ModBlock.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double shortestMeasures = 1.0 / 256.0;

// fmod(x, 2 pi) for the non-negative angles of the loop, without a division for the usual case.
double wrapAngle(double x) noexcept
{
    // With the phase parameter within 180 degrees either way, the largest angle read is below 3 pi
    // + 2 pi = 5 pi, so it stays under this limit of 6 pi and needs at most two subtractions.
    // Larger or negative values go to fmod, which keeps the sign.
    if (x >= 0.0 && x < 3.0 * twoPi)
    {
        while (x >= twoPi)
            x -= twoPi;
        return x;
    }
    return std::fmod(x, twoPi);
}

bool nearlyEqual(float a, float b) noexcept
{
    // Infinities match only themselves and NaN matches nothing, so a NaN is treated as a change
    // each time.
    if (! std::isfinite(a) || ! std::isfinite(b))
        return a == b;
    const float d = std::abs(a - b);
    // The tolerance grows with the values, about one float step; the absolute limit serves values
    // around zero, where a relative one would shrink to nothing.
    return d <= std::numeric_limits<float>::min() || d <= 0x1p-23f * juce::jmax(std::abs(a), std::abs(b));
}
} // namespace

WaveGenMod::WaveGenMod()
{
    setType(LFO);

    freq = ModBlock::newParam("Freq");
    freq->setUnits("Hz");
    freq->setRange(0.1f, 10.0f);
    freq->setSkewFactor(0.5);
    freq->setParamValue(1.0f);
    freq->setDefaultValue(0.5f, true);
    freq->setQProps(QuantizeBeat, juce::NormalisableRange<float>(1.0f / 64.0f, 2.0f, 0.0f, 0.49152407f), 0, true);

    amp = ModBlock::newParam("Amp");
    amp->setRange(0.0f, 100.0f);
    amp->setMaxRange(0.0f, 100.0f);
    amp->setParamValue(50.0f);
    amp->setUnits("%");
    amp->setDefaultValue(50.0f, false);

    offset = ModBlock::newParam("Offset");

    phase = ModBlock::newParam("Phase");
    phase->setParamValue(0.0f);
    phase->setRange(-180.0f, 180.0f);
    phase->setMaxRange(-180.0f, 180.0f);
    phase->setParamValue(0.0f);
    phase->setDefaultValue(0.0f, false);
    phase->setUnits(juce::String(juce::CharPointer_UTF8("\xc2\xb0")));

    skew = ModBlock::newParam("Skew");
    skew->setRange(-100.0f, 100.0f);
    skew->setParamValue(0.0f);
    skew->setDefaultValue(0.0f, false);
    skew->setMaxRange(-100.0f, 100.0f);
    skew->setUnits("%");

    generator = std::make_shared<WaveGenerator>();
    generator->setBandLimited(false);
    generator->triggerRefresh();

    adoptOwnState(new ModState());
}

WaveGenMod::~WaveGenMod() = default;

double WaveGenMod::getCycleFrequency(const ModTransport& transport) const
{
    if (! isMeasures())
        return (double) freq->getParamValue();

    const double measures = (double) freq->getParamValue();
    if (! (measures >= shortestMeasures))
        return shortestMeasures;
    const int b = transport.beatsPerMeasure;
    // The quotient below is measures per second: at 120 bpm and 4 beats it is 120 / 240 = 0.5, so
    // a cycle of 0.25 measures runs at 2 Hz.
    const double denominator = b != 0 ? (double) b * 60.0 : 240.0;
    return transport.tempoOr120() / denominator / measures;
}

void WaveGenMod::calculateAngleDelta() { applyAngleDelta(ModTransport::current(*sharedData)); }

void WaveGenMod::applyAngleDelta(const ModTransport& transport)
{
    if (transport.sampleRate <= 0.0f)
        return;
    const double f = getCycleFrequency(transport);
    // The generator takes radians per sample, not hertz.
    generator->setCurrentFreq((float) (f / (double) transport.sampleRate * twoPi));
}

//==== Audio thread ===================================================================================

void WaveGenMod::processAutomation(ModState::Ptr statePtr)
{
    if (statePtr == nullptr || ! enabled || getType() == NONE)
        return;
    auto& state = *statePtr;

    const auto transport = ModTransport::current(*sharedData);
    applyAngleDelta(transport);
    generator->setVolume(juce::jlimit(0.0f, 1.0f, amp->getParamValue() / 100.0f));
    generator->setSkew(skew->getParamValue() / 100.0f);

    const float offsetAngle = phase->getParamValue() / 180.0f * juce::MathConstants<float>::pi;
    auto& smoother = generator->getPhaseSmoother();
    if (! nearlyEqual(offsetAngle, smoother.target))
        smoother.setTarget(offsetAngle);

    const bool sync = ModBlock::isOn(getSyncParam());
    const float rate = transport.sampleRate;
    // Leaves before the output is prepared, so output and phase keep their last state; the
    // increment below divides by this rate.
    if (rate <= 0.0f)
        return;

    const int slots = ModBlock::prepareOutput(state);
    const double f = getCycleFrequency(transport);
    const bool unipolar = getRangeParam().getValue() == 0.0f;
    // The half makes a wave from -1 to 1 span amp in total: at 50 % the scale is 0.25, giving 0 to
    // 0.5 with the lift of 1 and -0.25 to 0.25 without it.
    const float scale = amp->getParamValue() / 100.0f * 0.5f;
    const float lift = unipolar ? 1.0f : 0.0f;

    double phi = (double) state.phase;
    if (sync)
    {
        const double beatsPerSecond = transport.tempoOr120() / 60.0;
        const double beatsPerCycle = f > 0.0 ? beatsPerSecond / f : 1.0;
        // At 120 bpm and 0.5 Hz a cycle lasts 4 beats, so quarter note 6 is 1.5 cycles in; the
        // fraction 0.5 gives a phase of pi.
        const double cycles = transport.ppqOrZero() / beatsPerCycle;
        phi = (cycles - std::trunc(cycles)) * twoPi;
    }
    // A NaN or infinity would otherwise be saved in state.phase and spoil the following blocks
    // too.
    if (! std::isfinite(phi))
        phi = 0.0;

    const auto grid = generator->getGridForCurrentWaveType();
    const double increment = f / (double) rate * twoPi;
    float* out = state.output.getRawDataPointer();
    // The extra turn keeps the sum non-negative when the phase parameter is negative and phi is
    // not.
    const double readOffset = (double) offsetAngle + twoPi;
    if (scale == 0.0f)
    {
        // At no amplitude (a built-in LFO left at 0 %) every value is 0 whatever the wave: only the phase
        // moves on, step by step as below, so that raising the amplitude later finds it where it would be.
        juce::FloatVectorOperations::clear(out, slots);
        for (int i = 0; i < state.numSamples; ++i)
            phi = wrapAngle(increment + phi);
    }
    else
    {
        // The phases of a piece first, then the wave read over the piece in one call: the same values as one
        // read per sample, without its per-read look-ups.
        constexpr int piece = 256;
        // Holds phases first, then the wave values that getValuesAt writes over them. A block of
        // 600 samples is read in pieces of 256, 256 and 88.
        float values[piece];
        for (int done = 0; done < state.numSamples; done += piece)
        {
            const int count = juce::jmin(piece, state.numSamples - done);
            for (int j = 0; j < count; ++j)
            {
                values[j] = (float) wrapAngle(readOffset + phi);
                phi = wrapAngle(increment + phi);
            }
            generator->getValuesAt(grid.get(), values, count);
            for (int j = 0; j < count; ++j)
                out[ModBlock::slot(done + j, slots)] = scale * (lift + values[j]);
        }
    }

    // Stored without the phase parameter's offset, which is added only when reading; otherwise the
    // offset would pile up block after block.
    state.phase = (float) phi;
    // A negative count cast to unsigned would make the counter leap.
    state.sampleCounter += (juce::uint64) juce::jmax(0, state.numSamples);
    updateQueue(statePtr);

    if (state.isMonitored)
        generator->displayPhase = (float) wrapAngle(readOffset + phi);
}

//==== Scenes =========================================================================================

void WaveGenMod::loadScene(juce::ValueTree tree)
{
    AutoMod::loadScene(tree);
    for (auto* p : { freq.get(), amp.get(), offset.get(), phase.get(), skew.get(), &getRangeParam(), &getSyncParam() })
        p->loadScene(tree);

    // Generator settings may sit in a child of their own or directly in the scene's tree; both are
    // accepted.
    const auto child = tree.getChildWithName(generatorChildId);
    generator->loadScene(child.isValid() ? child : tree);
    // Queues the grid of a wave type the scene may have changed, off the audio thread.
    generator->triggerRefresh();
    // Comes last because it reads the frequency parameter just loaded.
    calculateAngleDelta();
}

void WaveGenMod::saveScene(juce::ValueTree tree)
{
    for (auto* p : { freq.get(), amp.get(), skew.get(), phase.get(), offset.get(), &getRangeParam(), &getSyncParam() })
        p->saveScene(tree);
    generator->saveScene(tree);
}

juce::Component* WaveGenMod::getEditor() { return ViewMakers<ModSourceViews::Editor>::make(*this); }
