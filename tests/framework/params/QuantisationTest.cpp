/*
 * Checks the snapping of values to note lengths and scale notes, first in the static functions and
 * then through the value object that uses them. The two snapping tests walk tables of inputs and
 * expected results. The object tests store properties for a kind of quantising, pick a family or
 * scale, and see that range, units and value follow. Beat and pitch settings affect each other
 * there, so the order of the setter calls matters.
 */
#include "framework/params/ParameterValueObject.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The family is a plain number, so the table can also hold one that is not a known family, such as
// 42.
struct BeatCase
{
    double value;
    BeatQuantizations::Beat family;
    double expected;
};

struct PitchCase
{
    int key;
    MusicalScales::Scale scale;
    float value;
    float expected;
};
} // namespace

TEST(Q_Functions, QuantizeSnapsToNoteLengthFamilies)
{
    // The nearest member of the family wins. For 0.3 in common the closest candidates are 0.25,
    // 0.375 and 1/3, at distances 0.05, 0.075 and 0.033, so 1/3 is taken. A tie such as 2.5 in
    // allInts goes up.
    const BeatCase cases[] = {
        { 0.002, BeatQuantizations::straight, 0.0 },  // below 1/256 counts as zero
        { -0.3, BeatQuantizations::straight, -0.25 }, // the sign is kept
        { 0.3, BeatQuantizations::dotted, 0.375 },
        { 0.3, BeatQuantizations::triplets, 1.0 / 3.0 },
        { 1.0, BeatQuantizations::dotted, 0.75 },
        { 0.3, BeatQuantizations::common, 1.0 / 3.0 },
        { 0.39, BeatQuantizations::common, 0.375 },
        { 0.45, BeatQuantizations::common, 0.5 },
        { 1.2, BeatQuantizations::common, 4.0 / 3.0 },
        { 2.5, BeatQuantizations::allInts, 3.0 },
        { 3.7, BeatQuantizations::evenAbove, 4.0 },
        { 3.2, BeatQuantizations::evenOrOne, 4.0 },
        { 0.5, BeatQuantizations::evenOrOne, 1.0 },
        { 0.0, BeatQuantizations::evenOrOne, 2.0 },
        { 7.0, BeatQuantizations::fivesPlusOne, 6.0 },
        { -0.002, BeatQuantizations::magnitude, 0.002 }, // family 1 only drops the sign
        { -0.7, 42, 0.7 },                               // unknown families too
        { 0.3, BeatQuantizations::none, 0.3 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Q_Functions::Quantize(c.value, c.family), c.expected)
            << "value " << c.value << " family " << c.family;
}

TEST(Q_Functions, PitchMovesUpToTheNextScaleNote)
{
    // The fraction is dropped first, then the note climbs to the scale: in major on 0, 11.9 drops
    // to 11 and stays, while 1.5 drops to 1 and moves to 2. Minor pentatonic on 3 has no 11 or 12,
    // so 11.9 ends on 13.
    const PitchCase cases[] = {
        { 0, MusicalScales::major, 1.5f, 2.0f },           { 0, MusicalScales::major, 11.9f, 11.0f },
        { 0, MusicalScales::major, 13.0f, 14.0f },         { 0, MusicalScales::major, -1.5f, -1.0f },
        { 3, MusicalScales::minorPentatonic, 0.2f, 1.0f }, { 3, MusicalScales::minorPentatonic, 11.9f, 13.0f },
        { 3, MusicalScales::major, 2.5f, 2.0f }, // octave counted from 12 below the key
        { 0, MusicalScales::semis, -0.5f, 0.0f },          { 0, MusicalScales::none, 1.5f, 1.5f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Q_Functions::quantizePitch(c.value, c.key, c.scale), c.expected)
            << "key " << c.key << " scale " << c.scale << " value " << c.value;
}

TEST(Q_Functions, PitchOfHugeOrNonFiniteValuesReturnsPromptly)
{
    const auto inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Q_Functions::quantizePitch(inf, 0, MusicalScales::major), inf);
    EXPECT_TRUE(
        std::isnan(Q_Functions::quantizePitch(std::numeric_limits<float>::quiet_NaN(), 0, MusicalScales::major)));

    // Neighbouring floats near 1e30 lie far more than a semitone apart, so adding 1 changes
    // nothing and a search by single steps would not get anywhere.
    const auto huge = Q_Functions::quantizePitch(1.0e30f, 5, MusicalScales::major);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_NEAR(huge, 1.0e30f, 1.0e30f * 1.0e-6f);

    ParameterValueObject pvo;
    pvo.setPitchQuant(MusicalScales::major);
    EXPECT_EQ(pvo.quantizeValue(-inf), -inf);
}

TEST(Q_Functions, MenusCarryTheStoredNumbersAndTickTheCurrentOne)
{
    auto beats = Q_Functions::getMenu(BeatQuantizations::triplets, false);
    auto scales = Q_Functions::getMenu(MusicalScales::locrian, true);
    EXPECT_EQ(beats.getNumItems(), 6);
    EXPECT_EQ(scales.getNumItems(), 18);

    std::vector<int> tickedIds;
    for (auto* menu : { &beats, &scales })
        for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
            if (it.getItem().isTicked)
                tickedIds.push_back(it.getItem().itemID);

    // Comparing the whole list also demands exactly one tick in each menu.
    EXPECT_EQ(tickedIds, (std::vector<int> { 50004, 42773 }));
}

TEST(ParameterValueObjectQuantisation, BeatFamilySwitchesRangeUnitsAndFitsTheValue)
{
    ParameterValueObject pvo;
    pvo.setQProps(QuantizeNone, { 0.0f, 20.0f }, 0, true);
    pvo.setCurrentUnits("ms");
    pvo.setValue(10.0f, false);
    // These properties come into force when the family is chosen below: the value 10 then no
    // longer fits and is held at 4.
    pvo.setQProps(QuantizeBeat, { 0.015625f, 4.0f }, 0, true);

    pvo.setBeatQuant(BeatQuantizations::straight);
    EXPECT_TRUE(pvo.isQuantizingBeat());
    EXPECT_EQ(pvo.getUnits(), "meas");
    EXPECT_EQ(pvo.getValue(), 4.0f);
    EXPECT_FLOAT_EQ(pvo.quantizeValue(0.3f), 0.25f);

    pvo.setBeatQuant(BeatQuantizations::none);
    EXPECT_FALSE(pvo.isQuantizing());
    EXPECT_EQ(pvo.getUnits(), "ms"); // the unquantised units come back

    pvo.setBeatQuant(BeatQuantizations::allInts); // only makes the value whole-stepped
    EXPECT_TRUE(pvo.isWholeStep());
    EXPECT_FALSE(pvo.isQuantizing());
    EXPECT_EQ(pvo.getBeatQuant(), BeatQuantizations::none);
}

TEST(ParameterValueObjectQuantisation, PitchAndBeatExcludeEachOther)
{
    ParameterValueObject pvo;
    pvo.setBeatQuant(BeatQuantizations::straight);
    // Choosing a real scale clears the beat family, unlike choosing none further down.
    pvo.setPitchQuant(MusicalScales::minor);
    EXPECT_TRUE(pvo.isQuantizingPitch());
    EXPECT_EQ(pvo.getBeatQuant(), BeatQuantizations::none);
    EXPECT_EQ(pvo.getUnits(), "semis");
    EXPECT_EQ(pvo.getMaxRange().start, -24.0f);

    pvo.setBeatQuant(BeatQuantizations::dotted);
    EXPECT_EQ(pvo.getPitchQuant(), MusicalScales::none);

    // Switching the scale off keeps the beat family: values still snap over the none range.
    pvo.setPitchQuant(MusicalScales::none);
    // This reports the kind in force, not the stored family, so it is false although dotted is
    // still set.
    EXPECT_FALSE(pvo.isQuantizing());
    EXPECT_EQ(pvo.getBeatQuant(), BeatQuantizations::dotted);
}
