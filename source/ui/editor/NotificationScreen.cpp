/*
 * Polls the plug-in every 100 ms to show or hide the veil, and paints a message box according to
 * what the plug-in is doing. The timer decides visibility and steps the dots, while getText()
 * decides whether paint() draws at all, so the component can be visible and still draw nothing.
 * The plug-in is held weakly and looked up again in each method that uses it, because it may be
 * deleted before this component.
 */
#include "ui/editor/NotificationScreen.h"

#include "framework/plugin/InternalPlugin.h"

namespace
{
constexpr float cornerSize = 4.0f;
constexpr float frameThickness = 1.5f;
constexpr float hueDriftPerPixel = 1.0f / 15000.0f;
constexpr int maxBoxWidth = 210, maxBoxHeight = 90;
} // namespace

NotificationScreen::NotificationScreen(InternalPlugin* p) : plugin(p)
{
    setInterceptsMouseClicks(false, false);
    setAlwaysOnTop(true);
    toFront(false);
    setSize(10, 10);
    startTimer(checkPeriodMs);
}

NotificationScreen::~NotificationScreen() { stopTimer(); }

// setSize() leads back here through resized(), but the second call finds the size unchanged and
// triggers no further one, which ends the recursion.
void NotificationScreen::followParent()
{
    if (auto* parent = getParentComponent())
        setSize(parent->getWidth(), parent->getHeight());
}

void NotificationScreen::resized() { followParent(); }

void NotificationScreen::timerCallback()
{
    auto* p = plugin.get();
    if (p == nullptr)
        return;

    if (p->isLoading() || p->getWebClient().isDownloading({}) || p->getStatusMessage().isNotEmpty())
    {
        setVisible(true);
        repaint();
        // Runs through 0 to 3, and getText() adds one, so one to four dots appear in a cycle of
        // about 400 ms. The repaint requested above happens later and already shows the new count.
        dotCount = (dotCount + 1) % 4;
    }
    else
    {
        setVisible(false);
    }
}

// The order of the tests sets the priority: a running download yields empty text even during an
// upload, and loading hides both the saving text and the status message.
juce::String NotificationScreen::getText() const
{
    auto* p = plugin.get();
    if (p == nullptr)
        return {};

    const auto dots = juce::String::repeatedString(".", dotCount + 1);
    auto& client = p->getWebClient();
    if (client.isDownloading({}))
        return {};
    if (client.isUploading())
        return " Uploading " + dots;
    if (p->isLoading())
        return {};
    if (p->isSaving())
        return " Saving " + dots;
    if (p->getStatusMessage().isNotEmpty())
        return " " + p->getStatusMessage() + " " + dots;
    return {};
}

void NotificationScreen::paint(juce::Graphics& g)
{
    auto* p = plugin.get();
    if (p == nullptr)
        return;

    refreshColors();
    const auto text = getText();
    if (text.isEmpty())
        return;

    // resized() reacts to this component's own size, so a changed parent size is picked up here,
    // before the box is measured.
    followParent();
    const int w = getWidth(), h = getHeight();
    g.fillAll(findColour(StyleSheet::backgroundColorId).withAlpha(0.5f));

    // In a 600 x 120 frame the box is 210 x 60 and starts at (195, 30): the width meets its cap,
    // the height is half the frame.
    const int boxW = juce::jmin(w / 2, maxBoxWidth), boxH = juce::jmin(h / 2, maxBoxHeight);
    const int x0 = w / 2 - boxW / 2, y0 = h / 2 - boxH / 2;
    const auto fx = static_cast<float>(x0), fy = static_cast<float>(y0);
    const auto fw = static_cast<float>(boxW), fh = static_cast<float>(boxH);
    // The insets below can exceed a tiny box: a frame 4 wide gives a box of 2, and 2 - 3 would be
    // a negative width.
    auto sized = [](float size) { return juce::jmax(0.0f, size); };

    const auto panel = findColour(StyleSheet::panelColorId);
    g.setColour(panel);
    g.fillRoundedRectangle(fx + 1.0f, fy + 1.0f, sized(fw - 2.0f), sized(fh - 2.0f), cornerSize);

    const auto c1 = panel.withMultipliedBrightness(1.35f).withRotatedHue(fx * hueDriftPerPixel);
    const auto c2 = panel.withMultipliedBrightness(0.75f).withRotatedHue((fx + fw) * hueDriftPerPixel);
    const juce::Point<float> from(0.2f * fw, 0.2f * fh), to(0.9f * fw, 0.9f * fh);
    g.setGradientFill(juce::ColourGradient(c1, from, c2, to, true));
    g.drawRoundedRectangle(fx + 1.5f, fy + 1.5f, sized(fw - 3.0f), sized(fh - 3.0f), cornerSize, frameThickness);
    // The same gradient with its colours swapped, 0.75 pixel further out, gives the frame a
    // bevelled look.
    g.setGradientFill(juce::ColourGradient(c2, from, c1, to, true));
    g.drawRoundedRectangle(fx + 0.75f, fy + 0.75f, sized(fw - 1.5f), sized(fh - 1.5f), cornerSize, frameThickness);

    const float progress = p->getStatusProgress();
    const auto textColour = findColour(StyleSheet::textColorId);
    // Progress is a percentage, and 0 means no bar. With a bar the text moves up 15 pixels to make
    // room for it.
    const int textY = h / 2 - 10 - (progress != 0.0f ? 15 : 0);
    g.setColour(textColour);
    g.drawText(text, juce::Rectangle<int>(x0, textY, boxW, 20), juce::Justification::centred, true);

    if (progress != 0.0f)
    {
        g.setColour(textColour.interpolatedWith(findColour(StyleSheet::accentColorId), progress / 100.0f));
        g.drawRect(juce::Rectangle<float>(fx + 10.0f, static_cast<float>(h / 2 + 13), sized(fw - 20.0f), 20.0f), 2.0f);
        // Sits 4 pixels inside the outline, whose line is 2 thick. In a box 210 wide a full bar is
        // 182 pixels, and 50 percent fills 91.
        g.fillRect(juce::Rectangle<float>(fx + 14.0f, static_cast<float>(h / 2 + 17),
                                          sized((fw - 28.0f) * progress / 100.0f), 12.0f));
    }
}
