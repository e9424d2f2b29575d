/*
 * Checks how LumetraAP turns a level into a gain change, without running audio. Each of two banks
 * has a curve of control nodes on a 0 to 1 scale that stands for -60 to 0 dB. rebuildResponseLUT
 * turns a bank's nodes into the table getGainTargetFor reads, and that call blends the banks by
 * its morph argument. Nodes are edited under the curve's lock, then the table is rebuilt. Further
 * tests send both banks through a juce::ValueTree and back, and load scenes that lack values.
 */
#include "effects/dynamics/LumetraAP.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LumetraCurves, TheDefaultCurvesGiveTheirGainChanges)
{
    LumetraAP lumetra;
    struct Case
    {
        float level, expectedDb, tolerance;
    };
    // Levels are linear: 0.01 is -40 dB and comes out near -20 dB, a change of +20. Above full
    // scale the -3 dB of the top end is held, and from -60 dB down to true zero the change is 0.
    for (const auto& c : { Case { 0.01f, 20.0f, 0.05f }, Case { 1.0f, -3.0f, 0.01f }, Case { 0.001f, 0.0f, 0.01f },
                           Case { 2.0f, -3.0f, 0.01f }, Case { 1.0e-6f, 0.0f, 0.01f }, Case { 0.0f, 0.0f, 0.01f } })
        EXPECT_NEAR(lumetra.getGainTargetFor(c.level, 0.0f), c.expectedDb, c.tolerance) << c.level;

    // Across the range the gain change follows the two straight segments of the default curve.
    for (double db = -59.5; db < 0.0; db += 0.37)
    {
        // The default nodes sit at -60, -40.02 and 0 dB in, giving -60, -19.98 and -3 dB out. For
        // -20 dB in, the upper segment gives -19.98 + 20.02 * 0.4243 = -11.49 dB, a change of
        // +8.51.
        const double out = db < -40.02 ? -60.0 + (db + 60.0) * (40.02 / 19.98)
                                       : -19.98 + (db + 40.02) * (16.98 / 40.02);
        EXPECT_NEAR(lumetra.getGainTargetFor((float) std::pow(10.0, db / 20.0), 0.0f), out - db, 0.02) << db;
    }

    // Bank B drawn differently: morph 0.5 lies halfway in dB.
    auto& b = lumetra.getCurve(1);
    {
        const juce::ScopedLock sl(b.getLock());
        b.getNodes()[1]->y = 0.5f;
    }
    lumetra.rebuildResponseLUT(1);
    for (float level : { 0.003f, 0.01f, 0.1f, 0.5f })
    {
        const float a = lumetra.getGainTargetFor(level, 0.0f), bb = lumetra.getGainTargetFor(level, 1.0f);
        EXPECT_NEAR(lumetra.getGainTargetFor(level, 0.5f), 0.5f * (a + bb), 1.0e-4f) << level;
    }
    // Without a real difference between the banks, the halfway check above would prove nothing.
    EXPECT_NE(lumetra.getGainTargetFor(0.01f, 1.0f), lumetra.getGainTargetFor(0.01f, 0.0f));

    // Table entries are set directly inside the table; outside it nothing grows.
    lumetra.setGainResponse(0, 999, -6.0f);
    // Entries hold the change with its sign turned, so -6 dB reads back as 6. Entry 999 is the one
    // a level of 1.0 looks up.
    EXPECT_FLOAT_EQ(lumetra.getResponseEntry(0, 999), 6.0f);
    EXPECT_NEAR(lumetra.getGainTargetFor(1.0f, 0.0f), -6.0f, 1.0e-4f);
    lumetra.setGainResponse(0, 5000, -6.0f);
    lumetra.setGainResponse(3, 0, -6.0f);
    EXPECT_FLOAT_EQ(lumetra.getResponseEntry(0, 5000), 0.0f);
}

TEST(LumetraCurves, TheMorphPositionFollowsTheControlOrTheChosenBank)
{
    LumetraAP lumetra;
    auto& morph = *lumetra.getMidiParam(LumetraAP::morphIndex);
    morph.setParamValue(25.0f);
    EXPECT_NEAR(lumetra.getMorphPosition(), 0.25f, 1.0e-6f);
    // With the control disabled the position snaps to a whole bank: 0 for A, 1 for B.
    morph.setEnabled(false);
    EXPECT_EQ(lumetra.getMorphPosition(), 0.0f);
    lumetra.setFollowsBankB(true);
    EXPECT_EQ(lumetra.getMorphPosition(), 1.0f);
}

TEST(LumetraCurves, TheSceneKeepsBothBanks)
{
    LumetraAP lumetra;
    {
        auto& b = lumetra.getCurve(1);
        const juce::ScopedLock sl(b.getLock());
        auto* node = new Curve::ControlNode(0.5f, 0.25f);
        node->active = true;
        node->curve_x = 0.9f;
        node->curve_y = 0.8f;
        node->curveType = 0;
        // The new node is appended, which puts x = 0.5 behind the end node at 1.0. The sort moves
        // it to index 2, where the scene check below finds it as cntlB2 at -60 + 0.5 * 60 = -30
        // dB.
        b.getNodes().add(node);
        Curve::ControlPtSorter sorter;
        b.getNodes().sort(sorter);
    }
    lumetra.rebuildResponseLUT(1);
    lumetra.bandOnly = true;
    lumetra.sideCompBy = 5;
    juce::ValueTree scene("scene");
    lumetra.saveScene(scene);
    EXPECT_EQ((int) scene["numCntlPoints"], 3);
    EXPECT_EQ((int) scene["numCntlPointsB"], 4);
    EXPECT_NEAR((double) scene.getChildWithName("cntlB2").getChildWithName("in_dB")["value"], -30.0, 1.0e-4);
    EXPECT_NEAR((double) scene.getChildWithName("cntl1").getChildWithName("out_dB")["value"], -19.98, 1.0e-3);

    LumetraAP loaded;
    loaded.loadScene(scene);
    EXPECT_TRUE(loaded.bandOnly.load());
    EXPECT_EQ(loaded.sideCompBy, 5);
    for (int bank = 0; bank < 2; ++bank)
    {
        auto& original = lumetra.getCurve(bank);
        auto& copy = loaded.getCurve(bank);
        ASSERT_EQ(copy.getNumNodes(), original.getNumNodes());
        for (int i = 0; i < copy.getNumNodes(); ++i)
        {
            const auto a = original.getNode(i), b = copy.getNode(i);
            EXPECT_NEAR(b.x, a.x, 1.0e-6f);
            EXPECT_NEAR(b.y, a.y, 1.0e-6f);
            EXPECT_EQ(b.active, a.active);
            // curve_x does not survive the trip: the added node had 0.9 and returns with 0.5,
            // while curve_y and the type come back as set.
            EXPECT_EQ(b.curve_x, 0.5f);
            EXPECT_FLOAT_EQ(b.curve_y, a.curve_y);
            EXPECT_EQ(b.curveType, a.curveType);
        }
    }
    EXPECT_NEAR(loaded.getGainTargetFor(0.1f, 1.0f), lumetra.getGainTargetFor(0.1f, 1.0f), 1.0e-4f);
}

TEST(LumetraCurves, MissingSceneValuesTakeTheirDefaults)
{
    LumetraAP lumetra;
    const float before = lumetra.getGainTargetFor(0.01f, 0.0f);

    // A count of 2 with only the first node present: the second sits at -60 dB in and out.
    juce::ValueTree scene("scene");
    scene.setProperty("numCntlPoints", 2, nullptr);
    auto first = scene.getOrCreateChildWithName("cntl0", nullptr);
    first.getOrCreateChildWithName("in_dB", nullptr).setProperty("value", -30.0, nullptr);
    first.getOrCreateChildWithName("out_dB", nullptr).setProperty("value", -10.0, nullptr);
    first.setProperty("curve_y", 4.0, nullptr);
    lumetra.loadScene(scene);
    auto& a = lumetra.getCurve(0);
    ASSERT_EQ(a.getNumNodes(), 2);
    // Loading leaves the nodes ordered by input level: the absent node falls to x = 0 and comes
    // first, while cntl0 at -30 dB becomes index 1 with x = 0.5. Its curve_y of 4 is held at 1.
    EXPECT_FLOAT_EQ(a.getNode(0).x, 0.0f);
    EXPECT_FLOAT_EQ(a.getNode(0).y, 0.0f);
    EXPECT_FLOAT_EQ(a.getNode(1).x, 0.5f);
    EXPECT_FLOAT_EQ(a.getNode(1).curve_y, 1.0f);
    EXPECT_EQ(a.getNode(1).curveType, 0);
    // Loading writes to the tree it is given: the child that was absent now exists.
    EXPECT_TRUE(scene.getChildWithName("cntl1").isValid());

    // Bank B had no count: it is empty and keeps its previous table.
    EXPECT_EQ(lumetra.getCurve(1).getNumNodes(), 0);
    EXPECT_FLOAT_EQ(lumetra.getGainTargetFor(0.01f, 1.0f), before);
    EXPECT_FALSE(lumetra.bandOnly.load());
}

TEST(LumetraCurves, ADriveRangeOfAnotherVersionComesBackAtZero)
{
    LumetraAP lumetra;
    auto& drive = *lumetra.getMidiParam(LumetraAP::driveIndex);
    drive.setMaxRange(-24.0f, 24.0f);
    drive.setRange(-24.0f, 24.0f);
    drive.setParamValue(12.0f);
    // An empty scene is enough: the load itself finds a range other than -48 to 48 dB, puts that
    // range back and drops the 12 to 0.
    lumetra.loadScene(juce::ValueTree("scene"));
    EXPECT_EQ(drive.getCurrentRange().start, -48.0f);
    EXPECT_EQ(drive.getCurrentRange().end, 48.0f);
    EXPECT_EQ(drive.getParamValue(), 0.0f);
    EXPECT_EQ(drive.getUnits(), "dB");

    // The present range is left alone, value and all.
    drive.setParamValue(6.0f);
    lumetra.loadScene(juce::ValueTree("scene"));
    EXPECT_EQ(drive.getParamValue(), 6.0f);
}
