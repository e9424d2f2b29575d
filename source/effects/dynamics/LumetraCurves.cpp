// The two curve banks, their response tables, the gain computation and the effect's scene.
#include "effects/dynamics/LumetraAP.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// 20 log10 x for a normal positive x: log2 from the exponent bits and the series
// ln m = 2 (t + t^3/3 + t^5/5 + t^7/7) with t = (m - 1)/(m + 1) for the mantissa m in [1, 2), within
// 1e-4 dB, at a fraction of a library logarithm per sample.
float decibelsOf(float x) noexcept
{
    // memcpy reads the float's bits without breaking the aliasing rules. For x = 0.5 the exponent
    // field is 126, so exponent is -1; the mantissa is 1, t is 0 and the result is -6.0206 dB.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const auto exponent = (float) ((int) ((bits >> 23) & 0xffu) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f))));
    constexpr float log2OfE = 1.44269504f, dbPerOctave = 6.02059991f;
    return dbPerOctave * (exponent + lnM * log2OfE);
}

// Levels on the curve's axes: a proportion v is 60 v - 60 dB.
double proportionToDb(float v) { return 60.0 * (double) v - 60.0; }
float dbToProportion(double db) { return (float) ((db + 60.0) / 60.0); }

// A missing child, a missing property and a non-finite number come back as -60 dB, which
// dbToProportion turns into 0, the low end of the axis.
double childValue(juce::ValueTree node, const char* childName)
{
    const auto child = node.getChildWithName(childName);
    const auto v = child.isValid() ? (double) child.getProperty("value", -60.0) : -60.0;
    return std::isfinite(v) ? v : -60.0;
}

void setChildValue(juce::ValueTree node, const char* childName, double value)
{
    node.getOrCreateChildWithName(childName, nullptr).setProperty("value", value, nullptr);
}
} // namespace

// On the dB axes the nodes map -60 to -60, about -40 to -20, and 0 to -3: sound at the middle node
// is raised by some 20 dB, full scale is lowered by 3.
void LumetraAP::buildDefaultCurve(int bank)
{
    auto& curve = curves[(size_t) bank];
    {
        const juce::ScopedLock sl(curve.getLock());
        curve.getNodes().clear();
        for (const auto& [x, y] : { std::pair { 0.0f, 0.0f }, std::pair { 0.333f, 0.667f }, std::pair { 1.0f, 0.95f } })
        {
            auto* node = new Curve::ControlNode(x, y);
            node->active = false;
            node->curve_x = 0.5f;
            node->curve_y = 0.5f;
            node->curveType = 1;
            curve.getNodes().add(node);
        }
        Curve::ControlPtSorter sorter;
        curve.getNodes().sort(sorter);
    }
    curve.refreshCurve(0.0f, 1.0f);
    rebuildResponseLUT(bank);
}

void LumetraAP::rebuildResponseLUT(int bank)
{
    if (bank < 0 || bank > 1)
        return;
    auto& curve = curves[(size_t) bank];
    const juce::ScopedLock sl(curve.getLock());
    // An empty bank keeps the table it had: a curve without nodes has no value to sample.
    if (curve.getNumNodes() == 0)
        return;
    auto& table = responseTables[(size_t) bank];
    for (int i = 0; i < responseTableSize; ++i)
    {
        const float v = curve.getValueAt((float) i / (float) (responseTableSize - 1), false);
        // Entries are output levels in dB with the sign turned: with minLevelDb at -60, v = 0.95
        // gives -57 + 60 = 3, which stands for -3 dB. Index 0 belongs to the lowest input level,
        // the last index to 0 dB.
        const float entry = v * minLevelDb - minLevelDb;
        // Entries are atomic one by one, so the audio thread may meet old and new values side by
        // side during a rebuild, but no torn value. A non-finite sample becomes 0, an output of 0
        // dB.
        table[(size_t) i].store(std::isfinite(entry) ? entry : 0.0f, std::memory_order_relaxed);
    }
}

float LumetraAP::getValueAt(float t, int bank) { return getCurve(bank).getValueAt(t, true); }

// Overwrites one table entry and leaves the nodes alone, so the next rebuildResponseLUT of a bank
// with nodes replaces it. Bad indices and non-finite levels are ignored.
void LumetraAP::setGainResponse(int bank, int index, float outputDb)
{
    if (bank < 0 || bank > 1 || index < 0 || index >= responseTableSize || ! std::isfinite(outputDb))
        return;
    responseTables[(size_t) bank][(size_t) index].store(-outputDb, std::memory_order_relaxed);
}

float LumetraAP::getResponseEntry(int bank, int index) const noexcept
{
    if (bank < 0 || bank > 1 || index < 0 || index >= responseTableSize)
        return 0.0f;
    return responseTables[(size_t) bank][(size_t) index].load(std::memory_order_relaxed);
}

float LumetraAP::getGainTargetFor(float level, float morph) const noexcept
{
    // Only -60..0 dB matters after the clamp: tiny and non-finite levels take the ends without a logarithm.
    float d = minLevelDb;
    // Negated so that NaN, which fails the comparison, lands here together with levels from 1
    // upwards.
    if (! (level < 1.0f))
        d = 0.0f;
    else if (level > 1.0e-4f)
        d = juce::jlimit(minLevelDb, 0.0f, decibelsOf(level));

    const float x = 1.0f - d / minLevelDb;
    // p is never negative, so truncation is the floor.
    const float p = x * (float) (responseTableSize - 1);
    const auto i0 = (int) p;
    const float f = p - (float) i0;
    // At 0 dB x is 1 and f is 0, so i1 stays on the last entry instead of stepping past the table.
    const int i1 = f > 0.0f ? i0 + 1 : i0;
    const auto read = [this](int bank, int i) {
        return i >= 0 && i < responseTableSize
                   ? responseTables[(size_t) bank][(size_t) i].load(std::memory_order_relaxed)
                   : 0.0f;
    };
    const float a = (1.0f - f) * read(0, i0) + f * read(0, i1);
    const float b = (1.0f - f) * read(1, i0) + f * read(1, i1);
    // The tables hold negated output levels, so the negated blend is the output in dB, and taking
    // the input d away leaves the gain. On the default curve a level of 0.01 gives d = -40,
    // entries near 20 and a gain near -20 + 40 = 20 dB.
    return -((1.0f - morph) * a + morph * b) - d;
}

float LumetraAP::getMorphPosition()
{
    auto& morph = *getMidiParam(morphIndex);
    if (morph.isEnabled())
        return morph.getParamValueProp();
    return (bool) getPresetProperty("bankB", false) ? 1.0f : 0.0f;
}

void LumetraAP::setFollowsBankB(bool bankB)
{
    // Property and atomic are written together: getMorphPosition reads the first,
    // calculateGainArray the second.
    setPresetProperty("bankB", bankB);
    followsBankB.store(bankB);
}

//==== Scene (load/save thread) =======================================================================
void LumetraAP::saveCurveToScene(int bank, juce::ValueTree& tree, const juce::String& s)
{
    auto& curve = getCurve(bank);
    const juce::ScopedLock sl(curve.getLock());
    const auto& nodes = curve.getNodes();
    // The count decides how many children a load reads, so children left in the tree from an
    // earlier, longer curve are passed over.
    tree.setProperty("numCntlPoints" + s, nodes.size(), nullptr);
    for (int i = 0; i < nodes.size(); ++i)
    {
        const auto& node = *nodes.getUnchecked(i);
        auto child = tree.getOrCreateChildWithName("cntl" + s + juce::String(i), nullptr);
        setChildValue(child, "in_dB", proportionToDb(node.x));
        setChildValue(child, "out_dB", proportionToDb(node.y));
        child.setProperty("active", node.active, nullptr);
        child.setProperty("curve_x", 0.5, nullptr);
        child.setProperty("curve_y", (double) node.curve_y, nullptr);
        child.setProperty("curveType", (int) node.curveType, nullptr);
    }
}

// The bank is emptied first. With no count in the tree the function leaves there, with the table
// as it was and no change message; a count of 0 goes on to the message.
void LumetraAP::loadCurveFromScene(int bank, juce::ValueTree& tree, const juce::String& s)
{
    auto& curve = getCurve(bank);
    {
        const juce::ScopedLock sl(curve.getLock());
        auto& nodes = curve.getNodes();
        nodes.clear();
        const int count = (int) tree.getProperty("numCntlPoints" + s, -1);
        if (count < 0)
            return;
        // A damaged count never builds more nodes than a curve may hold.
        const int n = juce::jmin(count, Curve::maxNodes);
        for (int i = 0; i < n; ++i)
        {
            // A point missing from the tree is created empty and reads as -60 dB on both axes, so
            // its node lands at (0, 0).
            auto child = tree.getOrCreateChildWithName("cntl" + s + juce::String(i), nullptr);
            auto* node = new Curve::ControlNode(dbToProportion(childValue(child, "in_dB")),
                                                dbToProportion(childValue(child, "out_dB")));
            node->active = (bool) child.getProperty("active", false);
            node->curve_x = 0.5f;
            const auto bend = (double) child.getProperty("curve_y", 0.5);
            node->curve_y = std::isfinite(bend) ? juce::jlimit(0.0f, 1.0f, (float) bend) : 0.5f;
            node->curveType = (int32_t) (int) child.getProperty("curveType", 0);
            nodes.add(node);
        }
        if (nodes.size() >= 2)
        {
            Curve::ControlPtSorter sorter;
            nodes.sort(sorter);
        }
    }
    curve.refreshCurve(0.0f, 1.0f);
    rebuildResponseLUT(bank);
    sendChangeMessage();
}

// A ValueTree is a handle to shared data, so the caller's tree receives the properties although it
// is passed by value.
void LumetraAP::saveScene(juce::ValueTree tree)
{
    tree.setProperty("midCompBy", midCompBy, nullptr);
    tree.setProperty("sideCompBy", sideCompBy, nullptr);
    tree.setProperty("useMidSideMode", useMidSideMode, nullptr);
    tree.setProperty("bandOnly", bandOnly.load(), nullptr);
    saveCurveToScene(0, tree, {});
    saveCurveToScene(1, tree, "B");
    limiter.saveScene(tree);
}

void LumetraAP::loadScene(juce::ValueTree tree)
{
    midCompBy = (int) tree.getProperty("midCompBy", 0);
    sideCompBy = (int) tree.getProperty("sideCompBy", 0);
    useMidSideMode = (bool) tree.getProperty("useMidSideMode", false);
    bandOnly.store((bool) tree.getProperty("bandOnly", false));

    // Scenes of versions whose Drive had another range come back at 0 dB on the present one.
    auto& drive = *getMidiParam(driveIndex);
    if (drive.getCurrentRange().end != 48.0f)
    {
        drive.setUnits("dB");
        drive.setMaxRange(-48.0f, 48.0f);
        drive.setRange(-48.0f, 48.0f);
        drive.setDefaultValue(0.0f, false);
        drive.setParamValue(0.0f);
    }

    loadCurveFromScene(0, tree, {});
    loadCurveFromScene(1, tree, "B");
    limiter.loadScene(tree);
    // The preset property can change without a call of setFollowsBankB, so the atomic read by the
    // audio thread is brought in line here.
    followsBankB.store((bool) getPresetProperty("bankB", false));
}
