#include "ui/modulation/BlankModUI.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/modulation/ModRow.h"

namespace
{
struct Choice
{
    const char* text;
    juce::DrawablePath StyleSheet::*icon;
    AutoMod::MOD_TYPE kind;
};

// Meta and MIDI sources live in the strip's side panels, so they are not offered here.
const Choice choices[] = { { "adsr", &StyleSheet::envelopeIcon, AutoMod::ADSR },
                           { "lfo", &StyleSheet::sineIcon, AutoMod::LFO },
                           { "Audio", &StyleSheet::soundIcon, AutoMod::AUDIO },
                           { "env fol", &StyleSheet::envFollowIcon, AutoMod::ENV_FOLLOWER },
                           { "Seq", &StyleSheet::stepsIcon, AutoMod::STEP_SEQUENCER },
                           { "Curve", &StyleSheet::envFollowIcon, AutoMod::CURVE } };

// The icons come from the process's default sheet; a process without one (a bare test) draws them from a
// private sheet of the default colour.
const StyleSheet& iconSheet()
{
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        return *sheet;
    static StyleSheet fallback;
    return fallback;
}
} // namespace

//==== The buttons ====================================================================================
BlankModUI::ModTypeSelector::ModTypeSelector(const juce::String& buttonText, const juce::DrawablePath& iconToCopy,
                                             juce::Colour sourceColour)
    : juce::TextButton(buttonText), colour(sourceColour)
{
    icon.reset(static_cast<juce::DrawablePath*>(iconToCopy.createCopy().release()));
}

void BlankModUI::ModTypeSelector::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 20 || h < 20)
        return;

    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::panelColorId, juce::Colours::darkgrey));
    g.fillRect(getLocalBounds().reduced(2));

    const int third = h / 3;
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white));
    g.drawText(getButtonText().toUpperCase(), 0, 0, w, third, juce::Justification::centred, true);

    auto iconArea = getLocalBounds().withTrimmedTop(juce::jmin(third, h)).reduced(6);
    g.setColour(juce::Colours::darkgrey);
    g.fillRect(iconArea);
    icon->drawWithin(g, iconArea.toFloat(),
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    if (isOver())
    {
        g.setColour(StyleSheet::paletteColour(*this, StyleSheet::accentColorId, juce::Colours::orange).withAlpha(0.5f));
        g.drawRect(getLocalBounds(), 3);
    }
}

//==== The panel ======================================================================================
BlankModUI::BlankModUI(AutoMod::Ptr s) : source(std::move(s))
{
    setName(source != nullptr ? source->getName() : juce::String());
    const auto& sheet = iconSheet();
    const auto colour = source != nullptr ? source->getColour() : juce::Colours::grey;
    for (const auto& choice : choices)
    {
        auto* selector = selectors.add(new ModTypeSelector(choice.text, sheet.*(choice.icon), colour));
        addAndMakeVisible(selector);
        const auto kind = choice.kind;
        selector->onClick = [this, kind] { choose(kind); };
    }
}

void BlankModUI::choose(AutoMod::MOD_TYPE kind)
{
    auto* row = findParentComponentOfClass<ModRow>();
    if (row == nullptr || row->getPlugin() == nullptr || source == nullptr)
        return;

    auto* plugin = row->getPlugin();
    const int index = row->indexOfSource(source.get());
    // The strip replaces this panel once the change reaches it through the message queue, so nothing of
    // the panel is used after this call.
    if (index >= 0)
        plugin->setMod(index, kind);
}

void BlankModUI::paint(juce::Graphics&) { refreshColors(); }

void BlankModUI::resized()
{
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const float s = juce::jmin((W - 8.0f) / 3.0f, (H - 4.0f) / 2.0f);
    const float x0 = (W - (3.0f * s + 8.0f)) / 2.0f;
    const float y0 = (H - (2.0f * s + 4.0f)) / 2.0f;
    for (int i = 0; i < selectors.size(); ++i)
    {
        const float x = x0 + (s + 4.0f) * static_cast<float>(i % 3);
        const float y = y0 + (s + 4.0f) * static_cast<float>(i / 3);
        const int side = juce::jmax(0, static_cast<int>(s));
        selectors.getUnchecked(i)->setBounds(static_cast<int>(x), static_cast<int>(y), side, side);
    }
}

// The source's editor factory (declared by the source, so that the engine never includes its view).
juce::Component* AutoMod::getEditor() { return new BlankModUI(Ptr(this)); }
