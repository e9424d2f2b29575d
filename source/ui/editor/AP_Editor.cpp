#include "ui/editor/AP_Editor.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/UiReport.h"

#include <cmath>

namespace
{
// A settings file is outside data: only a hexadecimal colour as toString writes it counts.
bool isColourString(const juce::String& s)
{
    return s.isNotEmpty() && s.length() <= 8 && s.containsOnly("0123456789abcdefABCDEF");
}

juce::Colour defaultBaseColour()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId);
}
} // namespace

AP_Editor::AP_Editor(juce::Component* content, juce::AudioPluginInstance* p)
    : juce::AudioProcessorEditor(p), layout(content, p), plugin(dynamic_cast<InternalPlugin*>(p))
{
    addAndMakeVisible(layout);
    layout.setTopLeftPosition(0, 0);
    // Every pixel is painted (the frame, and below or beside it the background), so nothing shows through
    // and nothing behind the window needs painting first.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);

    if (getPeer() != nullptr)
        setRenderer(-1);

    auto settings = plugin != nullptr ? sharedData->getSettingsFor(plugin->getName()) : juce::ValueTree();
    if (plugin != nullptr && plugin->isMasterProcessor())
        restoreSeedColour(settings);

    if (layout.getWidth() <= 299)
        layout.setSize(300, layout.getHeight());
    if (layout.getHeight() <= 199)
        layout.setSize(layout.getWidth(), 200);

    const auto w = static_cast<float>(layout.getWidth()), h = static_cast<float>(layout.getHeight());
    const bool mini = content != nullptr
                      && static_cast<bool>(content->getProperties().getWithDefault("miniview", false));
    const float minFactor = mini ? 0.25f : 1.0f;
    // The window opens at the content's default width, a little narrower than the frame: the least size must
    // admit it, or a host that holds the window to the limits widens it to the frame.
    const float minWidth = juce::jmin(w, layout.getDefaultContentSize().x) * minFactor;
    setResizeLimits(static_cast<int>(minWidth), static_cast<int>(minWidth * h / w), static_cast<int>(2.5f * w),
                    static_cast<int>(2.5f * h));
    setResizable(true, true);
    getConstrainer()->setFixedAspectRatio(static_cast<double>(w / h));

    restoreWidth(settings);

    if (plugin != nullptr)
        plugin->PingUsageStats();

    removeMouseListener(this);
    addMouseListener(this, true);

    UiReport::watch(*this, "AP_Editor");
}

AP_Editor::~AP_Editor()
{
    removeMouseListener(this);
    storeSettings();
}

void AP_Editor::restoreSeedColour(juce::ValueTree& settings)
{
    juce::String seed;
    {
        const juce::ScopedLock sl(sharedData->getSettingsLock());
        seed = settings.getProperty(seedColourKey, defaultBaseColour().toString()).toString();
        // Read for completeness: the palette takes neither.
        juce::ignoreUnused(settings.getProperty(contrastKey, 0.0), settings.getProperty(satKey, 0.0));
    }
    if (! isColourString(seed))
        return;
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        sheet->buildColors(juce::Colour::fromString(seed));
        noteUserColour();
        if (auto* top = getTopLevelComponent())
            top->sendLookAndFeelChange();
    }
}

void AP_Editor::noteUserColour() { userColour = defaultBaseColour(); }

void AP_Editor::restoreWidth(juce::ValueTree& settings)
{
    int width = static_cast<int>(layout.getDefaultContentSize().x);
    {
        const juce::ScopedLock sl(sharedData->getSettingsLock());
        width = static_cast<int>(settings.getProperty(widthKey, width));
    }
    if (width < 1)
        return;
    const float aspect = static_cast<float>(layout.getWidth()) / static_cast<float>(layout.getHeight());
    setSize(width, static_cast<int>(static_cast<float>(width) / aspect));

    // Without a display there is no user area: the rule would size the window to nothing.
    int maxHeight = 0;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        maxHeight = juce::jmax(maxHeight, display.userArea.getHeight());
    if (maxHeight > 0 && getHeight() > maxHeight)
    {
        const float limit = 0.95f * static_cast<float>(maxHeight);
        setSize(static_cast<int>(aspect * limit), static_cast<int>(limit));
    }
    layout.resized();
}

void AP_Editor::storeSettings()
{
    if (plugin == nullptr)
        return;
    auto settings = sharedData->getSettingsFor(plugin->getName());
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    const juce::ScopedLock sl(sharedData->getSettingsLock());
    // The palette in force may be another window's: only the user's own colour is kept.
    if (userColour.has_value())
        settings.setProperty(seedColourKey, userColour->toString(), nullptr);
    settings.setProperty(contrastKey, sheet != nullptr ? static_cast<double>(sheet->getContrast()) : 0.0, nullptr);
    settings.setProperty(satKey, sheet != nullptr ? static_cast<double>(sheet->getSaturation()) : 0.0, nullptr);
    settings.setProperty(widthKey, getWidth(), nullptr);
    settings.setProperty(heightKey, getHeight(), nullptr);
}

void AP_Editor::setRenderer(int index)
{
    if (index != -1)
        return;
    // Linux lists one engine; asking for the second there would assert.
    if (auto* peer = getPeer(); peer != nullptr && peer->getAvailableRenderingEngines().size() > 1)
        peer->setCurrentRenderingEngine(1);
}

void AP_Editor::parentHierarchyChanged()
{
    if (getPeer() != nullptr)
        setRenderer(-1);
}

void AP_Editor::paint(juce::Graphics& g)
{
    // The frame paints its own area; the strip below it (and, in a mini view, the rest) takes the background.
    // Pixels the frame only partly covers at a fractional scale are filled too.
    const auto frame = layout.getBounds().toFloat().transformedBy(layout.getTransform());
    const auto covered = juce::Rectangle<int>::leftTopRightBottom(
        (int) std::ceil(frame.getX()), (int) std::ceil(frame.getY()), (int) std::floor(frame.getRight()),
        (int) std::floor(frame.getBottom()));
    {
        const juce::Graphics::ScopedSaveState saved(g);
        if (layout.isVisible() && ! covered.isEmpty())
            g.excludeClipRegion(covered);
        if (! g.isClipEmpty())
            g.fillAll(findColour(StyleSheet::backgroundColorId));
    }
    if (! sharedData->vBlankSeen.load())
        sharedData->vBlankSeen.store(true);
}

void AP_Editor::resized()
{
    if (layout.getWidth() < 1 || layout.getHeight() < 1)
        return;
    getConstrainer()->setFixedAspectRatio(static_cast<double>(layout.getWidth())
                                          / static_cast<double>(layout.getHeight()));
    const float s = static_cast<float>(getWidth()) / static_cast<float>(layout.getWidth());
    auto* content = layout.getContent();
    const bool mini = content != nullptr
                      && static_cast<bool>(content->getProperties().getWithDefault("miniview", false));
    if (s < snapBackScale)
    {
        if (mini)
        {
            layout.setMiniMode(true);
            layout.setTransform({});
            layout.resized();
        }
        else
        {
            layout.setTransform({});
            layout.resized();
            setSize(layout.getWidth(), layout.getHeight());
        }
    }
    else
    {
        layout.setMiniMode(false);
        layout.setTransform(juce::AffineTransform::scale(s, s));
        layout.resized();
        const int wanted = static_cast<int>(static_cast<float>(layout.getY() + layout.getHeight()) * s + 4.0f);
        // A host sizes the window from the aspect ratio alone, and may not follow a size the editor sets while
        // the host resizes it: the ratio is that of the size this rule gives, so the host asks for that size.
        getConstrainer()->setFixedAspectRatio(static_cast<double>(getWidth()) / static_cast<double>(wanted));
        if (wanted != getHeight())
            setSize(getWidth(), wanted);
    }
    layout.markOverlayDirty();
}

void AP_Editor::childBoundsChanged(juce::Component* child)
{
    if (child == &layout)
        resized();
}

MidiParam& AP_Editor::hostEnabledParam() const
{
    // The host sees "Enabled" through the alias an object registers for it; a gesture on the object's own
    // parameter would not reach the host.
    auto& own = plugin->getEnabledParam();
    for (int i = 0; i < plugin->getNumParams(); ++i)
        if (auto* p = plugin->getMidiParam(i); p != nullptr && p->getParam() == own.getParam() && p->isRegistered())
            return *p;
    return own;
}

void AP_Editor::mouseDown(const juce::MouseEvent&)
{
    if (plugin == nullptr || plugin->getLiveParam().getParamValue() != 1.0f)
        return;
    auto& enabled = hostEnabledParam();
    enabled.startGesture();
    // The object's own live rule may already have switched the value when the gesture began, through its
    // parameter that the host does not see: the host then still hears the change here. Otherwise the value
    // is set through the host-notifying path, as a host write would be ignored inside our own gesture.
    if (enabled.getParamValue() == 1.0f)
        enabled.sendValueChangedMessageToListeners(enabled.getValue());
    else
        enabled.setParamValue(1.0f);
}

void AP_Editor::mouseUp(const juce::MouseEvent&)
{
    if (plugin == nullptr || plugin->getLiveParam().getParamValue() != 1.0f)
        return;
    // Back to 0 before the gesture ends, so that the host hears the whole press as one gesture.
    auto& enabled = hostEnabledParam();
    enabled.setParamValue(0.0f);
    enabled.endGesture();
}

bool AP_Editor::keyPressed(const juce::KeyPress& key)
{
    if (auto* content = layout.getContent(); content != nullptr && content->keyPressed(key))
        return true;
    return key.getTextDescription().length() == 1;
}

bool AP_Editor::keyStateChanged(bool isKeyDown) { return layout.keyStateChanged(isKeyDown); }
