/*
 * Builds the rows of a link viewer, writes slider moves back to the sources and decides when the
 * window goes away. Each constructor runs setUp and then one of the two build methods, and
 * refreshUI clears the rows and builds them again. Slider callbacks look their link up on each
 * change, because links and parameters can vanish while the window is open. The timer, started by
 * mouseEnter, leads through startClosing and closeWhenFaded to close, while losing the focus goes
 * to close directly.
 */
#include "ui/modulation/ModLinkViewer.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/modulation/ModSlider.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

ModLinkViewer::ModLinkViewer(InternalPlugin* p, MidiParam* viewed) : plugin(p), param(viewed)
{
    // Done before the rows are built, since getTarget asks the parameter for its master.
    if (viewed != nullptr)
        viewed->resolveMasterParam();
    setUp(true);
    buildParamCentric();
}

ModLinkViewer::ModLinkViewer(InternalPlugin* p, AutoMod::Ptr s) : plugin(p), source(std::move(s))
{
    setUp(false);
    buildModCentric();
}

ModLinkViewer::~ModLinkViewer()
{
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    clearRows();
}

void ModLinkViewer::setUp(bool paramCentric)
{
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);

    title.setText("MODS", juce::dontSendNotification);
    title.setJustificationType(juce::Justification::centred);
    title.setColour(juce::Label::textColourId, juce::Colours::white);
    title.setFont(juce::Font(11.0f, paramCentric ? juce::Font::italic : juce::Font::bold));
    // Mouse events pass through the title to the viewer, so the window can also be dragged by its
    // heading.
    title.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(title);

    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        addButton.setImages(&sheet->addIcon, nullptr, nullptr, nullptr, &sheet->addIcon);
    addButton.setTooltip("Add\nAdd another mod to this chain");
    addButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::grey);
    addButton.setColour(juce::TextButton::buttonColourId, juce::Colours::grey);
    // The form is tested at click time. If the viewed parameter has been deleted, this takes the
    // second branch, which does nothing because such a viewer has no source.
    addButton.onClick = [this] {
        if (isParamCentric())
            showAddModMenu();
        else
            showAddParamMenu();
    };
    addAndMakeVisible(addButton);
}

MidiParam* ModLinkViewer::getTarget() const
{
    auto* p = param.get();
    if (p == nullptr)
        return nullptr;
    return p->getMasterParameter() != nullptr ? p->getMasterParameter() : p;
}

//==== Rows ===========================================================================================
void ModLinkViewer::clearRows()
{
    depthSliders.clear();
    icons.clear();
    paramSliders.clear();
}

// Depths are stored as fractions and shown in hundredths: 0.25 appears as 25, and the row's
// onValueChange divides by 100 again. That callback is attached by the caller after the value is
// set.
void ModLinkViewer::addDepthSlider(AutoMod::Ptr s, float depth)
{
    auto* slider = depthSliders.add(new ModSlider(s));
    // Set quietly: echoing the stored depth back could re-create a link removed in the meantime.
    slider->setValue(static_cast<double>(depth) * 100.0, juce::dontSendNotification);
    addAndMakeVisible(slider);
}

// Works in two passes: first it gathers the sources that have a link to the target, then it makes
// one row for each.
void ModLinkViewer::buildParamCentric()
{
    auto* target = getTarget();
    if (plugin == nullptr || target == nullptr || target->getParam() == nullptr)
        return;
    title.setText("MODS", juce::dontSendNotification);
    const auto* v = target->getParam();

    juce::ReferenceCountedArray<AutoMod> found;
    juce::Array<float> depths;
    // Adds to both arrays or to neither, so a row number fits a source and its depth alike.
    const auto consider = [&](AutoMod::Ptr s) {
        if (s == nullptr || s->getType() == AutoMod::NONE)
            return;
        const int index = s->findLinkTo(v);
        if (index < 0)
            return;
        found.add(s);
        depths.add(s->getLink(index).depth);
    };
    // The count is checked and the source fetched under one lock, so the list may change between
    // passes without an index running past its end. The lock is released before the source is
    // examined, and the Ptr keeps the source alive from there.
    for (int i = 0;; ++i)
    {
        AutoMod::Ptr s;
        {
            const juce::ScopedLock sl(plugin->getModSourceLock());
            if (i >= plugin->getNumModSources())
                break;
            s = plugin->getModSource(i);
        }
        consider(s);
    }
    for (int i = 0; i < plugin->getNumMetaMods(); ++i)
        consider(plugin->getMetaMod(i));
    for (int i = 0; i < plugin->getNumMidiMods(); ++i)
        consider(plugin->getMidiMod(i));

    juce::WeakReference<MidiParam> weakTarget(target);
    for (int row = 0; row < found.size(); ++row)
    {
        AutoMod::Ptr s(found[row]);
        addDepthSlider(s, depths[row]);
        // The source is captured by a counted reference and stays valid, but the parameter is held
        // weakly and may be gone, in which case the move is ignored.
        depthSliders.getLast()->onValueChange = [this, s, weakTarget, row] {
            auto* t = weakTarget.get();
            if (row >= depthSliders.size() || t == nullptr || t->getParam() == nullptr)
                return;
            const float d = static_cast<float>(depthSliders[row]->getValue() / 100.0);
            const int index = s->findLinkTo(t->getParam());
            if (index >= 0)
                s->setLinkDepth(index, d);
            else
                s->addLink(t, d); // removed meanwhile: the slider brings it back
        };

        // One icon per depth slider, in the same order, because the layout pairs them by index.
        auto* icon = icons.add(new juce::DrawableButton("icon", juce::DrawableButton::ImageFitted));
        juce::DrawablePath image;
        image.setPath(s->getIcon());
        image.setFill(s->getColour().withAlpha(0.1f));
        image.setStrokeFill(s->getColour());
        image.setStrokeThickness(1.0f);
        icon->setImages(&image);
        icon->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        addAndMakeVisible(icon);
    }
    resized();
    repaint();
}

void ModLinkViewer::buildModCentric()
{
    if (source == nullptr)
        return;
    title.setText("MODS", juce::dontSendNotification);
    for (int i = 0; i < source->getNumLinks(); ++i)
    {
        const auto link = source->getLink(i);
        auto* linked = link.param.get();
        // A link whose parameter has gone adds to neither slider list, so the two stay parallel:
        // three links with the second one dead give two rows.
        if (linked == nullptr)
            continue;
        addAndMakeVisible(paramSliders.add(new QV_Slider(linked)));
        addDepthSlider(source, link.depth);
        juce::WeakReference<MidiParam> weakParam(linked);
        auto* slider = depthSliders.getLast();
        // The row finds its link by the parameter, as the link's index moves when others go.
        slider->onValueChange = [s = source, weakParam, slider] {
            auto* p = weakParam.get();
            if (p == nullptr || p->getParam() == nullptr)
                return;
            const float d = static_cast<float>(slider->getValue() / 100.0);
            const int index = s->findLinkTo(p->getParam());
            if (index >= 0)
                s->setLinkDepth(index, d);
            else
                s->addLink(p, d);
        };
    }
    resized();
    repaint();
}

void ModLinkViewer::refreshUI()
{
    if (! RefreshReadiness::isReady(*this))
        return;
    // Once the viewed parameter is deleted and there is no source, the window stays open with its
    // rows removed and is only laid out again.
    clearRows();
    if (param.get() != nullptr)
        buildParamCentric();
    else if (source != nullptr)
        buildModCentric();
    else
    {
        resized();
        repaint();
    }
}

//==== Mouse and closing ==============================================================================
void ModLinkViewer::mouseEnter(const juce::MouseEvent&)
{
    // The idle count starts with the first visit of the mouse, so a viewer the pointer has never
    // entered does not fade out. A running timer is left alone, as starting it again would restart
    // its interval.
    if (! isTimerRunning())
        startTimer(tickMs);
    repaint();
}

void ModLinkViewer::mouseDown(const juce::MouseEvent& e)
{
    // Stays set after the button is released, until the timer finds the pointer outside; paint
    // keeps the window highlighted meanwhile.
    dragging = true;
    dragger.startDraggingComponent(this, e);
}

void ModLinkViewer::mouseDrag(const juce::MouseEvent& e) { dragger.dragComponent(this, e, nullptr); }

void ModLinkViewer::focusGained(FocusChangeType) { hadFocus = true; }

void ModLinkViewer::focusLost(FocusChangeType)
{
    // Only a viewer that had the focus can lose it: one opened under a control never takes it.
    if (hadFocus && isOnDesktop() && ! hasKeyboardFocus(true))
        close();
}

// Focus moving between the viewer and its sliders counts as kept, and a child taking it marks the
// viewer as having had it. Only when it leaves the whole window does focusLost get to close.
void ModLinkViewer::focusOfChildComponentChanged(FocusChangeType cause)
{
    if (hasKeyboardFocus(true))
        hadFocus = true;
    else
        focusLost(cause);
}

void ModLinkViewer::timerCallback()
{
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    if (getScreenBounds().contains(pointer) || isMouseOver(true))
    {
        idleTicks = 0;
        return;
    }
    dragging = false;
    // The count is tested before it is raised: the first idle tick sees 0 and the 32nd sees 31,
    // the first value above 30, so fading starts after about 3.2 seconds. The closing flag
    // prevents a second start if mouseEnter restarts the timer during the fade.
    if (idleTicks > idleTicksAllowed && ! closing)
        startClosing();
    ++idleTicks;
}

void ModLinkViewer::startClosing()
{
    closing = true;
    stopTimer();
    // The window grows by 7 pixels on each side while its alpha falls to 0 in 333 ms; deletion
    // follows at 350 ms, just after the fade ends.
    juce::Desktop::getInstance().getAnimator().animateComponent(this, getBounds().expanded(grow), 0.0f, fadeMs, false,
                                                                1.0, 0.5);
    closingStart = juce::Time::getMillisecondCounterHiRes();
    closeWhenFaded();
}

void ModLinkViewer::closeWhenFaded()
{
    // The message thread's timers may fire a first call early, so the time is checked here.
    const double remaining = deleteDelayMs - (juce::Time::getMillisecondCounterHiRes() - closingStart);
    if (remaining <= 0.0)
    {
        close();
        return;
    }
    juce::WeakReference<ModLinkViewer> weak(this);
    // Rounded up so that the wait is not cut short: 12.3 ms left becomes 13. The weak reference
    // covers a viewer that loses the focus and deletes itself during the wait.
    juce::Timer::callAfterDelay(static_cast<int>(std::ceil(remaining)), [weak] {
        if (auto* viewer = weak.get())
            viewer->closeWhenFaded();
    });
}

// Needs a viewer made with new, as openFor makes it. Deleting it empties the weak references,
// which turns pending fade calls and menu results into no-ops.
void ModLinkViewer::close()
{
    // Called last by its callers: the focus machinery checks for a deleted component itself.
    if (isOnDesktop())
        removeFromDesktop();
    delete this;
}
