// The four-layer knob: track with the value arcs, the cached body, the fixed and the turning highlight.
#include "ui/toolkit/QV_Slider.h"

#include "ui/toolkit/StyleSheet.h"

#include <CommonBinaryData.h>

#include <cmath>

namespace
{
// Returns null for missing data or text that is not XML; refreshSVGs() then keeps the artwork that
// the layer already had.
std::unique_ptr<juce::Drawable> parseSvg(const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    auto xml = juce::XmlDocument::parse(juce::String::fromUTF8(data, size));
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}

// Every visible pixel takes the colour's hue and saturation, keeping its own brightness and alpha: the
// artwork's shading survives in the parameter's colour. With hue and saturation fixed, a colour's channels
// scale with its brightness, so in premultiplied form each new channel is the colour's channel at full
// brightness times the pixel's largest premultiplied channel.
void recolour(juce::Image& image, juce::Colour colour)
{
    // The rows below are read as PixelARGB, so an image in another pixel format is left as it is.
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;
    const auto full = juce::Colour::fromHSV(colour.getHue(), colour.getSaturation(), 1.0f, 1.0f);
    const int red = full.getRed(), green = full.getGreen(), blue = full.getBlue();
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
        for (int x = 0; x < pixels.width; ++x)
        {
            auto& p = row[x];
            if (p.getAlpha() == 0)
                continue;
            const int m = juce::jmax(p.getRed(), p.getGreen(), p.getBlue());
            // Adding 127 rounds the division to the nearest whole number. For a full colour of
            // 255, 128, 0 and a largest channel of 100, the result is 100, 50, 0. No channel
            // exceeds m, and m is at most the alpha, so the pixel stays valid in premultiplied
            // form.
            p.setARGB(p.getAlpha(), (juce::uint8)((red * m + 127) / 255), (juce::uint8)((green * m + 127) / 255),
                      (juce::uint8)((blue * m + 127) / 255));
        }
    }
}

// recolour() of a source into dest, reusing dest's pixels when it already has the source's size.
void tintInto(const juce::Image& source, juce::Image& dest, juce::Colour colour)
{
    if (! source.isValid())
        return;
    // The new image is not cleared, because the loop below writes each of its pixels.
    if (dest.getWidth() != source.getWidth() || dest.getHeight() != source.getHeight() || ! dest.isValid())
        dest = juce::Image(juce::Image::ARGB, source.getWidth(), source.getHeight(), false, juce::SoftwareImageType());
    const auto full = juce::Colour::fromHSV(colour.getHue(), colour.getSaturation(), 1.0f, 1.0f);
    const int red = full.getRed(), green = full.getGreen(), blue = full.getBlue();
    const juce::Image::BitmapData from(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to(dest, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < to.height; ++y)
    {
        const auto* in = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
        auto* out = reinterpret_cast<juce::PixelARGB*>(to.getLinePointer(y));
        for (int x = 0; x < to.width; ++x)
        {
            const auto& p = in[x];
            if (p.getAlpha() == 0)
            {
                // Unlike recolour(), which works in place, this has to write the transparent
                // pixels too: dest may hold an earlier frame or uncleared memory.
                out[x].setARGB(0, 0, 0, 0);
                continue;
            }
            const int m = juce::jmax(p.getRed(), p.getGreen(), p.getBlue());
            out[x].setARGB(p.getAlpha(), (juce::uint8)((red * m + 127) / 255), (juce::uint8)((green * m + 127) / 255),
                           (juce::uint8)((blue * m + 127) / 255));
        }
    }
}

// A ring segment between two angles given in either order, so callers can pass a modulated end
// that lies below the value. Equal angles give an empty path. The last argument is the size of the
// hole as a proportion of the ring.
juce::Path pie(juce::Rectangle<float> square, float from, float to, float inner)
{
    juce::Path p;
    if (from != to)
        p.addPieSegment(square, juce::jmin(from, to), juce::jmax(from, to), inner);
    return p;
}
} // namespace

// Parses the four artworks on first use or when forced, then gives each layer a fresh copy to draw
// from and marks it dirty. paint() calls it without force when the slider's base colour changes,
// so that the layers are rendered again in the new colour. The first slider to find the shared
// cache unbuilt also fills it.
void QV_Slider::refreshSVGs(bool force)
{
    if (knobLayers[0].svg == nullptr || force)
    {
        // The order here fixes the layer indexes used elsewhere: 0 is the track, 1 the body, 2 the
        // fixed highlight and 3 the turning highlight.
        const std::pair<const char*, int> sources[] = {
            { CommonBinaryData::knob_track_svg, CommonBinaryData::knob_track_svgSize },
            { CommonBinaryData::knob_svg, CommonBinaryData::knob_svgSize },
            { CommonBinaryData::knob_highlights_svg, CommonBinaryData::knob_highlights_svgSize },
            { CommonBinaryData::knob_highlights_rot_svg, CommonBinaryData::knob_highlights_rot_svgSize },
        };
        for (size_t i = 0; i < knobLayers.size(); ++i)
        {
            if (auto parsed = parseSvg(sources[i].first, sources[i].second))
            {
                knobLayers[i].svg = std::move(parsed);
                knobLayers[i].dirty = true;
            }
        }
    }

    for (auto& layer : knobLayers)
    {
        if (layer.svg == nullptr)
            continue;
        layer.drawable = layer.svg->createCopy();
        layer.dirty = true;
    }

    auto& body = knobLayers[1];
    if (body.svg != nullptr && ! knobCache->isBuilt())
    {
        const auto size = (float) SharedKnobCache::frameSize;
        body.image = juce::Image(juce::Image::ARGB, SharedKnobCache::frameSize, SharedKnobCache::frameSize, true,
                                 juce::SoftwareImageType());
        {
            // The inner block ends the drawing context before the image is handed to the cache.
            juce::Graphics g(body.image);
            body.svg->drawWithin(g, { 0.0f, 0.0f, size, size }, juce::RectanglePlacement::centred, 1.0f);
        }
        // The turning highlight unturned, placed in the frame as a knob places it over its body.
        juce::Image highlight;
        if (auto& turning = knobLayers[3]; turning.svg != nullptr)
        {
            highlight = juce::Image(juce::Image::ARGB, SharedKnobCache::frameSize, SharedKnobCache::frameSize, true,
                                    juce::SoftwareImageType());
            // The highlight is scaled by the body's bounds, not its own, so that both keep their
            // relative place in the frame. The lower limit of 1 avoids a division by zero for
            // artwork without extent.
            const auto reference = body.svg->getDrawableBounds();
            const auto rw = juce::jmax(1.0f, (float) std::lround(reference.getWidth()));
            const auto rh = juce::jmax(1.0f, (float) std::lround(reference.getHeight()));
            juce::Graphics g(highlight);
            turning.svg->draw(g, 1.0f, juce::AffineTransform::scale(size / rw, size / rh));
        }
        // The cache gets the same start and sweep as the arcs, so its turned frames agree with the
        // angles that paint_rotary_SVG() works out.
        knobCache->build(body.image, highlight, arcStart, arcSweep);
    }
}

void QV_Slider::paint_rotary(juce::Graphics& g, float v, float d, float m) { paint_rotary_SVG(g, v, d, m); }

// Paints from back to front: track, value arc, restricted range, modulation trail, the span from
// the value to its modulated position, body, fixed highlight and turning highlight. v is the plain
// value and m the modulated one, already limited to 0 to 1 by paint(), which also returns early
// when there is no parameter or value object.
void QV_Slider::paint_rotary_SVG(juce::Graphics& g, float v, float, float m)
{
    // A NaN value would spread into the angle and the frame number, so nothing is drawn for it.
    if (labelMode || getWidth() < 26 || getHeight() < 26 || std::isnan(v))
        return;

    auto* p = boundParam();
    auto* valueObject = p->getParam();
    const auto a = arcStart + v * arcSweep;
    knobAngle = a;
    // The arc brightens with the value, from 0.35 at the bottom to 1 at the top.
    const auto arcColour = mainColour.withBrightness(0.65f * v + 0.35f);

    // The margins are 4 pixels on the left, right and top and 14 below. A 60 by 80 slider gives s
    // = min(52, 62) = 52 and x = 30 - 26 = 4.
    const int s = juce::jmin(getWidth() - 8, getHeight() - 18);
    if (s < 10)
        return;
    const int x = getWidth() / 2 - s / 2;
    const auto square = juce::Rectangle<float>((float) x, 4.0f, (float) s, (float) s);

    // Layer images hold at most 120 pixels a side; a larger knob draws them scaled up.
    const auto cap = juce::jmin(1.0f, (float) maxLayerImageSize / (float) juce::jmax(getWidth(), getHeight()));
    // A layer fills only the part of its image that it was drawn in: at full size only that part is copied.
    const auto drawLayer = [&](const KnobLayer& layer, juce::Rectangle<float> area) {
        // paint_render_layer() shrank the whole component by cap, so the whole image is scaled
        // back by its inverse.
        if (cap < 1.0f)
        {
            g.drawImageTransformed(layer.image, juce::AffineTransform::scale(1.0f / cap));
            return;
        }
        // One extra pixel on each side keeps the antialiased edge; the intersection keeps the copy
        // inside the image.
        const auto d = area.expanded(1.0f).getSmallestIntegerContainer().getIntersection(layer.image.getBounds());
        g.drawImage(layer.image, d.getX(), d.getY(), d.getWidth(), d.getHeight(), d.getX(), d.getY(), d.getWidth(),
                    d.getHeight());
    };

    auto& track = knobLayers[0];
    // The dirty flag alone decides on a new render here; neither the size nor the colour is
    // compared.
    if (track.dirty)
        paint_render_layer(0, darkColour, square, 0.0f);
    if (track.svg != nullptr)
    {
        drawLayer(track, square);
        // The path depends on the angle and the placement alone, so it is rebuilt when one of them
        // changes. The colour stays out of the key because it is applied at each fill.
        const auto key = std::array<float, 4> { a, (float) x, 4.0f, (float) s };
        if (key != valueArcKey)
        {
            valueArcKey = key;
            valueArcPath = pie(square, arcStart, a, 0.8f);
        }
        g.setColour(valueObject->recordingMark.load() ? juce::Colours::red.withAlpha(0.5f) : arcColour);
        g.fillPath(valueArcPath);
    }

    // A range narrower than the full one is marked in yellow, its ends converted to positions in
    // the full range. For a linear range of 0 to 10 narrowed to 2 to 5, the mark runs from 0.2 to
    // 0.5 of the sweep.
    const auto& current = p->getCurrentRange();
    const auto& full = p->getMaxRange();
    if (current.start > full.start || current.end < full.end)
    {
        const auto from = arcStart + full.convertTo0to1(current.start) * arcSweep;
        const auto to = arcStart + full.convertTo0to1(current.end) * arcSweep;
        g.setColour(juce::Colours::yellow.withAlpha(0.3f));
        g.fillPath(pie(square, from, to, 0.8f));
    }

    const auto modColour = modulationColour();
    paintTrailSpans(
        [&](float low, float high, float alpha) {
            // The stored spans are offsets from the modulated value. With m at 0.9, a span of -0.2
            // to 0.3 covers 0.7 to 1, cut off at the end of the arc.
            const auto from = juce::jlimit(0.0f, 1.0f, m + low), to = juce::jlimit(0.0f, 1.0f, m + high);
            if (to <= from)
                return;
            g.setColour(modColour.withAlpha(alpha));
            g.fillPath(pie(square, arcStart + from * arcSweep, arcStart + to * arcSweep, 0.7f));
        },
        0.05f);

    // The span runs from the value to its modulated position; pie() sorts the angles, so downward
    // modulation works as well.
    if (m != v)
    {
        const auto master = topMasterColour();
        const auto end = arcStart + m * arcSweep;
        g.setColour(master.withAlpha(0.5f));
        g.fillPath(pie(square, a, end, 0.45f));
        g.setColour(master);
        g.strokePath(pie(square, a, end, 0.8f), juce::PathStrokeType(1.0f));
    }

    // The body: one pre-rotated frame of the shared cache, recoloured only when its frame or colour moves.
    const auto inset = (float) s / 8.0f;
    // An eighth is taken off each side, leaving three quarters: 52 pixels of track give a body of
    // 39.
    const auto s2 = juce::jmax((float) s - 2.0f * inset, 0.0f);
    // The sweep is divided into 127 steps, so a value of 0.25 gives 31.75 and picks frame 32.
    const auto frameNumber = (int) std::lround((a - arcStart) / arcSweep * 127.0f);
    const auto f = juce::jlimit(0, SharedKnobCache::numFrames - 1, frameNumber);
    auto& body = knobLayers[1];
    const auto size = (int) std::lround(s2);
    // The body and the turning highlight: pre-turned frames of the shared cache at this size, recoloured only
    // when the frame or the colour moves.
    const auto tint = [&](KnobLayer& layer, bool second) {
        if (! knobCache->isBuilt() || size <= 0)
            return;
        // A tinted frame is reused while its frame number, colour and size all hold. refreshSVGs()
        // sets dirty to force a new one.
        if (f == layer.lastFrame && mainColour.getARGB() == layer.lastColour && layer.tinted.getWidth() == size
            && ! layer.dirty)
            return;
        tintInto(knobCache->getScaledFrame(f, size, second), layer.tinted, mainColour);
        layer.lastFrame = f;
        layer.lastColour = mainColour.getARGB();
        layer.dirty = false;
        ++layer.renderCount;
    };
    // Whole pixel positions let the tinted frames, already at their final size, be copied without
    // resampling.
    const auto at = juce::Point<int>((int) std::lround((float) x + inset), (int) std::lround(4.0f + inset));
    tint(body, false);
    if (body.tinted.isValid())
        g.drawImageAt(body.tinted, at.x, at.y);

    const auto inner = juce::Rectangle<float>((float) x + inset, 4.0f + inset, s2, s2);
    // This layer does not follow the value, so it is rendered again just when something has marked
    // it dirty, such as a move on screen seen by timerCallback().
    if (knobLayers[2].dirty)
        paint_render_layer(2, mainColour, inner, 0.0f);
    if (knobLayers[2].svg != nullptr)
        drawLayer(knobLayers[2], inner);

    auto& turning = knobLayers[3];
    if (turning.svg != nullptr)
    {
        tint(turning, true);
        if (turning.tinted.isValid())
            g.drawImageAt(turning.tinted, at.x, at.y);
    }
}

// Draws one layer into its own image, tints it and clears its dirty flag. The area is in component
// coordinates, and the transform on the context does the shrinking. A layer without a drawable
// returns early and stays dirty.
void QV_Slider::paint_render_layer(int index, juce::Colour colour, juce::Rectangle<float> area, float angle)
{
    auto& layer = knobLayers[(size_t) index];
    if (layer.drawable == nullptr)
        return;

    // This must match the cap in paint_rotary_SVG(), which undoes it when drawing. With a limit of
    // 120, a slider of 240 by 160 has a cap of 0.5 and an image of 120 by 80.
    const auto cap = juce::jmin(1.0f, (float) maxLayerImageSize / (float) juce::jmax(getWidth(), getHeight()));
    const auto w = juce::jmax(1, (int) std::ceil((float) getWidth() * cap));
    const auto h = juce::jmax(1, (int) std::ceil((float) getHeight() * cap));
    // A new image starts out cleared; a reused one still holds the last render, which would show
    // through the new one.
    if (layer.image.getWidth() != w || layer.image.getHeight() != h)
        layer.image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else
        layer.image.clear(layer.image.getBounds());

    {
        // The context lives in this inner block so that drawing has finished before recolour()
        // touches the pixels.
        juce::Graphics g(layer.image);
        g.addTransform(juce::AffineTransform::scale(cap));
        auto& drawable = *layer.drawable;
        const auto bounds = drawable.getDrawableBounds();

        if (index == 0)
        {
            // The outline is filled first, with the same fit as the artwork, to put the deep
            // background colour beneath it.
            layer.outline = drawable.getOutlineAsPath();
            const auto fit = juce::RectanglePlacement(juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop)
                                 .getTransformToFit(bounds, area);
            g.setColour(paletteColour(StyleSheet::deepBackgroundColorId));
            g.fillPath(layer.outline, fit);
            drawable.draw(g, 1.0f, fit);
        }
        else if (index == 1)
        {
            // The colour goes in as a disc behind the artwork, 10 pixels inside the area, which is
            // why this layer skips recolour() below.
            g.setColour(colour);
            g.fillEllipse(area.getX() + 10.0f, area.getY() + 10.0f, juce::jmax(area.getWidth() - 20.0f, 0.0f),
                          area.getHeight() - 20.0f);
            drawable.drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
        else if (index == 2)
        {
            // The fixed highlight faces the top centre of the monitor that shows the control.
            float lightAngle = 0.0f;
            const auto screen = getScreenBounds();
            if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen))
            {
                const auto monitor = display->totalArea;
                // The angle is 0 for a control straight below the top centre. One that sits 500
                // pixels left of the centre and 500 below the top gets atan2(500, 500), a turn of
                // 45 degrees clockwise. Without a display it stays 0.
                lightAngle = std::atan2((float) (monitor.getCentreX() - screen.getCentreX()),
                                        (float) (screen.getCentreY() - monitor.getY()));
            }
            const auto iw = juce::jmax(1, (int) std::ceil(bounds.getWidth()));
            const auto ih = juce::jmax(1, (int) std::ceil(bounds.getHeight()));
            // The artwork is moved to the origin and turned about the centre of its own image
            // first, and then fitted into the area as a picture.
            juce::Image turned(juce::Image::ARGB, iw, ih, true, juce::SoftwareImageType());
            {
                juce::Graphics tg(turned);
                drawable.draw(tg, 1.0f,
                              juce::AffineTransform::translation(-bounds.getX(), -bounds.getY())
                                  .rotated(lightAngle, (float) iw / 2.0f, (float) ih / 2.0f));
            }
            g.drawImage(turned, area, juce::RectanglePlacement::centred);
        }
        else
        {
            // Scaling by the body's bounds keeps the highlight in its place over the body, as in
            // refreshSVGs(); the turn is about the centre of the area.
            const auto& reference = knobLayers[1].svg != nullptr ? knobLayers[1].svg->getDrawableBounds() : bounds;
            const auto rw = juce::jmax(1.0f, (float) std::lround(reference.getWidth()));
            const auto rh = juce::jmax(1.0f, (float) std::lround(reference.getHeight()));
            drawable.draw(g, 1.0f,
                          juce::AffineTransform::scale(area.getWidth() / rw, area.getHeight() / rh)
                              .translated(area.getX(), area.getY())
                              .rotated(angle, area.getCentreX(), area.getCentreY()));
        }
    }

    if (index != 1)
        recolour(layer.image, colour);
    layer.dirty = false;
    ++layer.renderCount;
}
