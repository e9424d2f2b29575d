/*
 * Runs the double-buffered drawing of a graph and the mouse control of its two parameters. For
 * each frame the canvas first describes what would be shown, then paint has the subclass draw
 * through refreshGraph, shows the other image and swaps the two. Mouse positions become values
 * through the pixel and parameter conversions, which a subclass may override. isGraphEnabled
 * decides whether frames go on being drawn, and the canvas asks it both when describing and when
 * painting.
 */
#include "ui/toolkit/XY_Graph.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Gives both images valid, transparent pixels before the first layout sets their real size.
juce::Image blankImage() { return juce::Image(juce::Image::ARGB, 500, 500, true, juce::NativeImageType()); }
} // namespace

//==== Canvas =========================================================================================
XY_Graph::GraphCanvas::GraphCanvas(XY_Graph& o) : owner(o)
{
    setInterceptsMouseClicks(false, false);
    setEdgeFadeEnabled(true);
    // Each paint shows the frame drawn the paint before.
    setFramesPerChange(2);
}

void XY_Graph::GraphCanvas::describeFrame(FrameSignature& frame)
{
    const bool enabled = owner.isGraphEnabled();
    // These flags are added even when the graph is off, so switching it or toggling the info layer
    // still changes the description and brings a repaint.
    frame.add(enabled).add(owner.showIndicators).add(owner.showInfo);
    if (! enabled && owner.drawnOnce)
        return; // frozen
    owner.describeGraph(frame);
    if (enabled && owner.showIndicators)
        owner.describeIndicators(frame);
}

void XY_Graph::GraphCanvas::paint(juce::Graphics& g)
{
    // Nothing is drawn while the canvas is in no window, unless readiness is forced.
    if (getPeer() == nullptr && ! RefreshReadiness::isForcedReady())
        return;

    const bool enabled = owner.isGraphEnabled();
    // The first frame is drawn even when the graph is off. After that, an inactive graph gets a
    // deep copy of the first image in the second, so the picture is the same whichever one
    // showSecond selects.
    if (enabled || ! owner.drawnOnce)
    {
        owner.refreshGraph();
        owner.drawnOnce = true;
    }
    else
    {
        // Switched off: the view freezes on the first image.
        owner.images[1] = owner.images[0].createCopy();
    }

    g.drawImage(owner.getShownImage(), getLocalBounds().toFloat());
    if (enabled && owner.showIndicators)
        owner.paint_XY_Indicators(g);
    // The subclass decides what of its info layer showInfo covers.
    owner.paintInfo(g);
    // Swapped only after drawing: with showSecond false, this paint shows image 0 while image 1 is
    // the one to draw into, and the next paint shows image 1. While the graph is off the selection
    // stays put.
    if (enabled)
        owner.showSecond = ! owner.showSecond;

    paintShine(g, this);
}

//==== Graph ==========================================================================================
XY_Graph::XY_Graph(InternalPlugin* p, int xIndex, int yIndex) : plugin(p)
{
    images = { blankImage(), blankImage() };
    // An index of -1 for either axis leaves both parameters unbound.
    if (p != nullptr && xIndex != -1 && yIndex != -1)
        bindByIndex(p, xIndex, yIndex);

    canvas = std::make_unique<GraphCanvas>(*this);
    addAndMakeVisible(*canvas);
    canvas->toBack();

    infoButton.setClickingTogglesState(true);
    // Matches showInfo, which starts true; no notification, so onClick does not run during
    // construction.
    infoButton.setToggleState(true, juce::dontSendNotification);
    infoButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffd3d3d3));
    infoButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff555555));
    infoButton.onClick = [this] {
        showInfo = infoButton.getToggleState();
        repaint();
    };
    // Added without being made visible; a view that wants the button has to show it.
    addChildComponent(infoButton);
}

// The canvas refers back to this object's images and parameters, so it goes while they still
// exist.
XY_Graph::~XY_Graph() { canvas.reset(); }

void XY_Graph::bindByIndex(InternalPlugin* p, int xIndex, int yIndex)
{
    paramX = p != nullptr ? p->getMidiParam(xIndex) : nullptr;
    paramY = p != nullptr ? p->getMidiParam(yIndex) : nullptr;
}

// Null unbinds an axis. The plug-in stays as it was, so its switch still counts in isGraphEnabled.
void XY_Graph::linkXY(MidiParam* x, MidiParam* y)
{
    paramX = x;
    paramY = y;
}

void XY_Graph::linkXY(InternalPlugin* p, int xIndex, int yIndex)
{
    // Unlike the overload taking parameters, a null here changes nothing.
    if (p == nullptr)
        return;
    plugin = p;
    bindByIndex(p, xIndex, yIndex);
}

// This and the three conversions below form inverse pairs for values from 0 to 1, with y turned
// over so that 1 is at the top: at 200 x 100, pixel (50, 25) is (0.25, 0.75) and back. A subclass
// that overrides one direction should override the other to match.
float XY_Graph::pixelXToParam(float px) { return juce::jlimit(0.0f, 1.0f, px / (float) juce::jmax(1, getWidth())); }
float XY_Graph::pixelYToParam(float py)
{
    return juce::jlimit(0.0f, 1.0f, 1.0f - py / (float) juce::jmax(1, getHeight()));
}
float XY_Graph::paramToPixelX(float v) { return juce::jlimit(0.0f, 1.0f, v) * (float) getWidth(); }
float XY_Graph::paramToPixelY(float v) { return (1.0f - juce::jlimit(0.0f, 1.0f, v)) * (float) getHeight(); }

bool XY_Graph::isGraphEnabled()
{
    if (! isEnabled())
        return false;
    if (auto* p = plugin.get())
        if (p->getEnabledParam().getParamValue() == 0.0f)
            return false;
    auto* x = paramX.get();
    auto* y = paramY.get();
    // The parameters have a say only when both are bound; with one or none, the component and the
    // plug-in's switch decide.
    if (x != nullptr && y != nullptr)
        return x->isEnabled() && y->isEnabled();
    return true;
}

//==== Mouse ==========================================================================================
void XY_Graph::setFromMouse(const juce::MouseEvent& e, bool startGestures)
{
    auto* x = paramX.get();
    // Without a horizontal parameter nothing is set, not even the vertical one; without a vertical
    // one the horizontal still follows the mouse.
    if (x == nullptr)
        return;
    const float vx = pixelXToParam((float) e.x), vy = pixelYToParam((float) e.y);
    // Opened before the value changes, so that the press itself falls within the gesture; mouseUp
    // closes it through endGestures.
    if (startGestures)
        x->startGesture();
    x->updateValue(vx, true, 0.0);
    if (auto* y = paramY.get())
    {
        if (startGestures)
            y->startGesture();
        y->updateValue(vy, true, 0.0);
    }
}

void XY_Graph::mouseDown(const juce::MouseEvent& e) { setFromMouse(e, true); }

void XY_Graph::mouseDrag(const juce::MouseEvent& e)
{
    setMouseCursor(juce::MouseCursor::NoCursor);
    setFromMouse(e, false);
}

void XY_Graph::mouseUp(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    endGestures();
}

void XY_Graph::endGestures()
{
    for (auto* p : { paramX.get(), paramY.get() })
        if (p != nullptr)
            p->endGesture();
}

//==== Layout and read-out ============================================================================
void XY_Graph::resized()
{
    const int w = getWidth(), h = getHeight();
    // Smaller sizes keep the previous images, which are scaled when shown. A view of 1600 x 900
    // gets images of 1280 x 720.
    if (w >= minRescaleWidth && h >= minRescaleHeight)
    {
        const auto colour = findColour(StyleSheet::backgroundColorId);
        for (auto& image : images)
        {
            image = image.rescaled(juce::jmin(w, maxImageWidth), juce::jmin(h, maxImageHeight),
                                   juce::Graphics::lowResamplingQuality);
            // The clear wipes the scaled picture, so the cheapest resampling is enough above.
            image.clear(image.getBounds(), colour);
        }
    }
    canvas->setBounds(getLocalBounds());
    canvas->toBack();
    infoButton.setBounds(0, 0, 20, 20);
}

void XY_Graph::paintOverChildren(juce::Graphics& g)
{
    if (! isShowing() || getWidth() < 50 || getHeight() < 50 || ! sharedData->debugMode)
        return;

    // During a press the last reading and its time stand still. Otherwise the rate comes from the
    // gap since the previous paint: 20 ms gives 50, and a gap of zero gives 0, which is not shown.
    if (! isMouseButtonDown())
    {
        const auto now = juce::Time::getCurrentTime();
        const double seconds = (now - lastPaintTime).inSeconds();
        fps = seconds > 0.0 ? (float) (1.0 / seconds) : 0.0f;
        lastPaintTime = now;
    }
    if (fps > 1.0f)
    {
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(30.0f));
        g.drawText("FPS " + juce::String((int) fps), juce::Rectangle<int>(10, 35, 100, 30),
                   juce::Justification::centredLeft);
    }
}
