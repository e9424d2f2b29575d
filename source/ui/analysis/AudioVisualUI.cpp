/*
 * Puts three pictures of one analyser on a single panel and lets a selector choose between them.
 * Scope and spectrogram are child components, so choosing one only switches visibility, whereas
 * the spectrum has no component of its own and is drawn by paint. Repaints for it come from the
 * vertical blank, which compares the spectrum's frame count with the one last painted.
 */
#include "ui/analysis/AudioVisualUI.h"

#include "effects/analysis/AudioVisualAP.h"
#include "framework/plugin/PluginViews.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

void AudioVisualUI::installMakers()
{
    using Of = AudioVisualAP;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new AudioVisualUI(&p); });
}

AudioVisualUI::AudioVisualUI(AudioVisualAP* p)
    : processor(p), spectrum(&p->getAnalyser()), scope(p), spectrogram(std::make_unique<Spectrogram>(&p->getHistory())),
      vBlank(this, [this] {
          // A new picture of the spectrum, not every vertical blank, is what calls for a repaint.
          const auto frames = spectrum.framesRendered.load();
          if (frames != paintedFrames && viewSelector.getSelectedId() == fftView && isShowing())
          {
              // The count moves only along with a repaint, so frames rendered while another view
              // was chosen still trigger one after switching back.
              paintedFrames = frames;
              repaint();
          }
      })
{
    getProperties().set("miniview", true);
    viewSelector.addItem("Input", inputView);
    viewSelector.addItem("FFT", fftView);
    viewSelector.addItem("Histogram", histogramView);
    viewSelector.setSelectedId(inputView, juce::dontSendNotification);
    addAndMakeVisible(scope);
    addAndMakeVisible(*spectrogram);
    addAndMakeVisible(viewSelector);
    viewSelector.onChange = [this] { refreshUI(); };
    refreshUI();
    setSize(600, 300);
}

// Members are destroyed in reverse order of declaration: vBlank goes first, so its callback can't
// meet a destroyed selector or spectrum.
AudioVisualUI::~AudioVisualUI() = default;

void AudioVisualUI::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const int id = viewSelector.getSelectedId();
    scope.setVisible(id == inputView);
    spectrogram->setVisible(id == histogramView);
    repaint();
}

void AudioVisualUI::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    if (viewSelector.getSelectedId() == fftView)
        spectrum.paintOn(g);
}

void AudioVisualUI::resized()
{
    viewSelector.setBounds(getWidth() / 2 - 30, 4, 60, 17);
    spectrum.setSize(getWidth(), getHeight());
    spectrogram->setBounds(getLocalBounds());
    scope.setBounds(getLocalBounds());
}
