/*
 * Creates the sliders, listens to the effect and gives the first three sliders fixed places that
 * do not depend on the panel's size. A change message reaches resized() directly through
 * refreshUI(), so a new layout needs no change of size.
 */
#include "ui/effects/vocoder/VocoderUI.h"

#include "effects/vocoder/Vocoder.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/toolkit/RefreshReadiness.h"

void VocoderUI::installMakers()
{
    using Of = Vocoder;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new VocoderUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        const auto palette =
            juce::Colours::aquamarine.interpolatedWith(juce::Colours::goldenrod, 0.8f).withBrightness(0.1f);
        return EffectEditorWindow::open(p, palette, p.createNativeUI());
    });
}

VocoderUI::VocoderUI(Vocoder* v) : vocoder(v)
{
    EffectParamSliders::add(*this, *vocoder, sliders, false);
    vocoder->addChangeListener(this);
    if (isShowing())
        resized();
    setSize(600, 250);
}

VocoderUI::~VocoderUI()
{
    // Listening ends before the sliders are deleted, because a change message can lead to
    // resized(), which walks them.
    vocoder->removeChangeListener(this);
    while (! sliders.isEmpty())
        sliders.removeLast();
}

void VocoderUI::refreshUI()
{
    if (RefreshReadiness::isReady(*this, true) && ! getLocalBounds().isEmpty())
        resized();
}

void VocoderUI::resized()
{
    // Counts each pass, whether a new size or refreshUI() asked for it.
    ++layouts;
    const juce::Rectangle<int> places[] = { { 10, 10, 80, 80 }, { 120, 10, 80, 80 }, { 240, 10, 80, 80 } };
    // With fewer than three sliders the remaining places stay unused.
    for (int i = 0; i < juce::jmin(3, sliders.size()); ++i)
        sliders[i]->setBounds(places[i]);
}
