#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/UncoveredRepaint.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double menuHueDriftPerPixel = 1.1 / 15000.0;
constexpr float headerHueDriftPerPixel = 1.0f / 15000.0f;
constexpr float menuCorner = 4.0f;
constexpr float tooltipCorner = 5.0f;
constexpr float tooltipWrapWidth = 400.0f;

juce::TextLayout layoutOf(const juce::AttributedString& text, float wrapWidth)
{
    juce::TextLayout layout;
    layout.createLayout(text, wrapWidth);
    return layout;
}

// A tip's text as it is drawn: a first line before a line break is a bold title over the rest in light grey.
// Each line is laid out on its own, because JUCE's layout makes room for a line break's own glyph: a line
// that fills the wrap width exactly would push its break, and every line after it, one line down.
struct TooltipLine
{
    juce::TextLayout layout;
    float height;
};

std::vector<TooltipLine> tooltipLines(const juce::String& text, float wrapWidth)
{
    const auto body = StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning);
    const auto title = StyleSheet::getFont({ 14.0f, juce::Font::bold }, StyleSheet::standardKerning);
    const bool titled = text.containsChar('\n');

    std::vector<TooltipLine> lines;
    const auto texts = juce::StringArray::fromLines(text);
    for (int i = 0; i < texts.size(); ++i)
    {
        const bool isTitle = titled && i == 0;
        const auto& font = isTitle ? title : body;
        juce::AttributedString line;
        line.setJustification(juce::Justification::topLeft);
        line.append(texts[i], font, titled && ! isTitle ? juce::Colours::lightgrey : juce::Colours::white);
        auto layout = layoutOf(line, wrapWidth);
        const auto height = texts[i].isEmpty() ? font.getHeight() : layout.getHeight();
        lines.push_back({ std::move(layout), height });
    }
    return lines;
}

juce::Rectangle<float> extentOf(const std::vector<TooltipLine>& lines)
{
    float w = 0.0f, h = 0.0f;
    for (const auto& line : lines)
    {
        w = juce::jmax(w, line.layout.getWidth());
        h += line.height;
    }
    return { w, h };
}

// One axis of a tooltip's placement: pushed back inside the area, then cut to it.
juce::Range<int> placedWithin(int start, int length, juce::Range<int> area)
{
    const auto latest = area.getStart() + juce::jmax(0, area.getLength() - length);
    return juce::Range<int>::withStartAndLength(juce::jlimit(area.getStart(), latest, start),
                                                juce::jmin(length, area.getLength()));
}
} // namespace

//==== Popup menus =======================================================================================
// A menu's tone follows its size, so menus of different sizes differ slightly.
// A closed menu's area is drawn again by the windows under it, so that no ghost of its items stays.
void StyleSheet::preparePopupMenuWindow(juce::Component& window) { UncoveredRepaint::watch(window); }

void StyleSheet::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const auto drift = static_cast<float>(static_cast<double>(width + height) * menuHueDriftPerPixel);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);

    const auto far = findColour(backgroundColorId).darker(0.4f).withRotatedHue(drift);
    g.setGradientFill(juce::ColourGradient(findColour(panelColorId), 0.0f, 0.0f, far, w, h, true));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, menuCorner);

    const auto outline = findColour(outlineColorId);
    g.setGradientFill(juce::ColourGradient(outline, 0.0f, 0.0f, outline.withRotatedHue(drift), w, h, true));
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, menuCorner, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                            const juce::String& sectionName)
{
    if (area.isEmpty())
        return;
    const auto drift = static_cast<float>(area.getX() / 2 + area.getY() / 2) * headerHueDriftPerPixel;

    g.setColour(findColour(panelColorId).withRotatedHue(drift));
    g.fillRect(area);
    g.setFont(getPopupMenuFont().boldened());
    g.setColour(findColour(juce::PopupMenu::headerTextColourId).withRotatedHue(drift));
    g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                     static_cast<int>(0.8f * static_cast<float>(area.getHeight())), juce::Justification::bottomLeft, 1);
}

//==== Tooltips ==========================================================================================
// Below and to the right of the pointer, kept inside the area and never larger than it. The size is that of
// the text in one 13-pixel run, grown where the drawn text needs more (a bold title wider than the rest),
// so that no line is wrapped or left below the tip's edge.
juce::Rectangle<int> StyleSheet::getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                                  juce::Rectangle<int> parentArea)
{
    juce::AttributedString measured;
    measured.append(text, getFont({ 13.0f, juce::Font::plain }, standardKerning));
    const auto layout = layoutOf(measured, tooltipWrapWidth);
    const auto drawn = extentOf(tooltipLines(text, tooltipWrapWidth));
    const auto w = juce::jmax(juce::roundToInt(layout.getWidth()), static_cast<int>(std::ceil(drawn.getWidth()))) + 16;
    const auto h = juce::jmax(juce::roundToInt(layout.getHeight()), static_cast<int>(std::ceil(drawn.getHeight())))
                   + 12;

    const auto across = placedWithin(screenPos.x + 12, w, parentArea.getHorizontalRange());
    const auto down = placedWithin(screenPos.y + 20, h, parentArea.getVerticalRange());
    return { across.getStart(), down.getStart(), across.getLength(), down.getLength() };
}

void StyleSheet::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const auto w = static_cast<float>(width), h = static_cast<float>(height);

    const auto background = findColour(juce::TooltipWindow::backgroundColourId);
    g.setGradientFill(juce::ColourGradient::vertical(background, 0.0f, background.withMultipliedBrightness(0.66f), h));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, tooltipCorner);

    const auto outline = findColour(juce::TooltipWindow::outlineColourId);
    g.setGradientFill(juce::ColourGradient::vertical(outline, 0.0f, outline.brighter(0.3f), h));
    g.drawRoundedRectangle(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), tooltipCorner, 1.0f);

    auto y = 8.0f;
    for (const auto& line : tooltipLines(text, w - 12.0f))
    {
        line.layout.draw(g, { 8.0f, y, juce::jmax(w - 16.0f, 0.0f), line.height });
        y += line.height;
    }
}
