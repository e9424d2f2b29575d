/*
 * Draws the sheet's icons as vector paths and gives them their colours. buildIcons() builds a
 * shape in a local path, several of them through the small helpers at the top, and hands it to
 * apply(), which styles the icon member and replaces its path only when the shape differs. One
 * shape often serves several icons that differ only in style, such as an off and an on state. The
 * text and background colours come from the stored palette and one colour comes from the published
 * ids, so both must be in place before the icons are built. buildFilterIcons() finishes the set
 * with curves derived from one another by flips and turns. getIconTable() is independent of all
 * this: it pairs names with member pointers and holds no sheet.
 */
#include "ui/toolkit/StyleSheet.h"

#include <optional>

// The icons are drawn in code, in their own units (mostly 0 to 20); users scale them to their bounds, so only
// proportions matter. Angles are JUCE's: radians from twelve o'clock, clockwise.
namespace
{
namespace Colours = juce::Colours;
using juce::Path;
using juce::Point;
constexpr float pi = juce::MathConstants<float>::pi;

// What an icon sets; what it leaves unset keeps the drawable's default (a black fill, no stroke width).
struct IconStyle
{
    // The callers fill the three fields by position: stroke, fill, width. An empty brace leaves a
    // field unset, which is not the same as passing the transparent colour: an unset fill stays
    // black, a transparent one shows nothing.
    std::optional<juce::FillType> stroke;
    std::optional<juce::FillType> fill;
    std::optional<float> width;
};

// Because unset fields are skipped, nothing resets them: an icon must be given the same set of
// fields on every rebuild, or a value from an earlier build would stay.
void apply(juce::DrawablePath& icon, const Path& path, const IconStyle& style)
{
    if (style.stroke)
        icon.setStrokeFill(*style.stroke);
    if (style.fill)
        icon.setFill(*style.fill);
    // Setting the thickness keeps the joint and end style the icon already has; linkIcon relies on
    // this.
    if (style.width)
        icon.setStrokeThickness(*style.width);
    // Most shapes never change; setting one again would only stroke it again. Palette rebuilds follow a
    // slider, so they should stay cheap.
    if (icon.getPath() != path)
        icon.setPath(path);
}

// Adds the line as a closed thin rectangle, not as an open stroke. The icon's own stroke then runs
// round that rectangle, so a line of thickness 1 with a stroke of 4 appears 5 units wide: 1 plus 2
// on either side.
void line(Path& p, float x1, float y1, float x2, float y2, float thickness)
{
    p.addLineSegment({ x1, y1, x2, y2 }, thickness);
}

// Joins the points with straight segments in a new sub-path. The first point is read without a
// check, so the list must not be empty. An open sub-path ends in two line ends, a closed one is
// joined at the start as well.
void poly(Path& p, std::initializer_list<Point<float>> points, bool closed = false)
{
    auto it = points.begin();
    p.startNewSubPath(*it);
    for (++it; it != points.end(); ++it)
        p.lineTo(*it);
    if (closed)
        p.closeSubPath();
}

// The arrow points at the second point. The head width is its full width at the base, and the
// outline is closed, so it can be filled as well as stroked.
void arrow(Path& p, float x1, float y1, float x2, float y2, float thickness, float headWidth, float headLength)
{
    p.addArrow({ x1, y1, x2, y2 }, thickness, headWidth, headLength);
}

// An empty sub-path that only widens the bounds, so the icon keeps its margins when scaled.
void mark(Path& p, float x, float y) { p.startNewSubPath(x, y); }

Path playTriangle()
{
    Path p;
    p.addTriangle(0.0f, 0.0f, 0.0f, 40.0f, 35.0f, 20.0f);
    return p;
}

// The tray is an open bracket along the bottom, from y = 7 down to 10. The arrow either leaves it
// or enters it, with its inner end at y = 7, so it stays clear of the tray's floor.
Path trayWithArrow(bool arrowUp)
{
    Path p;
    poly(p, { { 0, 7 }, { 0, 10 }, { 10, 10 }, { 10, 7 } });
    if (arrowUp)
        arrow(p, 5, 7, 5, 0, 1, 2, 1.5f);
    else
        arrow(p, 5, 0, 5, 7, 1, 2, 1.5f);
    return p;
}

Path folderOutline()
{
    Path p;
    poly(p, { { 0, 3 }, { 3, 0 }, { 8, 0 }, { 11, 3 }, { 20, 3 }, { 20, 20 }, { 0, 20 }, { 0, 3 } }, true);
    return p;
}

// The right-hand triangle has its tip at y = 14, below its base, and the left-hand one at y = 6,
// above its base, so together they read as clockwise motion. They reach 3 units past the circle on
// both sides, which makes the shape 26 wide and 20 high.
Path loopShape()
{
    Path p;
    p.addEllipse(0, 0, 20, 20);
    p.addTriangle(17, 10, 23, 10, 20, 14);
    p.addTriangle(-3, 10, 3, 10, 0, 6);
    return p;
}

Path targetShape()
{
    Path p;
    p.addEllipse(8.5f, 8.5f, 2, 2);
    p.addEllipse(7.5f, 7.5f, 3, 3);
    p.addEllipse(6, 6, 6, 6);
    p.addEllipse(3, 3, 12, 12);
    return p;
}

Path searchShape()
{
    Path p;
    p.addEllipse(0, 0, 10, 10);
    // The lens has its centre at (5, 5) and a radius of 5, so its edge on the diagonal is near
    // (8.54, 8.54). Starting the handle at (8, 8) lets it overlap the edge instead of leaving a
    // gap.
    poly(p, { { 8, 8 }, { 15, 15 } });
    return p;
}

// A knob line on each of the four faders, at a whole-unit height drawn anew each time.
Path fadersShape()
{
    auto& random = juce::Random::getSystemRandom();
    Path p;
    // The steps 5, 10, 15 and 20 are exact in float, so the comparison with 20 reliably includes
    // the fourth fader.
    for (float x = 5.0f; x <= 20.0f; x += 5.0f)
    {
        line(p, x, 0, x, 20, 1);
        // The random value is below 1, so the result is a whole number from 2 to 17 and the knob
        // stays clear of both ends of the 20-unit fader; 0.5 gives 10. As the heights vary,
        // apply() will nearly always find a new path here.
        const auto knob = std::floor(random.nextFloat() * 16.0f + 2.0f);
        line(p, x - 1.5f, knob, x + 1.5f, knob, 1);
    }
    return p;
}

// A random zig-zag squeezed into a fixed frame, whatever its values.
Path noiseShape()
{
    auto& random = juce::Random::getSystemRandom();
    Path p;
    p.startNewSubPath(0, 0);
    for (int i = 0; i < 40; ++i)
        p.lineTo(static_cast<float>(i), random.nextFloat() * 200.0f - 100.0f);
    p.lineTo(41, 0);
    // The aspect ratio is not preserved, so the axes are scaled separately: x runs from 0 to 41
    // and is stretched by about 4.9 to 200, while whatever height the random values reached
    // becomes exactly 100.
    p.scaleToFit(0, 0, 200, 100, false);
    return p;
}

Path sineShape()
{
    Path p;
    p.startNewSubPath(0, 0);
    // Twenty-one points cover one full cycle, as i = 20 gives an angle of 2 pi. At i = 5 the sine
    // is 1 and y is 10; y grows downwards, so the wave dips first and rises in its second half.
    for (int i = 0; i <= 20; ++i)
        p.lineTo(static_cast<float>(i), 10.0f * std::sin(static_cast<float>(i) * pi / 10.0f));
    mark(p, 0, 12);
    mark(p, 0, -12);
    return p;
}

// A cog: arcs of alternating radius around the centre.
Path settingsShape()
{
    Path p;
    p.startNewSubPath(10, 0);
    for (int i = 0; i < 10; ++i)
    {
        // Even steps are teeth and odd steps are gaps, which gives five of each, 36 degrees wide.
        // Step 1, for example, runs from 36 to 72 degrees at radius 7.
        const auto radius = i % 2 == 0 ? 10.0f : 7.0f;
        // The arc continues the current sub-path, so a straight line joins it to the end of the
        // one before. These joins, between radius 10 and radius 7, are the sides of the teeth.
        p.addCentredArc(10, 10, radius, radius, 0, static_cast<float>(i) * pi / 5.0f,
                        static_cast<float>(i + 1) * pi / 5.0f, false);
    }
    // The last arc ends at (10, 3), on the inner radius; closing the path draws the remaining side
    // up to the start at (10, 0).
    p.closeSubPath();
    // The hub runs clockwise like the cog, so under JUCE's default non-zero winding it is filled
    // too and not cut out. Its stroke is what makes it visible.
    p.addEllipse(7.5f, 7.5f, 5, 5);
    return p;
}

// Turns the glyph into an outline, so that it scales like the other icons. The baseline lies at y
// = 0, which puts the sign mostly at negative y. If the embedded typeface did not load, JUCE's
// default font supplies the glyph.
Path priceShape(const juce::Typeface::Ptr& face)
{
    const auto font = face != nullptr ? juce::Font(face).withHeight(25.0f) : juce::Font(25.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, "$", 0, 0);
    Path p;
    glyphs.createPath(p);
    return p;
}

// The two arrows above a filter shape that mark its width.
void addWidthArrows(Path& p)
{
    arrow(p, 13, -5, 0, -5, 1, 6, 6);
    arrow(p, 17, -5, 30, -5, 1, 6, 6);
}

// A horizontal gradient in the shape's own units, from x = 1 to x = 29. It is transparent at both
// ends and reaches the given alpha 5 % of the way in, at x = 2.4, holding it until x = 27.6.
juce::FillType filterGradient(juce::Colour text, float stopAlpha)
{
    juce::ColourGradient g(text.withAlpha(0.0f), 1, 0, text.withAlpha(0.0f), 29, 0, false);
    g.addColour(0.05, text.withAlpha(stopAlpha));
    g.addColour(0.95, text.withAlpha(stopAlpha));
    return g;
}

// Works on its own copy, so the caller's path can be used again for other icons.
Path transformed(Path p, const juce::AffineTransform& t)
{
    p.applyTransform(t);
    return p;
}
} // namespace

// The palette and the colour ids must be set before this runs, as it reads both. It can be called
// repeatedly: the icon members stay the same objects and are restyled in place.
void StyleSheet::buildIcons()
{
    const auto text = palette.text;
    const auto background = palette.background;
    const juce::Colour clear; // transparent black

    {
        Path p;
        line(p, 5, -0.5f, 5, 4, 1);
        // This is the point at -45 degrees on the circle of radius 5 around (5, 5): 5 - 5 * sin(45
        // degrees) = 1.46447. Starting exactly there keeps the arc from being joined to the path
        // by an extra line. The arc then runs anticlockwise through 270 degrees, leaving the top
        // quarter free for the bar.
        p.startNewSubPath(1.46447f, 1.46447f);
        p.addArc(0, 0, 10, 10, -pi / 4.0f, -7.0f * pi / 4.0f); // a ring open at the top
        apply(onOffIcon, p, { Colours::grey, clear, 1.0f });
        apply(onOffActiveIcon, p, { Colours::gold, clear, 1.0f });
    }
    {
        Path p;
        poly(p, { { 5, 0 }, { 0, 8 }, { 6, 8 }, { 0, 16 } }, true);
        apply(lightningIcon, p, { Colours::lightblue, Colours::lightblue.withAlpha(0.3f), 2.0f });
    }
    {
        Path p;
        p.addEllipse(0, 0, 20, 20);
        apply(recordIcon, p, { Colours::darkred, Colours::darkred.withAlpha(0.5f), 4.0f });
        apply(recordOnIcon, p, { Colours::darkred, Colours::red, 4.0f });
    }
    {
        Path p;
        p.addEllipse(0, 0, 45, 45);
        apply(bigDotIcon, p, { Colours::lightblue.withAlpha(0.75f), Colours::blue.withAlpha(0.5f), 8.0f });
        apply(bigDotOnIcon, p, { Colours::lightblue, Colours::blue, 8.0f });
    }
    {
        Path p;
        poly(p, { { 10, 0 }, { 0, 5 }, { 10, 10 }, { 20, 5 } }, true);
        // The two lower layers stay open, so that the stroke follows their lower edges and draws
        // no line across their tops.
        poly(p, { { 0, 10 }, { 10, 15 }, { 20, 10 } });
        poly(p, { { 0, 15 }, { 10, 20 }, { 20, 15 } });
        apply(layersIcon, p, { Colours::darkred, Colours::red.withAlpha(0.5f), 2.0f });
    }

    const auto play = playTriangle();
    apply(playIcon, play, { Colours::green, Colours::darkgreen, 3.0f });
    {
        Path p;
        line(p, 5, 0, 5, 20, 2);
        line(p, 15, 0, 15, 20, 2);
        // The bars are 2 thick and the stroke adds 2.5 on either side, so they appear 7 wide with
        // a gap of 3 between them.
        apply(pauseIcon, p, { text, clear, 5.0f });
    }
    apply(playOnIcon, play, { Colours::green, Colours::lightgreen, 3.0f });
    apply(playOutlineIcon, play, { Colours::lightgrey, clear, 3.0f });
    {
        Path p;
        p.addEllipse(4, 4, 8, 8);
        p.addEllipse(0, 0, 16, 16);
        apply(dotRingIcon, p, { Colours::darkgoldenrod, Colours::goldenrod, 1.0f });
    }

    Path stop;
    stop.addRectangle(0, 0, 16, 16);
    apply(stopIcon, stop, { Colours::blue, Colours::darkblue, 3.0f });
    {
        Path p;
        line(p, 0, 0, 20, 20, 1);
        line(p, 0, 20, 20, 0, 1);
        apply(closeIcon, p, { Colours::red, clear, 3.0f });
    }
    {
        // Takes a fresh triangle because the bar is added to it; the shared one above has to stay
        // plain for the other play icons.
        auto p = playTriangle();
        line(p, 35, 0, 35, 40, 2);
        apply(skipForwardIcon, p, { Colours::green, clear, 5.0f });
    }
    {
        Path p;
        p.addTriangle(40, 0, 40, 40, 5, 20);
        line(p, 0, 0, 0, 40, 2);
        apply(skipBackIcon, p, { Colours::green, clear, 5.0f });
    }
    apply(stopOnIcon, stop, { Colours::skyblue, Colours::blue, 3.0f });

    apply(uploadIcon, trayWithArrow(true), { Colours::white, clear, 1.0f });
    const auto download = trayWithArrow(false);
    apply(downloadIcon, download, { Colours::white, clear, 1.0f });
    {
        auto p = folderOutline();
        line(p, 5, 12, 15, 12, 1.5f);
        line(p, 10, 7, 10, 17, 1.5f);
        apply(folderPlusIcon, p, { Colours::white, clear, 1.5f });
    }
    {
        Path p;
        p.addEllipse(0, 10, 5, 5);
        p.addEllipse(20, 0, 5, 5);
        p.addEllipse(20, 20, 5, 5);
        poly(p, { { 20, 2.5f }, { 2.5f, 10 }, { 20, 22.5f } });
        apply(shareIcon, p, { text, background, 1.0f });
    }
    {
        // Turns the download shape a quarter anticlockwise about its centre: the arrow tip at (5,
        // 7) moves to (7, 5) and points right. The half turn below takes it to (3, 5), pointing
        // left.
        const auto right = transformed(download, juce::AffineTransform::rotation(-pi / 2.0f, 5, 5));
        apply(trayRightIcon, right, { Colours::green, clear, {} });
        apply(trayLeftIcon, transformed(right, juce::AffineTransform::rotation(pi, 5, 5)),
              { Colours::yellowgreen, clear, {} });
    }
    {
        Path p;
        // Two-point closed shapes have no area, so the fill, which is left at its default black,
        // covers nothing here.
        poly(p, { { 0, 0 }, { 25, 25 } }, true);
        poly(p, { { 0, 25 }, { 25, 0 } }, true);
        apply(removeIcon, p, { text, {}, 6.0f });
    }

    const auto loop = loopShape();
    apply(loopIcon, loop, { Colours::darkgreen, clear, 3.0f });
    apply(loopPlainIcon, loop, { text, clear, 3.0f });
    apply(loopActiveIcon, loop, { Colours::yellowgreen, clear, 3.0f });

    const auto target = targetShape();
    apply(targetIcon, target, { Colours::white, clear, 2.0f });
    apply(targetPlainIcon, target, { text, clear, 2.0f });
    apply(targetActiveIcon, target, { Colours::yellowgreen, clear, 2.0f });
    {
        Path p;
        p.addEllipse(0, 0, 20, 20);
        line(p, 5, 15, 15, 5, 1);
        apply(blockedIcon, p, { text, clear, 4.0f });
        apply(blockedRedIcon, p, { Colours::red, clear, 3.0f });
    }
    {
        // Three separate bars and not one closed triangle: the default black fill then stays
        // inside the thin bars, where the stroke covers it, and the middle of the triangle stays
        // empty.
        Path p;
        line(p, 0, 0, 0, 20, 1);
        line(p, 0, 20, 20, 20, 1);
        line(p, 0, 0, 20, 20, 1);
        // This colour is looked up by id and not taken from the palette, so an override of the id
        // on this sheet shows in the icon. The id must already be set; JUCE falls back to black
        // otherwise.
        apply(rampIcon, p, { findColour(raisedColorId), {}, 4.0f });
        apply(rampOnIcon, p, { Colours::goldenrod, {}, 4.0f });
    }
    {
        Path p;
        line(p, 0, 5, 20, 5, 1);
        line(p, 20, 0, 0, 0, 1);
        line(p, 0, 0, 5, -3, 1);
        line(p, 20, 5, 15, 8, 1);
        // The gradient runs down from y = 0 to 20, while the arrows end near y = 8, so they show
        // roughly its lighter 40 %.
        const juce::ColourGradient shade(Colours::grey.withBrightness(0.8f), 0, 0, Colours::grey.withBrightness(0.2f),
                                         0, 20, false);
        apply(swapIcon, p, { shade, {}, 1.0f });
    }
    {
        Path p;
        line(p, 10, 0, 20, 10, 1);
        line(p, 20, 10, 10, 20, 1);
        line(p, 2, 0, 12, 10, 1);
        line(p, 12, 10, 2, 20, 1);
        apply(forwardIcon, p, { text, {}, 3.0f });
        apply(forwardOnIcon, p, { Colours::lightblue, {}, 3.0f });
    }
    {
        Path p;
        line(p, 10, 0, 0, 10, 1);
        line(p, 0, 10, 10, 20, 1);
        line(p, 17, 0, 7, 10, 1);
        line(p, 7, 10, 17, 20, 1);
        apply(backIcon, p, { text, {}, 3.0f });
        apply(backOnIcon, p, { Colours::lightblue, {}, 3.0f });
    }
    {
        Path p;
        p.addRectangle(0, 0, 20, 20);
        p.addRectangle(5, 5, 10, 10);
        apply(popOutIcon, p, { text, clear, 1.0f });
    }
    {
        Path p;
        for (float y : { 0.0f, 8.0f, 16.0f })
        {
            line(p, 0, y, 1, y, 2);
            line(p, 5, y, 20, y, 2);
        }
        apply(listIcon, p, { Colours::grey, clear, 4.0f });
        apply(listOnIcon, p, { Colours::gold, clear, 4.0f });
    }
    {
        Path p;
        p.addRectangle(2, 2, 8, 4);
        p.addRectangle(2, 8, 8, 4);
        p.addRectangle(12, 2, 8, 10);
        // With nothing set, the icon is a plain black silhouette without a stroke, and it does not
        // follow the palette. The piano and noise icons do the same.
        apply(layoutIcon, p, {});
    }
    {
        Path p;
        // The long keys are 4 wide at a spacing of 5, leaving gaps at 9 to 10 and 14 to 15. The
        // short rectangles below bridge those gaps in the upper 7 units. All run the same way
        // round, so their overlaps merge into one silhouette.
        p.addRectangle(5, 0, 4, 12);
        p.addRectangle(10, 0, 4, 12);
        p.addRectangle(15, 0, 4, 12);
        p.addRectangle(8, 0, 3, 7);
        p.addRectangle(13, 0, 3, 7);
        apply(pianoIcon, p, {});
    }
    {
        Path p;
        for (float y : { 0.0f, 10.0f, 20.0f })
            line(p, 0, y, 25, y, 4);
        // The bars are hollow: they are 4 thick and the stroke takes 0.75 from either edge,
        // leaving 2.5 units of transparent fill between the lines.
        apply(menuIcon, p, { Colours::lightblue, clear, 1.5f });
    }
    {
        Path p;
        p.addRectangle(0, 10, 20, 20);
        // The pages behind are shifted by 5 to the right and 5 up, then by 10 and 10. Only their
        // top and right edges are drawn, as the rest would be hidden by the page in front.
        line(p, 5, 5, 25, 5, 1);
        line(p, 25, 5, 25, 25, 1);
        line(p, 10, 0, 30, 0, 1);
        line(p, 30, 0, 30, 20, 1);
        apply(pagesIcon, p, { Colours::grey, Colours::grey.withAlpha(0.33f), 2.0f });
        apply(pagesOnIcon, p, { Colours::lemonchiffon, Colours::lemonchiffon.withAlpha(0.5f), 2.0f });
    }
    {
        Path up;
        line(up, 10, 20, 10, 5, 1);
        up.addTriangle(10, 0, 13.5f, 6, 6.5f, 6);
        apply(arrowUpIcon, up, { Colours::white, clear, 5.0f });

        Path right;
        line(right, 0, 10, 10, 10, 1);
        right.addTriangle(10, 5, 15, 10, 10, 15);
        apply(arrowRightIcon, right, { Colours::white, clear, 5.0f });
        apply(arrowUpOnIcon, up, { Colours::goldenrod, clear, 5.0f });

        Path down;
        line(down, 10, 0, 10, 15, 1);
        down.addTriangle(10, 20, 13.5f, 15, 6.5f, 15);
        apply(arrowDownIcon, down, { Colours::white, clear, 5.0f });
        apply(arrowDownOnIcon, down, { Colours::goldenrod, clear, 5.0f });
    }
    {
        Path p;
        // One outline goes round the doorway as well, from x = 7 to 13 and up to y = 12, so the
        // door needs no shape of its own.
        poly(p, { { 3, 8 }, { 10, 2 }, { 17, 8 }, { 17, 17 }, { 13, 17 }, { 13, 12 }, { 7, 12 }, { 7, 17 }, { 3, 17 } },
             true);
        apply(homeIcon, p, { Colours::grey.withAlpha(0.6f), clear, 2.0f });
        apply(homeOnIcon, p, { Colours::lightblue, clear, 2.0f });
    }
    {
        Path p;
        p.addEllipse(2, 2, 16, 16);
        poly(p, { { 2, 10 }, { 18, 10 } });
        poly(p, { { 10, 2 }, { 10, 18 } });
        p.addEllipse(6, 2, 8, 16);
        apply(globeIcon, p, { Colours::grey.withAlpha(0.6f), clear, 2.0f });
        apply(globeOnIcon, p, { Colours::lightblue, clear, 2.0f });
    }
    {
        Path p;
        p.addStar({ 10, 10 }, 7, 5, 10, 0);
        apply(starIcon, p, { Colours::lightblue, Colours::lightblue.withAlpha(0.5f), 2.0f });
    }
    {
        Path p;
        mark(p, 0, 0);
        p.addRectangle(0, 0, 8, 15);
        p.addRectangle(8, 0, 8, 15);
        p.addRectangle(16, 0, 8, 15);
        // Thickness 4 around x = 8 covers 6 to 10, so the short key straddles the border between
        // its two neighbours.
        line(p, 8, 0, 8, 6, 4);
        line(p, 16, 0, 16, 6, 4);
        apply(keyboardIcon, p, { Colours::lightgreen, clear, 1.0f });
    }
    {
        Path p;
        poly(p, { { 2.5f, 3 }, { 0, 3 }, { 0, 7 }, { 2.5f, 7 }, { 6, 10 }, { 6, 0 } }, true);
        apply(soundIcon, p, { Colours::salmon, Colours::salmon.withBrightness(0.5f), 1.5f });
    }
    {
        Path p;
        p.addRoundedRectangle(0, 0, 15, 15, 2);
        line(p, 5, 2, 5, 13, 0.5f);
        line(p, 10, 2, 10, 13, 0.5f);
        line(p, 2, 5, 13, 5, 0.5f);
        line(p, 2, 10, 13, 10, 0.5f);
        apply(gridIcon, p, { Colours::lightgrey, clear, 1.0f });
    }
    {
        Path p;
        mark(p, 0, 0);
        line(p, 10, 5, 10, 15, 1);
        line(p, 5, 10, 15, 10, 1);
        mark(p, 20, 20);
        // A width of 0 means no stroke is drawn, so the 1-unit bars show through their fill alone.
        // The bounds are then those of the path, which the marks widen to 0 to 20, leaving the
        // cross in the middle half.
        apply(addIcon, p, { text, text, 0.0f });
    }
    {
        Path p;
        line(p, 0, 0, 10, 10, 2);
        line(p, 0, 10, 10, 0, 2);
        apply(smallCrossIcon, p, { Colours::lightblue, clear, 2.0f });
    }
    {
        Path p;
        mark(p, 0, 0);
        // The head is no wider than the shaft, so the thick bar simply tapers to a point at the
        // lower left.
        arrow(p, 20, 0, 0, 20, 6, 6, 6);
        line(p, 15, 3, 17, 6, 2);
        apply(diagonalArrowIcon, p, { Colours::yellow, clear, 2.0f });
    }
    apply(folderShapeIcon, folderOutline(), { Colours::white, clear, 1.5f });
    {
        Path p;
        poly(p, { { 0, 0 }, { 6, 0 }, { 6, 4 }, { 10, 4 }, { 10, 12 }, { 0, 12 }, { 0, 0 } });
        // The fold line has next to no thickness of its own, so the 1-unit stroke alone gives it
        // its width and it matches the outline. With thickness 1 it would appear twice as wide.
        line(p, 6, 0, 10, 4, 0.0005f);
        p.closeSubPath();
        apply(fileIcon, p, { Colours::white, clear, 1.0f });
    }
    {
        Path p;
        poly(p, { { 10, 0 }, { 13, 2 }, { 16, 20 }, { 13, 22 }, { 7, 22 }, { 4, 20 }, { 7, 2 } }, true);
        poly(p, { { 10, 16 }, { 2, 2 } }, true);
        apply(paramIcon, p, { Colours::gold, Colours::gold.withAlpha(0.5f), 1.33f });
    }
    apply(fadersIcon, fadersShape(), { Colours::silver, clear, 1.2f });
    {
        Path p;
        p.addRectangle(0, 12, 20, 20);
        // Starting a new sub-path keeps a line from being drawn between the body and the left end
        // of the shackle at (2, 8).
        p.addArc(2, 0, 16, 16, -pi / 2.0f, pi / 2.0f, true);
        apply(lockIcon, p, { Colours::gold, Colours::gold.withAlpha(0.5f), 2.0f });
    }
    {
        Path p;
        poly(p, { { 8, 2 }, { 6, 0 }, { 14, 0 }, { 12, 2 }, { 14, 7 }, { 16, 14 }, { 4, 14 }, { 4, 12 } }, true);
        line(p, 10, 14, 10, 20, 2);
        // The pin is drawn upright and tilted last, so that head and needle turn together, by 30
        // degrees clockwise. The needle's end moves from (10, 20) to about (5, 18.7).
        p.applyTransform(juce::AffineTransform::rotation(pi / 6.0f, 10, 10));
        apply(pinIcon, p, { Colours::white, clear, 1.5f });
    }
    {
        Path p;
        p.addEllipse(0, 0, 15, 15);
        // With the width unset no stroke is drawn, so the fill alone makes the shape; the arrow,
        // note, price and tick icons below work the same way.
        apply(dotIcon, p, { Colours::white, Colours::white, {} });
    }
    {
        Path p;
        line(p, 0, 0, 15, 0, 2);
        arrow(p, 7.5f, 2, 7.5f, 12, 1, 5, 5);
        apply(triggerArrowIcon, p, { Colours::white, Colours::white, {} });
    }
    {
        Path p;
        arrow(p, 7.5f, 7.5f, 15, 7.5f, 1, 4, 4);
        arrow(p, 7.5f, 7.5f, 0, 7.5f, 1, 4, 4);
        apply(leftRightIcon, p, { Colours::white, Colours::white, {} });
    }
    {
        Path p;
        arrow(p, 7.5f, 7.5f, 7.5f, 0, 1, 4, 4);
        arrow(p, 7.5f, 7.5f, 7.5f, 15, 1, 4, 4);
        apply(upDownIcon, p, { Colours::white, Colours::white, {} });
    }
    {
        Path p;
        p.addEllipse(0, 10, 6, 4);
        line(p, 6, 12, 6, 0, 1);
        line(p, 6, 0, 12, 2, 2);
        apply(noteIcon, p, { Colours::white, Colours::white, {} });
    }
    {
        Path p;
        p.addEllipse(0, 0, 15, 15);
        apply(ringIcon, p, { Colours::white, clear, 2.0f });
    }
    apply(priceIcon, priceShape(typefaces->regular), { Colours::green, Colours::green, {} });
    {
        Path p;
        line(p, 0, 5, 5, 10, 2);
        line(p, 5, 10, 10, 0, 2);
        apply(tickIcon, p, { Colours::green, Colours::green, {} });
    }
    apply(searchIcon, searchShape(), { Colours::white, clear, 1.0f });
    {
        auto p = searchShape();
        poly(p, { { 5, 2 }, { 5, 8 } });
        poly(p, { { 2, 5 }, { 8, 5 } });
        apply(zoomInIcon, p, { Colours::white, clear, 1.0f });
    }
    {
        Path p;
        poly(p,
             { { 0, 0 }, { 0, 30 }, { 50, 30 }, { 50, 0 }, { 40, 0 }, { 35, -10 }, { 15, -10 }, { 10, 0 }, { 0, 0 } });
        // The body is listed anticlockwise while addEllipse runs clockwise, so under non-zero
        // winding the two cancel and the lens stays open as a hole. Reversing the order of the
        // body's points would fill it in.
        p.addEllipse(15, 5, 20, 20);
        apply(cameraIcon, p, { {}, Colours::lightgrey.withAlpha(0.8f), {} });
    }
    {
        Path p;
        p.startNewSubPath(5, 20);
        // The three arcs continue one sub-path, joined by short lines: the left lobe from its
        // bottom round to its top, the middle one over to its right side, and the right one down
        // to its bottom. Its angles are one full turn above 0.06 pi and pi. The first and last
        // arcs end at y = 20, so closing the path draws a flat base.
        p.addArc(0, 11, 7, 9, -pi, 0);
        p.addArc(7, 5, 10, 9, -0.6f * pi, pi / 2.0f);
        p.addArc(17, 10, 7, 10, 2.06f * pi, 3.0f * pi);
        p.closeSubPath();
        apply(cloudIcon, p, { Colours::beige, Colours::beige.withAlpha(0.6f), 2.0f });
    }
    {
        Path p;
        poly(p, { { 0, 0 }, { 0, 17 }, { 14, 20 }, { 14, 3 }, { 0, 0 } }, true);
        line(p, 3, 0, 18, 3, 1);
        line(p, 18, 3, 18, 17, 1);
        apply(packIcon, p, { Colours::white, clear, 1.0f });
    }
    {
        Path p;
        p.addEllipse(3, 1, 6, 7);
        p.addArc(0, 10, 10, 12, -pi / 2.0f, pi / 2.0f, true);
        apply(personIcon, p, { Colours::lightgrey, Colours::grey.withAlpha(0.5f), 1.0f });
    }
    {
        Path p;
        poly(p, { { 0, 10 }, { 2.5f, 0 }, { 6, 5 }, { 10, 5 }, { 15, 10 } });
        apply(envelopeIcon, p, { Colours::orange, clear, 1.0f });
    }
    {
        Path p;
        for (float x : { 5.0f, 12.0f, 19.0f, 26.0f })
            line(p, x, 0, x, 15, 1);
        // The knobs are 4 by 4 and centred on their lines, for example 3 to 7 around x = 5. Their
        // heights are fixed, unlike those of the faders icon, so a rebuild leaves this path alone.
        line(p, 3, 5, 7, 5, 4);
        line(p, 10, 13, 14, 13, 4);
        line(p, 17, 8, 21, 8, 4);
        line(p, 24, 10, 28, 10, 4);
        apply(slidersIcon, p, { Colours::lightgrey, clear, 2.0f });
    }
    apply(noiseIcon, noiseShape(), {});
    apply(sineIcon, sineShape(), { Colours::white, clear, 1.5f });
    {
        Path p;
        p.addRectangle(0, 0, 10, 10);
        const juce::ColourGradient redToBlue(Colours::red, 0, 0, Colours::blue, 10, 10, false);
        apply(colorsIcon, p, { redToBlue, redToBlue, 2.0f });
    }
    apply(settingsIcon, settingsShape(), { Colours::grey, Colours::grey.withAlpha(0.6f), 1.2f });
    {
        Path p;
        // Both starting points lie exactly on their circles, at 135 degrees around (5, 10) and at
        // -45 degrees around (10, 5), so no stray line leads into the arcs. Each arc is a half
        // ring, and the two open towards one another with the bar between them.
        p.startNewSubPath(8.53553f, 13.5355f);
        p.addArc(0, 5, 10, 10, 3.0f * pi / 4.0f, 7.0f * pi / 4.0f);
        p.startNewSubPath(6.46447f, 1.46447f);
        p.addArc(5, 0, 10, 10, -pi / 4.0f, 3.0f * pi / 4.0f);
        line(p, 5, 10, 10, 5, 2);
        // The curved joints and rounded ends have to be set here, because apply() changes nothing
        // but the thickness.
        linkIcon.setStrokeType({ 1.75f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
        apply(linkIcon, p, { Colours::grey.withAlpha(0.6f), clear, 1.75f });
    }
    {
        Path p;
        // The arc sweeps 306 degrees clockwise and ends at 2.5 pi, the three o'clock point (20,
        // 10). The triangle sits there with its tip downwards, in the direction of travel.
        p.addArc(0, 0, 20, 20, 0.8f * pi, 2.5f * pi, true);
        p.addTriangle(17, 10, 20, 16, 23, 10);
        apply(refreshIcon, p, { Colours::lightgreen, clear, 4.0f });
    }
    {
        Path p;
        // The top and height of each column add up to 10, so all four stand on the same base line.
        p.addRectangle(0, 5, 2, 5);
        p.addRectangle(2, 2, 2, 8);
        p.addRectangle(4, 3, 2, 7);
        p.addRectangle(6, 6, 2, 4);
        apply(stepsIcon, p, { Colours::lightgreen, Colours::green, 1.0f });
    }
    {
        Path p;
        poly(p, { { 0, 10 }, { 2, 6 }, { 4, 8 }, { 6, 4 }, { 8, 2 }, { 10, 5 }, { 12, 3 }, { 14, 8 }, { 16, 10 } });
        apply(envFollowIcon, p, { Colours::lightgrey.withAlpha(0.8f), clear, 1.0f });
    }
    {
        Path p;
        poly(p, { { 0, 12 }, { 4, 6 }, { 8, 8 }, { 12, 2 } });
        // The dots have a radius of 1 and are centred on the two inner corners of the line, (4, 6)
        // and (8, 8). If a corner moves, its dot must move with it.
        p.addEllipse(3, 5, 2, 2);
        p.addEllipse(7, 7, 2, 2);
        apply(automationIcon, p, { Colours::lightblue, clear, 1.0f });
    }

    buildFilterIcons(text);
}

// The shapes span x = 0 to 30, which the gradient's fade at 1 and 29 depends on; a shape of
// another width would fade in the wrong places. High pass, peak and high shelf are drawn by hand,
// and the others are made from them.
void StyleSheet::buildFilterIcons(juce::Colour text)
{
    const IconStyle filter { filterGradient(text, text.getFloatAlpha()) /* the text's own alpha */,
                             filterGradient(text, 0.33f), 1.0f };

    Path highPass;
    highPass.startNewSubPath(0, 20);
    highPass.lineTo(7.5f, 20);
    highPass.cubicTo(11.25f, 20, 15, 0, 18.75f, 0);
    highPass.lineTo(30, 0);
    // Going down to the base line gives the fill a straight right-hand side below the pass band.
    highPass.lineTo(30, 20);

    Path peak;
    peak.startNewSubPath(0, 20);
    peak.lineTo(3.75f, 20);
    peak.cubicTo(7.5f, 20, 11.25f, 0, 15, 0);
    peak.cubicTo(18.75f, 0, 22.5f, 20, 26.25f, 20);
    peak.lineTo(30, 20);

    // The flip maps y to 20 - y, so the flat ends move from 20 to 0 and the tip from 0 to 20,
    // within the same frame.
    const auto notch = transformed(peak, juce::AffineTransform::verticalFlip(20));

    Path highShelf;
    highShelf.startNewSubPath(0, 0);
    highShelf.lineTo(13, 0);
    highShelf.cubicTo(15, 0, 15, 20, 17, 20);
    highShelf.lineTo(30, 20);
    highShelf.lineTo(30, 0);
    // Adds the mirror image below y = 0, so the shape spans -20 to 20. The helper's copy is
    // complete before anything is appended, so the path is not read while it grows.
    highShelf.addPath(transformed(highShelf, juce::AffineTransform::verticalFlip(0)));

    // Maps (x, y) to (30 - x, -y). The high shelf is symmetrical about y = 0, so for it this half
    // turn amounts to a left-right mirror, which gives the low shelf.
    const auto halfTurn = juce::AffineTransform::rotation(pi, 15, 0);
    // Flip and half turn together map (x, y) to (30 - x, y - 10), a left-right mirror moved up by
    // 10: the high pass corner (30, 0) becomes (0, -10).
    apply(lowPassIcon, transformed(highPass, juce::AffineTransform::verticalFlip(10).followedBy(halfTurn)), filter);
    apply(highPassIcon, highPass, filter);
    apply(peakIcon, peak, filter);
    apply(notchIcon, notch, filter);
    apply(lowShelfIcon, transformed(highShelf, halfTurn), filter);
    apply(highShelfIcon, highShelf, filter);

    // The notch hangs below the peak, one drawn peak's height down.
    auto peakNotch = peak;
    // Must come after apply() has set peakIcon, whose bounds include the stroke. The curve is 20
    // high and the 1-unit stroke adds half a unit above and below, so the notch moves down by
    // about 21 and the two strokes do not overlap.
    const auto peakHeight = static_cast<float>(juce::roundToInt(peakIcon.getDrawableBounds().getHeight()));
    peakNotch.addPath(notch, juce::AffineTransform::translation(0, peakHeight));
    apply(peakNotchIcon, peakNotch, filter);

    // The path is taken by value, so the peak and notch shapes themselves stay without arrows.
    auto withArrows = [](Path p) {
        addWidthArrows(p);
        return p;
    };
    apply(peakWidthIcon, withArrows(peak), filter);
    apply(notchWidthIcon, withArrows(notch), filter);
    apply(peakNotchWidthIcon, withArrows(peakNotch), filter);
}

// The entries are member pointers, so the one table, built on the first call, serves any sheet:
// sheet.*entry.icon gives that sheet's icon. A new icon needs a member, a row here and a higher
// numIcons. Too many rows do not compile, but too few leave entries at the end with a null name
// and a null member pointer.
const std::array<StyleSheet::IconEntry, StyleSheet::numIcons>& StyleSheet::getIconTable()
{
// Makes the text and the member pointer from the same word, so a renamed member cannot keep its
// old name in the table.
#define VANTOREL_ICON(name)                                                                                            \
    IconEntry { #name, &StyleSheet::name }
    static const std::array<IconEntry, numIcons> table { {
        VANTOREL_ICON(onOffIcon),         VANTOREL_ICON(onOffActiveIcon), VANTOREL_ICON(lightningIcon),
        VANTOREL_ICON(recordIcon),        VANTOREL_ICON(recordOnIcon),    VANTOREL_ICON(bigDotIcon),
        VANTOREL_ICON(bigDotOnIcon),      VANTOREL_ICON(layersIcon),      VANTOREL_ICON(playIcon),
        VANTOREL_ICON(pauseIcon),         VANTOREL_ICON(playOnIcon),      VANTOREL_ICON(playOutlineIcon),
        VANTOREL_ICON(dotRingIcon),       VANTOREL_ICON(stopIcon),        VANTOREL_ICON(closeIcon),
        VANTOREL_ICON(skipForwardIcon),   VANTOREL_ICON(skipBackIcon),    VANTOREL_ICON(stopOnIcon),
        VANTOREL_ICON(uploadIcon),        VANTOREL_ICON(downloadIcon),    VANTOREL_ICON(folderPlusIcon),
        VANTOREL_ICON(shareIcon),         VANTOREL_ICON(trayRightIcon),   VANTOREL_ICON(trayLeftIcon),
        VANTOREL_ICON(removeIcon),        VANTOREL_ICON(loopIcon),        VANTOREL_ICON(loopPlainIcon),
        VANTOREL_ICON(loopActiveIcon),    VANTOREL_ICON(targetIcon),      VANTOREL_ICON(targetPlainIcon),
        VANTOREL_ICON(targetActiveIcon),  VANTOREL_ICON(blockedIcon),     VANTOREL_ICON(blockedRedIcon),
        VANTOREL_ICON(rampIcon),          VANTOREL_ICON(rampOnIcon),      VANTOREL_ICON(swapIcon),
        VANTOREL_ICON(forwardIcon),       VANTOREL_ICON(forwardOnIcon),   VANTOREL_ICON(backIcon),
        VANTOREL_ICON(backOnIcon),        VANTOREL_ICON(popOutIcon),      VANTOREL_ICON(listIcon),
        VANTOREL_ICON(listOnIcon),        VANTOREL_ICON(layoutIcon),      VANTOREL_ICON(pianoIcon),
        VANTOREL_ICON(menuIcon),          VANTOREL_ICON(pagesIcon),       VANTOREL_ICON(pagesOnIcon),
        VANTOREL_ICON(arrowUpIcon),       VANTOREL_ICON(arrowRightIcon),  VANTOREL_ICON(arrowUpOnIcon),
        VANTOREL_ICON(arrowDownIcon),     VANTOREL_ICON(arrowDownOnIcon), VANTOREL_ICON(homeIcon),
        VANTOREL_ICON(homeOnIcon),        VANTOREL_ICON(globeIcon),       VANTOREL_ICON(globeOnIcon),
        VANTOREL_ICON(starIcon),          VANTOREL_ICON(keyboardIcon),    VANTOREL_ICON(soundIcon),
        VANTOREL_ICON(gridIcon),          VANTOREL_ICON(addIcon),         VANTOREL_ICON(smallCrossIcon),
        VANTOREL_ICON(diagonalArrowIcon), VANTOREL_ICON(folderShapeIcon), VANTOREL_ICON(fileIcon),
        VANTOREL_ICON(paramIcon),         VANTOREL_ICON(fadersIcon),      VANTOREL_ICON(lockIcon),
        VANTOREL_ICON(pinIcon),           VANTOREL_ICON(dotIcon),         VANTOREL_ICON(triggerArrowIcon),
        VANTOREL_ICON(leftRightIcon),     VANTOREL_ICON(upDownIcon),      VANTOREL_ICON(noteIcon),
        VANTOREL_ICON(ringIcon),          VANTOREL_ICON(priceIcon),       VANTOREL_ICON(tickIcon),
        VANTOREL_ICON(searchIcon),        VANTOREL_ICON(zoomInIcon),      VANTOREL_ICON(cameraIcon),
        VANTOREL_ICON(cloudIcon),         VANTOREL_ICON(packIcon),        VANTOREL_ICON(personIcon),
        VANTOREL_ICON(envelopeIcon),      VANTOREL_ICON(slidersIcon),     VANTOREL_ICON(noiseIcon),
        VANTOREL_ICON(sineIcon),          VANTOREL_ICON(colorsIcon),      VANTOREL_ICON(settingsIcon),
        VANTOREL_ICON(linkIcon),          VANTOREL_ICON(refreshIcon),     VANTOREL_ICON(stepsIcon),
        VANTOREL_ICON(envFollowIcon),     VANTOREL_ICON(automationIcon),  VANTOREL_ICON(lowPassIcon),
        VANTOREL_ICON(highPassIcon),      VANTOREL_ICON(peakIcon),        VANTOREL_ICON(notchIcon),
        VANTOREL_ICON(lowShelfIcon),      VANTOREL_ICON(highShelfIcon),   VANTOREL_ICON(peakNotchIcon),
        VANTOREL_ICON(peakWidthIcon),     VANTOREL_ICON(notchWidthIcon),  VANTOREL_ICON(peakNotchWidthIcon),
    } };
#undef VANTOREL_ICON
    return table;
}
