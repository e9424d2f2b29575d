#include "dsp/filters/PreparedFilter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace Meters;
using namespace Signals;

// What the response graphs draw against what the nonlinear characters do to a quiet signal, through the
// creative filter: its processing pair runs the sine, its display instance draws the curve.
namespace
{
constexpr double rate = 48000.0;
constexpr float minus40Dbfs = 0.01f;

struct Drawn
{
    PreparedFilter prepared;

    Drawn(int topology, int type, float resonance, float drive, float order)
        : prepared(rate, type, 1000, resonance, drive, order)
    {
        prepared.filter.switchTopology(topology);
    }
    double heard(double frequency) { return prepared.monoGainDb(frequency, minus40Dbfs); }
    double drawn(double frequency)
    {
        return toDb(prepared.filter.getMagnitudeForFrequency((float) frequency, (float) rate));
    }
};
} // namespace

TEST(DrawnResponse, QuietLowPassOfEachNonlinearCharacterMatchesItsCurve)
{
    // Drive 0; the Sallen-Key's fourth slot is its saturation, set to 0.
    for (int topology : { (int) SaturatedSVFType, (int) SaturatedStageSVFType, (int) OberheimFilterType,
                          (int) SallenKeyFilterType, (int) LadderFilterType, (int) ModernLadderFilterType })
    {
        Drawn f(topology, LP, 0.707f, 0, topology == SallenKeyFilterType ? 0.0f : 12.0f);
        for (double frequency : { 100.0, 1000.0, 5000.0 })
            EXPECT_NEAR(f.heard(frequency), f.drawn(frequency), 3.0) << "topology " << topology << " at " << frequency;
    }

    // The Korg-style filter's make-up lifts quiet signals as a whole; its shape follows the curve.
    Drawn korg(Korg35FilterType, LP, 0.707f, 0, 12);
    const double heard100 = korg.heard(100), drawn100 = korg.drawn(100);
    for (double frequency : { 1000.0, 5000.0 })
        EXPECT_NEAR(korg.heard(frequency) - heard100, korg.drawn(frequency) - drawn100, 3.0) << frequency;
}

TEST(DrawnResponse, LadderHighAndBandPassCurvesMatchWhatIsHeard)
{
    for (int topology : { (int) LadderFilterType, (int) ModernLadderFilterType })
    {
        // Four poles at resonance 5: the high-pass is steep below the corner.
        Drawn hp(topology, HP, 5, 0, 48);
        EXPECT_LT(hp.drawn(100), -60.0) << topology;
        Drawn bp(topology, BP, 5, 0, 48);
        for (double frequency : { 1000.0, 5000.0 })
        {
            EXPECT_NEAR(hp.heard(frequency), hp.drawn(frequency), 3.0) << "HP " << topology << " at " << frequency;
            EXPECT_NEAR(bp.heard(frequency), bp.drawn(frequency), 3.0) << "BP " << topology << " at " << frequency;
        }
    }
}

TEST(DrawnResponse, MirrorAndMorphingCurvesMatchWhatIsHeard)
{
    // The third slot: mirror centre 50 %, no Metamorph drive, Morph at 0 %.
    for (int topology :
         { (int) MetamorphFilterType, (int) MirrorSVFType, (int) SkewedMirrorType, (int) MorphFilterType })
        for (int type : { (int) LP, (int) HP, (int) BP })
            for (float slope : { 12.0f, 24.0f })
            {
                Drawn f(topology, type, 0.707f,
                        topology == MirrorSVFType || topology == SkewedMirrorType ? 50.0f : 0.0f, slope);
                for (double frequency : { 100.0, 1000.0, 5000.0 })
                {
                    const double drawn = f.drawn(frequency);
                    if (drawn > -40.0)
                    {
                        EXPECT_NEAR(f.heard(frequency), drawn, 1.0)
                            << "topology " << topology << " type " << type << " slope " << slope << " at " << frequency;
                    }
                }
            }
}
