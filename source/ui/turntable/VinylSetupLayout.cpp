#include "ui/turntable/VinylSetupLayout.h"

#include "turntable/deck/Turntable.h"
#include "turntable/vinyl/VinylAdaptor.h"

// The adaptor's panel factory: the engine declares it, the view defines it.
juce::Component* VinylAdaptor::createControlPanel() { return new VinylSetupLayout(this); }

VinylSetupLayout::VinylSetupLayout(VinylAdaptor* a)
    : cutoffKnob(&a->cutoff), rmsSizeKnob(&a->rmsSize), avgSizeKnob(&a->avgSize), thresholdKnob(&a->threshold),
      bendKnob(&a->bend), inputMeter(&a->getVinylNode(), "vinyl"), gainKnob(&a->getVinylNode().volume),
      disc(a->getDeck()), freqGraph(a->getDeck()), freqKnob(&a->freq), bwKnob(&a->bw), sharpnessKnob(&a->sharpness),
      adaptor(a)
{
    inputMeter.setName("In");
    inputMeter.adaptor = adaptor;

    addAndMakeVisible(freqGraph);
    addAndMakeVisible(inputMeter);
    inputMeter.addSliderParam(&adaptor->getVinylNode().volume, true);
    inputMeter.setSliderVisible(false);
    inputMeter.setScale(VinylInAudioLevel::scaleBottomDb, 0.0f);

    addAndMakeVisible(gainKnob);
    if (gainKnob.getName() != "Gain")
    {
        gainKnob.setName("Gain");
        gainKnob.refreshLabel();
    }
    gainKnob.forceKnob = true;

    addAndMakeVisible(cutoffKnob);
    cutoffKnob.forceKnob = true;

    addAndMakeVisible(noiseFilterButton);
    noiseFilterButton.setClickingTogglesState(true);
    noiseFilterButton.setToggleState(adaptor->isUsingNoiseFilter(), juce::dontSendNotification);
    noiseFilterButton.setColour(StyleSheet::raisedColorId, juce::Colour(switchColour));
    noiseFilterButton.onClick = [this] { adaptor->setNoiseFilter(noiseFilterButton.getToggleState()); };

    addAndMakeVisible(sharpnessKnob);
    sharpnessKnob.forceKnob = true;
    // Children without bounds: they take no space, yet keep their controls reachable through the tree.
    for (auto* knob : { &rmsSizeKnob, &avgSizeKnob, &thresholdKnob, &bendKnob })
        addAndMakeVisible(*knob);
    for (auto* knob : { &freqKnob, &bwKnob })
    {
        addAndMakeVisible(*knob);
        knob->forceKnob = true;
    }
    addAndMakeVisible(disc);

    addAndMakeVisible(controlFilterButton);
    controlFilterButton.setClickingTogglesState(true);
    controlFilterButton.setToggleState(adaptor->isUsingControlFilter(), juce::dontSendNotification);
    controlFilterButton.setColour(StyleSheet::raisedColorId, juce::Colour(switchColour));
    controlFilterButton.onClick = [this] { adaptor->setUseControlFilter(controlFilterButton.getToggleState()); };

    setInterceptsMouseClicks(false, true);
}

VinylSetupLayout::~VinylSetupLayout() = default;

void VinylSetupLayout::resized()
{
    const int w = getWidth(), h = getHeight();

    inputMeter.setBounds(w / 2, 10, 30, h - 70);
    const auto meter = inputMeter.getBounds();
    // A third of the meter is a tall panel's share; a short one would shrink the knobs to a dot, so they keep
    // the bottom row's knob height while the two still fit one above the other.
    const int knobHeight = juce::jmax(meter.getHeight() / 3, juce::jmin(rowKnobHeight, (h - 2) / 2));
    gainKnob.setBounds(meter.getRight() + 4, 0, 50, knobHeight);
    cutoffKnob.setBounds(gainKnob.getX(), gainKnob.getBottom() + 2, 50, gainKnob.getHeight());

    // The platter's column keeps its width, and with it the bottom row beneath; in a panel too short for the
    // whole square the platter shrinks to end above that row rather than lie over its knobs and take their
    // presses.
    const int s = (w - gainKnob.getRight()) - 12;
    const int columnX = w - s;
    const int side = juce::jmax(0, juce::jmin(s, h - rowKnobHeight));
    disc.setBounds(w - side, 0, side, side);
    freqGraph.setBounds(disc.getX(), disc.getBottom(), disc.getWidth(), h - 30 - disc.getBottom());

    const int q = s / 4;
    noiseFilterButton.setBounds(16, h - 30, 2 * q, 20);
    sharpnessKnob.setBounds(91, h - rowKnobHeight, q + q / 2, rowKnobHeight);
    controlFilterButton.setBounds(columnX, h - 30, 2 * q, 20);
    freqKnob.setBounds(columnX + 2 * q, h - rowKnobHeight, q, rowKnobHeight);
    bwKnob.setBounds(columnX + 3 * q, h - rowKnobHeight, q, rowKnobHeight);
}

juce::Rectangle<int> VinylSetupLayout::inStrip() const
{
    const auto meter = inputMeter.getBounds();
    return { meter.getX() - 15, meter.getY() - 15, meter.getWidth() + 30, 15 };
}

void VinylSetupLayout::paintOverChildren(juce::Graphics& g)
{
    // Asking keeps the deck's output metering running; the level itself is not shown here.
    if (auto* deck = adaptor->getDeck())
        deck->getOutputNode().getOutputLevel(-1);

    g.setColour(findColour(StyleSheet::textColorId, true).withAlpha(0.5f));
    g.setFont(juce::Font(13.0f));
    g.drawText(inText, inStrip(), juce::Justification::centred, false);
}
