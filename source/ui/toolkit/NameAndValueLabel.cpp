/*
 * Shows a knob's name and, for a while, the parameter's value in its place. A change message or
 * showValue() puts up the value text and starts the timer; its tick brings the caption back and
 * stops it, unless a text editor is open. A running timer thus marks that a value is on show, and
 * setName() and resized() test it before they touch the text. Building the value text also stores
 * lastValue, by which valueUpdated() recognises a value it has already handled.
 */
#include "ui/toolkit/NameAndValueLabel.h"

#include "ui/toolkit/CaptionShortForms.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

#include <cmath>

namespace
{
// What a label's own border keeps clear at each side; the UI report reckons a caption's room the same way.
constexpr int captionInset = 3;

const juce::String& infinitySign()
{
    static const juce::String sign(juce::CharPointer_UTF8("\xe2\x88\x9e"));
    return sign;
}

const juce::String& microseconds()
{
    static const juce::String units(juce::CharPointer_UTF8("\xc2\xb5s"));
    return units;
}

// Halves away from zero, as every rounding of the value text.
double nearest(double v) { return std::round(v); }

// The upper bound is tested before the cast, which keeps the number within what an int64 can hold.
bool isPowerOfTwoFrom2(double n) { return n >= 2.0 && n < 1.0e15 && juce::isPowerOfTwo((juce::int64) n); }

// Taken from the size without the sign: -2.25 gives 0.25, where floor on the value itself would
// lead to 0.75.
double fractionOf(double v)
{
    const auto a = std::abs(v);
    return a - std::floor(a);
}

juce::String numberText(double v)
{
    // Beyond what a whole number holds the value is written as it is.
    if (std::abs(v) > 1.0e15)
        return juce::String(v);
    // The cast cuts towards zero. 12.7 reads "12", 3.05 reads "3", 3.14 reads "3.1", 0.256 reads
    // "0.26" and 0.004 reads "0": the smaller the value, the more decimals it keeps.
    const auto n = (juce::int64) v;
    const auto f = fractionOf(v);
    const auto a = std::abs(v);
    if (f == 0.0 || a > 10.0)
        return juce::String(n);
    if (a > 1.0)
        return f < 0.1 ? juce::String(n) : juce::String(v, 1);
    return f < 0.01 ? juce::String(n) : juce::String(v, 2);
}

// Reduced-width blank-free text of a value: the part before its first blank.
juce::String beforeFirstBlank(const juce::String& s) { return s.upToFirstOccurrenceOf(" ", false, false); }
} // namespace

NameAndValueLabel::NameAndValueLabel(QV_Slider* owner, juce::String nameIn)
    : juce::Label(nameIn, nameIn), slider(owner), name(nameIn)
{
    setJustificationType(juce::Justification::centred);
    setInterceptsMouseClicks(false, false);
    setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    setColour(juce::TextEditor::textColourId, findColour(juce::TextEditor::textColourId));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setWantsKeyboardFocus(false);
    // The label has no width yet, so this shows the full name; setSize() then calls resized(),
    // which picks the caption for 50 pixels.
    setName(nameIn);
    setSize(50, 10);
    refreshSliderLink(owner);
}

NameAndValueLabel::~NameAndValueLabel()
{
    stopTimer();
    stopListening();
}

void NameAndValueLabel::stopListening()
{
    // With no parameter linked this does nothing, so it can be called before a first link and
    // again after the last.
    if (auto* p = param.get())
        p->removeChangeListener(this);
    param = nullptr;
}

void NameAndValueLabel::refreshSliderLink(QV_Slider* owner)
{
    if (owner == nullptr)
        return;
    auto* p = owner->getMidiParam();
    // The same parameter returns early and keeps its one registration. A knob that has lost its
    // parameter goes on and drops the old link; a null owner changes nothing.
    if (p == param.get())
        return;
    stopListening();
    if (p != nullptr)
    {
        param = p;
        p->addChangeListener(this);
    }
}

void NameAndValueLabel::setName(const juce::String& s)
{
    name = s;
    juce::Component::setName(s);
    // While a value is shown the new name waits for the timer, which brings the name back.
    if (! isTimerRunning())
        showCaption(juce::sendNotification);
}

juce::String NameAndValueLabel::getCaption() const
{
    const auto shortForm = CaptionShortForms::of(name);
    if (shortForm.isEmpty() || getWidth() <= 0)
        return name;
    // A short form that would be narrowed too gains nothing: the name stays, narrowed whole.
    const auto room = (float) (getWidth() - 2 * captionInset);
    // The short form is used only where the full name has to be narrowed and the short one does
    // not. A label 50 wide leaves 50 - 2 * 3 = 44 pixels of room.
    if (! TextFit::fit(name, getFont(), room).narrowed || TextFit::fit(shortForm, getFont(), room).narrowed)
        return name;
    return shortForm;
}

void NameAndValueLabel::showCaption(juce::NotificationType notification) { setText(getCaption(), notification); }

void NameAndValueLabel::resized()
{
    juce::Label::resized();
    // The caption follows the width the layout gives; a value being shown or edited is left alone.
    if (! isTimerRunning() && getCurrentTextEditor() == nullptr)
        showCaption(juce::dontSendNotification);
}

void NameAndValueLabel::changeListenerCallback(juce::ChangeBroadcaster*) { valueUpdated(); }

void NameAndValueLabel::valueUpdated()
{
    auto* p = slider != nullptr ? slider->getMidiParam() : nullptr;
    // A message that brings no new value neither replaces the text nor restarts the timer.
    if (p == nullptr || p->getValue() == lastValue)
        return;
    setText(getCurrentValueString(), juce::dontSendNotification);
    startTimer(changeShowMs);
}

// Unlike valueUpdated() this does not compare with lastValue, so an unchanged value is shown too
// and each call restarts the time.
void NameAndValueLabel::showValue()
{
    setText(getCurrentValueString(), juce::dontSendNotification);
    startTimer(hoverShowMs);
}

void NameAndValueLabel::timerCallback()
{
    // The name comes back at the first tick after editing has ended.
    if (getCurrentTextEditor() != nullptr)
        return;
    showCaption(juce::sendNotification);
    stopTimer();
}

// The steps run in order on v, prefix and units: whole steps, value names, fractions or ratios,
// thousands, microseconds, then note names. Each sees what the earlier ones left, so a step moved
// elsewhere changes the text. Without a parameter the result is empty and lastValue stays.
juce::String NameAndValueLabel::getCurrentValueString()
{
    auto* p = slider != nullptr ? slider->getMidiParam() : nullptr;
    if (p == nullptr)
        return {};

    lastValue = p->getValue();
    auto v = (double) p->getParamValue();
    auto* valueObject = p->getParam();
    juce::String prefix, units;
    if (valueObject != nullptr)
    {
        prefix = p->getDisplayFormat();
        units = p->getUnits();
    }

    // "All ints" is kept as the value object's whole-step flag.
    if (valueObject != nullptr
        && (valueObject->isWholeStep() || valueObject->getBeatQuant() == BeatQuantizations::allInts))
        v = nearest(v);

    const auto& names = p->getValueLabels();
    if (! names.isEmpty() && ! p->areLabelsShown())
    {
        // The index is cut down, not rounded: with four names a proportion of 0.5 gives 1.5 and so
        // the second name, and the last name appears only at the full proportion.
        const auto proportion = slider->valueToProportionOfLength(v);
        const auto index = (int) (proportion * (double) (names.size() - 1));
        return names[juce::jlimit(0, names.size() - 1, index)];
    }

    // For measures this replaces the parameter's own display format.
    if (units == "meas")
        prefix = valueObject != nullptr && valueObject->getBeatQuant() != BeatQuantizations::none ? "1/" : "";

    bool skipThousands = false;
    if (prefix == "1/" || prefix == "1:")
    {
        juce::String sign;
        if (v < 0.0)
        {
            sign = "-";
            v = -v;
        }
        if (v < 0.0001 || v + 0.0001 > 1.0)
        {
            // A whole or tiny value is shown as it is; its sign stays.
            prefix = sign;
        }
        else
        {
            prefix = sign + prefix;
            units = {};
            // 0.25 becomes "1/4". A sixth becomes 6, and 6 / 3 = 2 is a power of two, so it reads
            // "1/4 trip". 0.375 becomes 2.667, and three times that is 8, so it reads "1/4 dot".
            v = 1.0 / v;
            if (isPowerOfTwoFrom2(nearest(v / 3.0)))
            {
                units = "trip";
                v = nearest(2.0 * v / 3.0);
            }
            if (isPowerOfTwoFrom2(nearest(3.0 * v)))
            {
                units = "dot";
                v = nearest(1.5 * v);
            }
        }
    }
    else if (prefix == ":1")
    {
        // 0.75 gives 1 / 0.25 and reads "4.0:1"; at exactly 1 the division gives infinity, shown
        // by its sign.
        const auto r = 1.0 / (1.0 - v);
        prefix = (std::isinf(r) && r > 0.0 ? infinitySign() : juce::String(r, 1)) + ":";
        v = 1.0;
        skipThousands = true;
    }

    if (! skipThousands && v >= 1000.0)
    {
        // 2500 ms reads "2.5 s", while other units gain a k: 2500 Hz reads "2.5 kHz".
        units = units == "ms" ? juce::String("s") : "k" + units;
        v /= 1000.0;
    }

    // 0.005 ms reads as 5 microseconds; left in ms, numberText() would write it as "0".
    if (units == "ms" && v <= 0.01)
    {
        units = microseconds();
        v *= 1000.0;
    }

    // A value just under a whole number is lifted to it: 11.9995 becomes 12, where numberText()
    // would cut it to "11".
    if (std::abs(1.0 - fractionOf(v)) < 0.001)
        v = nearest(v);

    if (units == "semis")
    {
        const auto& range = p->getNormalisableRange();
        // A range from 0 or above to beyond 24 is read as note numbers: 60 gives "C4" and 61
        // "Db4". A range such as -24 to 24 keeps its number and units. The limits keep the cast to
        // int within range.
        if (range.start >= 0.0f && range.end > 24.0f)
            return juce::MidiMessage::getMidiNoteName((int) juce::jlimit(-1.0e6, 1.0e6, v), false, true, 4);
    }

    return prefix + numberText(v) + " " + units;
}

void NameAndValueLabel::paint(juce::Graphics& g)
{
    auto colour = findColour(juce::Label::textColourId);
    if (slider != nullptr && ! slider->isEnabled())
        colour = colour.withMultipliedSaturation(0.5f).withAlpha(0.4f);
    // While the editor is open the label's own text is drawn transparent, so that it does not show
    // behind what is typed.
    if (getCurrentTextEditor() != nullptr)
        colour = juce::Colours::transparentBlack;

    // The height is the divisor of the ratio below, which chooses the layout from the knob's
    // shape.
    if (slider == nullptr || slider->getHeight() <= 0)
        return;

    if (slider->labelMode)
    {
        paint_as_label(g, colour);
        return;
    }

    const auto r = (float) slider->getWidth() / (float) slider->getHeight();
    const auto text = getText();
    g.setColour(colour);

    if (r > 0.5f && r < 2.0f)
    {
        // Side by side under a row of knobs, two captions as wide as their knobs would touch: each keeps a
        // few pixels of its width clear at either side.
        TextFit::draw(g, text, getFont(), getLocalBounds().reduced(captionInset, 0),
                      juce::Justification::centredBottom);
    }
    else if (r >= 2.0f)
    {
        if (getWidth() < 20 || getHeight() < 10)
            return;
        auto shown = text;
        // One star stands for each character, except when the text is the word "password" itself,
        // which stays readable as a caption.
        if (getName().containsIgnoreCase("password") && ! text.equalsIgnoreCase("password"))
            shown = juce::String::repeatedString("*", text.length());
        const auto area = getLocalBounds().reduced(3);
        TextFit::draw(g, shown, getFont(), area, juce::Justification::centred);
    }
    else if (slider->style == QV_Slider::shapeFollowingStyle)
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        juce::Graphics::ScopedSaveState state(g);
        // A quarter turn anticlockwise, so the text reads upwards. For a label of 20 x 100 the
        // rectangle 0, 80, 100, 20 turned about 10, 90 covers the label exactly; the saved state
        // undoes the turn.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, w / 2.0f, h - w / 2.0f));
        TextFit::draw(g, text, getFont(), juce::Rectangle<int>(0, getHeight() - getWidth(), getHeight(), getWidth()),
                      juce::Justification::centred);
    }
    else
    {
        TextFit::draw(g, text, getFont().withHeight(juce::jmin((float) getHeight(), 12.0f)), getLocalBounds(),
                      juce::Justification::centred);
    }
}

void NameAndValueLabel::paint_as_label(juce::Graphics& g, juce::Colour colour)
{
    const auto text = getText();
    if (text.isEmpty())
        return;

    const auto w = getWidth(), h = getHeight();
    const auto shownName = juce::Component::getName();
    const auto nameWidth = (int) std::ceil(getFont().getStringWidthFloat(shownName));

    g.setColour(colour.withMultipliedAlpha(0.7f));
    g.setFont(StyleSheet::getFont({ 9.0f, juce::Font::plain }, StyleSheet::standardKerning));

    juce::Rectangle<int> band;
    // A label at least one and a half times as wide as high puts the name left of the value: 100 x
    // 20 with a name 30 wide leaves a band from 32, 66 wide. Otherwise the name sits above: 40 x
    // 40 gives each half 18 pixels with 4 between.
    if ((float) h * 1.5f <= (float) w)
    {
        g.drawText(shownName, 0, 0, nameWidth, h, juce::Justification::centredLeft, false);
        band = { nameWidth + 2, 0, w - nameWidth - 4, h };
    }
    else
    {
        g.drawText(shownName, 0, 0, w, h / 2 - 2, juce::Justification::centredBottom, false);
        band = { 0, h / 2 + 2, w, h / 2 - 2 };
    }

    g.setColour(colour.withAlpha(0.1f));
    g.fillRect(band);
    g.setColour(colour);
    // The cut at the first blank drops the units, so "2.5 kHz" shows as "2.5". Building the text
    // here also updates lastValue.
    TextFit::draw(g, beforeFirstBlank(getCurrentValueString()), getFont().withHeight(11.0f), band,
                  juce::Justification::centred);
}
