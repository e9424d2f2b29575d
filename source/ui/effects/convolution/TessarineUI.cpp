/*
 * Builds the reverb's editor, lays it out and paints its warnings. The toggle state of the two
 * "Show" buttons decides what is visible: a click leads to resized(), which reads both states and
 * sets bounds and visibility together. The picture comes from refreshUI(), which is driven by
 * change messages from the processor and by a timer that runs until the first refresh has
 * succeeded. Feedback and a missing response file are checked on each paint over the children.
 */
#include "ui/effects/convolution/TessarineUI.h"

#include "effects/convolution/TessarineProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/Folders.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/effects/convolution/TessarineFeedbackAlert.h"
#include "ui/effects/convolution/TessarineParamPanel.h"
#include "ui/effects/dynamics/TransferCurve.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

void TessarineUI::installMakers()
{
    using Of = TessarineProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new TessarineUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        {
            // The default look-and-feel is recoloured before createNativeUI(), so the panel is
            // built with the new colours in place.
            sheet->buildColors(juce::Colour(32, 37, 48).withBrightness(0.1f));
            sheet->refreshComponentColors();
        }
        auto* editor = new AP_Editor(p.createNativeUI(), &p);
        // The picture fills any size the user drags the window to.
        if (auto* constrainer = editor->getConstrainer())
        {
            constrainer->setMaximumSize(10000, 10000);
            // A ratio of 0 means none is fixed, so width and height can be dragged independently.
            constrainer->setFixedAspectRatio(0.0);
        }
        return editor;
    });
}

namespace
{
constexpr int connectedLeftAndRight = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
} // namespace

std::unique_ptr<juce::Component> TessarineUI::makeCurveView()
{
    // createGraph() returns a raw pointer, which the caller owns from here on.
    return std::unique_ptr<juce::Component>(processor->getCompressor().createGraph());
}

TessarineUI::TessarineUI(TessarineProcessor* p) : processor(p), meter(&p->getOutputNode(), "Volume"), browser(p)
{
    // Decided once, when the editor is built: a user who becomes administrator later has no curve
    // or equaliser view in this editor. layoutAdminViews() therefore tests both pointers for null.
    if (sharedData->isUserAdmin())
    {
        curveView = makeCurveView();
        equaliserView.reset(processor->getEqualiser().createNativeUI());
        for (auto* view : { curveView.get(), equaliserView.get() })
            if (view != nullptr)
                addAndMakeVisible(view);
    }

    addAndMakeVisible(meter);
    // The output parameter is controlled on the meter itself, which is why the knob column leaves
    // it out.
    meter.addSliderParam(processor->getMidiParam(TessarineProcessor::outIndex), false);
    if (auto* fader = meter.getSlider())
        EffectParamSliders::relabel(*fader, "V");
    meter.setSliderVisible(true);

    paramPanel = std::make_unique<ParamPanel>(processor);
    paramPanel->setAlpha(0.85f);
    addAndMakeVisible(*paramPanel);
    imageBox.setSavedir(downloadDirectory());
    imageBox.darkEdges = true;
    addAndMakeVisible(imageBox);
    browser.setAlpha(0.9f);
    addAndMakeVisible(browser);

    const auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    setUpButton(loadButton, sheet != nullptr ? &sheet->folderShapeIcon : nullptr,
                "Load IR\nLoad your own impulse responses!");
    loadButton.setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    setUpButton(artButton, sheet != nullptr ? &sheet->cameraIcon : nullptr, "Image\nAdd an image of the space");
    artButton.setColour(juce::TextButton::buttonColourId, juce::Colours::green);
    setUpButton(controlsButton, sheet != nullptr ? &sheet->slidersIcon : nullptr, "Show Controls");
    setUpButton(browserButton, sheet != nullptr ? &sheet->listIcon : nullptr, "Show Browser");
    // Both start switched off, so the editor opens without knobs, meter and browser until
    // resized() finds a state changed.
    for (auto* toggle : { &controlsButton, &browserButton })
        toggle->setClickingTogglesState(true);

    feedbackAlert = std::make_unique<FeedbackAlert>(processor);
    // Added hidden; its own timer makes it visible when the effect reports feedback.
    addChildComponent(*feedbackAlert);

    api.addChangeListener(this);
    refreshUI();
    // setSize() calls resized() at once, which dereferences paramPanel and feedbackAlert, so both
    // must exist by now.
    setSize(defaultWidth, defaultHeight);
    processor->addChangeListener(this);
    if (! refreshedOnce)
        startTimer(firstRefreshPollMs);
}

void TessarineUI::timerCallback()
{
    // Keeps polling until the editor is ready. If a change message from the processor has
    // refreshed it in the meantime, the timer just stops without a second refresh.
    if (! refreshedOnce && ! RefreshReadiness::isReady(*this, true))
        return;
    stopTimer();
    if (! refreshedOnce)
        refreshUI();
}

TessarineUI::~TessarineUI()
{
    stopTimer();
    // Both broadcasters and the buttons hold plain pointers to this editor, and the processor can
    // outlive it, so the registrations are undone before the members go.
    processor->removeChangeListener(this);
    api.removeChangeListener(this);
    for (auto* button : { &loadButton, &artButton, &controlsButton, &browserButton })
        button->removeListener(this);
    // The meter only points at the glow, and glow is declared after it and so destroyed first;
    // without this the meter would keep a dangling pointer.
    meter.setComponentEffect(nullptr);
    // The chooser's callback uses this editor, so it is dropped while the other members still
    // stand.
    chooser.reset();
}

void TessarineUI::setUpButton(juce::DrawableButton& button, const juce::Drawable* icon, const juce::String& tooltip)
{
    // The fifth image is the one for the switched-on state, so a toggle keeps its icon in both
    // states. Without a StyleSheet the icon is null: the button has no picture but still works.
    button.setImages(icon, nullptr, nullptr, nullptr, icon);
    button.setConnectedEdges(connectedLeftAndRight);
    button.setTooltip(tooltip);
    button.setWantsKeyboardFocus(false);
    button.addListener(this);
    addAndMakeVisible(button);
}

void TessarineUI::resized()
{
    const int w = getWidth(), h = getHeight();
    imageBox.setBounds(0, 0, w, h);
    // The picture fills the whole editor, so it must lie behind the other children.
    imageBox.toBack();
    imageBox.setOpaque(true);

    controlsButton.setBounds(4, 4, 25, 25);
    const bool controls = controlsButton.getToggleState();
    paramPanel->setVisible(controls);
    meter.setVisible(controls);
    const int y0 = controlsButton.getBottom() + 4;
    // At 920 x 460 the knob column is at (4, 33) and measures 115 x 423. Bounds are set even while
    // it is hidden, because the meter is placed from its right edge.
    paramPanel->setBounds(4, y0, w / 8, h - y0 - 4);

    browserButton.setBounds(w - 20 - 4, 4, 20, 20);
    browserButton.setAlwaysOnTop(true);
    const int y1 = browserButton.getBottom() + 4;
    browser.setBounds((int) (0.7 * w), y1, (int) (0.3 * w), h - y1 - 4);
    // The load button sits in the strip above the browser, at (644, 4) for the default size, and
    // is placed from the browser's bounds, which must be set first.
    loadButton.setBounds(browser.getX(), browser.getY() - 24, 20, 20);
    loadButton.setAlwaysOnTop(true);
    const bool browsing = browserButton.getToggleState();
    browser.setVisible(browsing);
    loadButton.setVisible(browsing);

    layoutAdminViews(w, h);

    feedbackAlert->setBounds(0, 0, w, h);
    // At the default size this is (123, 306), 25 wide and 149 high: the lowest third of the
    // editor, less a margin of 4.
    meter.setBounds(paramPanel->getRight() + 4, (2 * h) / 3, 25, h / 3 - 4);
    // Raised above the feedback alert too, so the output fader can still be used while the alert
    // covers the editor.
    meter.toFront(false);
}

void TessarineUI::layoutAdminViews(int w, int h)
{
    // Both conditions are read again at each layout, so switching the debug mode takes effect at
    // the next resized().
    const bool debugging = sharedData->isUserAdmin() && sharedData->debugMode;
    artButton.setVisible(debugging);
    if (curveView != nullptr)
        curveView->setVisible(debugging);
    if (equaliserView != nullptr)
        equaliserView->setVisible(debugging);
    if (! debugging)
        return;
    artButton.setBounds(w / 2 - 140, h - 34, 30, 30);
    artButton.toFront(false);
    if (curveView != nullptr)
        curveView->setBounds(100, h - 100, 100, 100);
    if (equaliserView != nullptr)
        equaliserView->setBounds(300, 50, 300, 300);
}

void TessarineUI::paint(juce::Graphics& g)
{
    g.setColour(findColour(StyleSheet::backgroundColorId).withAlpha(0.5f));
    g.fillRect(0, 0, 70, getHeight());

    // The meter's caption, above it while it shows.
    if (meter.isVisible())
    {
        g.setColour(findColour(StyleSheet::textColorId));
        g.setFont(juce::Font(10.0f));
        g.drawText("Gain", meter.getX() - 10, meter.getY() - 13, meter.getWidth() + 20, 12,
                   juce::Justification::centred, false);
    }
}

bool TessarineUI::isResponseMissing() const
{
    const auto file = processor->getEngine().getCurrentFile();
    // An empty File means that no response file is set, which does not count as missing; only a
    // file that is named but not on disk does.
    return file != juce::File() && ! file.existsAsFile();
}

juce::Rectangle<int> TessarineUI::getNotLoadedArea() const
{
    return { getWidth() / 2 - 200, getHeight() / 2 - 20, 400, 40 };
}

void TessarineUI::paintOverChildren(juce::Graphics& g)
{
    if (isResponseMissing())
    {
        // The validity test keeps the clearing from being repeated on each paint while the message
        // stays up.
        if (imageBox.getImage().isValid())
            clearPicture();
        g.setColour(findColour(StyleSheet::backgroundColorId).withAlpha(0.7f));
        g.fillRect(getNotLoadedArea());
        g.setColour(juce::Colours::darkorange);
        g.setFont(juce::Font(22.0f));
        g.drawText("-= Not Loaded =-", getNotLoadedArea(), juce::Justification::centred, false);
    }

    if (processor->isFeedbackDetected())
    {
        glow.setGlowProperties(3.0f, juce::Colours::orange);
        meter.setComponentEffect(&glow);
        // Shows the meter even when the controls are switched off. It stays visible until the next
        // resized() sets it from the toggle state again.
        meter.setVisible(true);
        g.setColour(juce::Colours::orange);
        g.setFont(juce::Font(14.0f));
        g.drawText("Volume lowered", meter.getRight() + 4, meter.getBottom() - 20, 100, 20,
                   juce::Justification::centredLeft, false);
    }
    else if (meter.getComponentEffect() != nullptr)
    {
        // Reached on the first paint after the flag was cleared, which takes the glow off the
        // meter.
        meter.setComponentEffect(nullptr);
    }
}
