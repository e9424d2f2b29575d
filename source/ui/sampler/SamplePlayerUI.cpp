/*
 * Lays out and wires the transport controls of one player, which it holds weakly and may outlive.
 * The constructor binds the buttons to the player, then listens to it for changes; each change
 * repaints the record and stack buttons and lays the panel out again. The save button opens the
 * preset panel. installMakers() registers the function that builds this panel for a player.
 */
#include "ui/sampler/SamplePlayerUI.h"

#include "framework/plugin/PluginViews.h"
#include "ui/browser/PresetSavePanel.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Lets the constructor's initialiser list ask for a parameter even when the player is null.
MidiParam* paramOf(SamplePlayer* player, int index)
{
    return player != nullptr ? player->getMidiParam(index) : nullptr;
}
} // namespace

SamplePlayerUI::SamplePlayerUI(SamplePlayer* player)
    : sampler(player), waveform(player), modeToggle(player), launchButton(player),
      playButton(std::make_unique<PlayButton>(player)), stopButton(std::make_unique<StopButton>(player)),
      recordButton(std::make_unique<QV_Button>(paramOf(player, SamplePlayer::recordParam))),
      stackButton(std::make_unique<QV_Button>(paramOf(player, SamplePlayer::stackParam)))
{
    setName("Transport");
    setRepaintsOnMouseActivity(true);
    addAndMakeVisible(waveform);

    launchButton.setAsButton(true);
    launchButton.setTooltip("Launch the current default action on the player");
    addAndMakeVisible(launchButton);
    stopButton->setAsButton(true);
    stopButton->setTooltip("Stop");
    addAndMakeVisible(*stopButton);
    playButton->setTooltip("Play");
    addAndMakeVisible(*playButton);
    recordButton->setTooltip("Record");
    addAndMakeVisible(*recordButton);
    stackButton->setTooltip("Stack - record new audio layer");
    addAndMakeVisible(*stackButton);
    addAndMakeVisible(modeToggle);

    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        saveButton.setImages(&sheet->folderPlusIcon);
    saveButton.setTooltip("save preset");
    saveButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    saveButton.addListener(this);
    // Added without being made visible, so the button stays hidden until something shows it.
    addChildComponent(saveButton);

    if (player != nullptr)
        player->addChangeListener(this);
    // Comes last because setSize() runs resized() at once, which places the children created
    // above.
    setSize(300, 180);
}

// The weak reference reads null once the player has gone, and then there is no listener to remove.
SamplePlayerUI::~SamplePlayerUI()
{
    if (auto* p = sampler.get())
        p->removeChangeListener(this);
    saveButton.removeListener(this);
}

void SamplePlayerUI::buttonClicked(juce::Button* button)
{
    auto* player = getSampler();
    if (button != &saveButton || player == nullptr)
        return;
    Screen::show(new PresetSavePanel(player), "Save Preset");
}

void SamplePlayerUI::resized()
{
    const int w = getWidth(), h = getHeight();
    // Two button rows 20 pixels apart, centred on four fifths of the height: at 180 high they
    // start at 134 and 154.
    const int rowA = 4 * h / 5 - 10, rowB = 4 * h / 5 + 10;
    // Under 100 pixels wide the waveform is hidden and only the buttons are placed.
    if (w > 99)
    {
        waveform.setVisible(true);
        waveform.setBounds(0, 0, w, h / 2 + 10);
        modeToggle.setBounds(3 * w / 4, rowA, w / 4, h / 5);
    }
    else
    {
        waveform.setVisible(false);
    }
    // The launch button is a square a third of the height, and the small buttons chain off its
    // right edge. At 300 by 180 it is 60 pixels wide, so play and record start at x 60, stop and
    // stack at 80.
    launchButton.setBounds(0, 2 * h / 3, h / 3, h / 3);
    playButton->setBounds(launchButton.getRight(), rowA, 20, 20);
    stopButton->setBounds(playButton->getRight(), rowA, 20, 20);
    recordButton->setBounds(launchButton.getRight(), rowB, 20, 20);
    stackButton->setBounds(recordButton->getRight(), rowB, 20, 20);
}

void SamplePlayerUI::paint(juce::Graphics& g)
{
    refreshColors();
    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.6f));
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::italic }, StyleSheet::standardKerning));
    // The caption follows the toggle's current bounds, in the 12 pixels just above it.
    const auto toggle = modeToggle.getBounds();
    g.drawText("mode", toggle.getX(), toggle.getY() - 12, toggle.getWidth(), 12, juce::Justification::centred, false);
}

juce::String SamplePlayerUI::getTooltip()
{
    return "Sampler \nthe basic building block of sets, this is a sample player capable of playing one-shots, loops "
           "and tracks";
}

void SamplePlayerUI::changeListenerCallback(juce::ChangeBroadcaster*)
{
    recordButton->repaint();
    stackButton->repaint();
    resized();
}

// The player's screen maker: the engine asks for it through ViewMakers, so it never includes its view.
void SamplePlayerUI::installMakers()
{
    using Of = SamplePlayer;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new SamplePlayerUI(&p); });
}
