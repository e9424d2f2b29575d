// The curve editor's keys, its paint, and what it does when a scene load deletes the nodes it holds or a
// segment gives a bend nothing to divide by. Handlers get made-up events: no window is needed.
#include "ui/modulation/CurveEditorFixture.h"

#include <cmath>

namespace
{
using F = juce::Point<float>;

const auto command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);

std::vector<int> indexes(std::initializer_list<int> list) { return list; }

juce::Image paintOf(CurveEditor& editor)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    editor.paint(g);
    return image;
}

int distance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}

bool everyFieldFinite(Curve& curve)
{
    for (int i = 0; i < curve.getNumNodes(); ++i)
    {
        const auto n = curve.getNode(i);
        for (float v : { n.x, n.y, n.curve_x, n.curve_y })
            if (! std::isfinite(v))
                return false;
    }
    return true;
}
} // namespace

using CurveEditorKeys = CurveEditorFixture;

TEST_F(CurveEditorKeys, CopyAndPasteReplaceTheNodesUnderThePastedSpan)
{
    setNodes({ { 0.1f, 0.2f }, { 0.35f, 0.7f }, { 0.6f, 0.5f }, { 0.7f, 0.4f }, { 0.9f, 0.1f } });

    // Nothing selected: the copy empties the clipboard, and an empty paste changes nothing.
    madeUpPress({ 20, 80 });
    EXPECT_TRUE(key('C', command));
    EXPECT_EQ(editor.getClipboard().size(), 1);
    madeUpPress({ 100, 95 });
    ASSERT_TRUE(editor.getSelectedIndexes().isEmpty());
    key('C', command);
    EXPECT_TRUE(editor.getClipboard().isEmpty());
    key('V', command);
    EXPECT_EQ(curve().getNumNodes(), 5);

    // Two nodes 0.25 apart, pasted with the last press at x 0.5: the nodes at 0.6 and 0.7 give way.
    madeUpPress({ 20, 80 });
    editor.mouseDown(
        event({ 70, 30 }, { 70, 30 },
              juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    editor.mouseUp(event({ 70, 30 }, { 70, 30 }, juce::ModifierKeys(juce::ModifierKeys::shiftModifier)));
    ASSERT_EQ(selected(), indexes({ 0, 1 }));
    key('C', juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    madeUpPress({ 100, 95 });
    key('V', command);
    ASSERT_EQ(curve().getNumNodes(), 5);
    const float xs[] = { 0.1f, 0.35f, 0.5f, 0.75f, 0.9f };
    const float ys[] = { 0.2f, 0.7f, 0.2f, 0.7f, 0.1f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(node(i).x, xs[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(node(i).y, ys[i]) << i;
    }
    EXPECT_EQ(selected(), indexes({ 2, 3 }));

    // A drag (of the last node) forgets the press point: the next paste lands just left of 0, in place of
    // the node at 0.1.
    madeUpDrag({ 180, 90 }, { 182, 90 });
    EXPECT_EQ(editor.getLastPressPoint(), F(-1.0f, -1.0f));
    key('V', command);
    ASSERT_EQ(curve().getNumNodes(), 6);
    EXPECT_FLOAT_EQ(node(0).x, -1.0f / (float) width);

    // Delete removes the selection, the two just pasted.
    EXPECT_TRUE(key(juce::KeyPress::deleteKey));
    EXPECT_EQ(curve().getNumNodes(), 4);
    EXPECT_TRUE(editor.getSelectedIndexes().isEmpty());
    EXPECT_FLOAT_EQ(node(0).x, 0.35f);
}

TEST_F(CurveEditorKeys, EveryKeyIsConsumedAndOnlyTheEditingKeysChangeAnything)
{
    struct Case
    {
        juce::KeyPress key;
        bool withSelection;
    };
    for (const auto& c :
         { Case { juce::KeyPress('a'), true }, Case { juce::KeyPress(juce::KeyPress::escapeKey), true },
           Case { juce::KeyPress(juce::KeyPress::F1Key), true }, Case { juce::KeyPress('z', command, 0), true },
           Case { juce::KeyPress(juce::KeyPress::deleteKey, command, 0), true },
           Case { juce::KeyPress(juce::KeyPress::deleteKey), false },
           Case { juce::KeyPress(juce::KeyPress::backspaceKey), false } })
    {
        SCOPED_TRACE(c.key.getTextDescription());
        madeUpPress(c.withSelection ? F(200, 0) : F(100, 95)); // the node at (1, 1), or nothing
        ASSERT_EQ(editor.getSelectedIndexes().size(), c.withSelection ? 1 : 0);
        EXPECT_TRUE(editor.keyPressed(c.key, &editor));
        EXPECT_EQ(curve().getNumNodes(), 2);
    }
}

using CurveEditorFaults = CurveEditorFixture;

TEST_F(CurveEditorFaults, ASceneThatDeletesSelectedNodesLeavesTheEditorOnLiveNodesOnly)
{
    setNodes({ { 0.1f, 0.2f }, { 0.5f, 0.8f }, { 0.9f, 0.2f } });
    madeUpDrag({ 5, 5 }, { 199, 99 }); // a rubber band round all three
    ASSERT_EQ(selected(), indexes({ 0, 1, 2 }));
    editor.mouseDown(event({ 100, 20 }, { 100, 20 })); // a move of the group begins

    juce::ValueTree scene("curve");
    scene.setProperty("numPts", 1, nullptr);
    curve().loadScene(scene);
    ASSERT_EQ(curve().getNumNodes(), 1);

    editor.mouseDrag(event({ 110, 30 }, { 100, 20 }, CurveEditorFixture::buttonDown(), true));
    editor.mouseUp(event({ 110, 30 }, { 100, 20 }, CurveEditorFixture::buttonUp(), true));
    EXPECT_EQ(selected(), indexes({ 0 })) << "only the node the scene kept";
    paintOf(editor);
    key(juce::KeyPress::backspaceKey);
    EXPECT_EQ(curve().getNumNodes(), 0);
    paintOf(editor);
    madeUpDrag({ 50, 50 }, { 60, 60 });
    editor.mouseDoubleClick(event({ 50, 50 }, { 50, 50 }));
    EXPECT_EQ(curve().getNumNodes(), 1);
}

TEST_F(CurveEditorFaults, ABendOnASegmentWithoutWidthOrHeightKeepsEveryFieldFinite)
{
    // The bend of the axis the segment does not span stays where it was; the other follows the mouse.
    setNodes({ { 0.2f, 0.5f }, { 0.8f, 0.5f } });
    madeUpDrag({ 100, 50 }, { 120, 30 });
    EXPECT_TRUE(everyFieldFinite(curve()));
    EXPECT_FLOAT_EQ(node(0).curve_x, 80.0f / 120.0f);
    EXPECT_FLOAT_EQ(node(0).curve_y, 0.5f);

    setNodes({ { 0.5f, 0.2f }, { 0.5f, 0.8f } });
    madeUpDrag({ 100, 50 }, { 120, 30 });
    EXPECT_TRUE(everyFieldFinite(curve()));
    EXPECT_FLOAT_EQ(node(0).curve_x, 0.5f);
    EXPECT_FLOAT_EQ(node(1).curve_x, 0.5f);
    EXPECT_TRUE(std::isfinite(curve().getValueAt(0.5f, false)));
}

using CurveEditorPaint = CurveEditorFixture;

TEST_F(CurveEditorPaint, TheLinePassesThroughTheNodesWhateverSpanTheCurveCovers)
{
    setNodes({});
    const auto empty = paintOf(editor);
    setNodes({ { 0.0f, 0.2f }, { 1.0f, 0.6f } });
    const auto drawn = paintOf(editor);

    // Half-way between (0, 80) and (200, 40) lies y 60, which the 4 px margin moves to 59.2.
    int closest = 255;
    const auto line = editor.findColour(StyleSheet::raisedColorId).withMultipliedLightness(1.5f).withAlpha(0.75f);
    for (int y = 58; y <= 60; ++y)
        closest = juce::jmin(closest, distance(drawn.getPixelAt(100, y), empty.getPixelAt(100, y).overlaidWith(line)));
    EXPECT_LT(closest, 40);
    EXPECT_LT(distance(drawn.getPixelAt(100, 50), empty.getPixelAt(100, 50)), 3) << "not stretched onto the editor";

    // A flat curve still has its line.
    setNodes({ { 0.2f, 0.5f }, { 0.8f, 0.5f } });
    const auto flat = paintOf(editor);
    EXPECT_GT(distance(flat.getPixelAt(100, 50), empty.getPixelAt(100, 50)), 20);
}

TEST_F(CurveEditorPaint, SelectedNodesAndThePlayheadDrawInTheAccentColour)
{
    setNodes({ { 0.0f, 0.2f }, { 1.0f, 0.6f } });
    const auto plain = paintOf(editor);
    madeUpPress({ 0, 80 });
    ASSERT_EQ(selected(), indexes({ 0 }));
    const auto selected = paintOf(editor);

    // The node's ring, below its centre (4, 77.6) once the margin is applied.
    const auto accent = editor.findColour(StyleSheet::accentColorId);
    EXPECT_LT(distance(selected.getPixelAt(4, 80), accent), 40);
    EXPECT_GT(distance(plain.getPixelAt(4, 80), accent), distance(selected.getPixelAt(4, 80), accent));

    curve().setPlayhead(0.5f);
    const auto playing = paintOf(editor);
    curve().setPlayhead(0.0f);
    const auto stopped = paintOf(editor);
    EXPECT_GT(distance(playing.getPixelAt(100, 20), stopped.getPixelAt(100, 20)), 20);
    EXPECT_LT(distance(playing.getPixelAt(110, 20), stopped.getPixelAt(110, 20)), 3);
    EXPECT_LT(distance(stopped.getPixelAt(100, 20), stopped.getPixelAt(101, 20)), 3) << "playhead 0 draws no line";
}
