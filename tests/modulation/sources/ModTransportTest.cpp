#include "framework/plugin/TestPlugin.h"
#include "modulation/sources/ModTransport.h"
#include "modulation/sources/WaveGenMod.h"
#include "support/ProcessorFixture.h"

#include "modulation/sources/ModSourceTestSupport.h"

using ModTransportTest = ModSourceTest;

// The master's blocks carry the host's transport into the shared clock that every timed source reads.
TEST_F(ModTransportTest, AMastersHostTempoReachesAnLfoInMeasures)
{
    TestPlugin master;
    master.setAsMasterProcessor(true);
    ProcessorFixture host(master);
    host.getPlayHead().bpm = 100.0;
    host.getPlayHead().numerator = 4;
    ASSERT_TRUE(host.prepare(48000.0, 256));
    host.processBlocks(3);

    WaveGenMod lfo;
    lfo.getFreqParam().setBeatQuant(BeatQuantizations::straight);
    lfo.getFreqParam().setUnits("meas");
    lfo.getFreqParam().setParamValue(1.0f);

    const auto transport = ModTransport::current(*shared);
    EXPECT_DOUBLE_EQ(transport.tempo, 100.0);
    EXPECT_EQ(transport.beatsPerMeasure, 4);
    EXPECT_NEAR(transport.ppq, 2.0 * 256.0 / 48000.0 * 100.0 / 60.0, 1e-9) << "where the last block began";
    // The rate of 1 measure passes through the parameter's float position: a millionth is far below what any
    // display of it shows.
    EXPECT_NEAR(lfo.getCycleFrequency(transport), 100.0 / 240.0, 1e-6 * 100.0 / 240.0)
        << "one bar of four beats at 100 bpm";
    EXPECT_NEAR(transport.msPerMeasure(), 2400.0, 1e-9);
    ProcessorFixture::pumpMessages(5);
}
