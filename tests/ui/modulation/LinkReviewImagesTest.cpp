// Pictures for review: link mode over a row of knobs, the meta panel both ways, the viewer's two forms.
#include "support/ReviewImages.h"
#include "ui/modulation/MetaModPanel.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/ModStripFixture.h"
#include "ui/toolkit/QV_Slider.h"

namespace
{
juce::Image snapshot(juce::Component& c)
{
    // An image needs at least one pixel each way, so a component of zero size still gives a valid
    // picture.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff202428));
    // Paints the child components too; false means that the component's own alpha is applied.
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

using LinkReviewImages = ModStripFixture;

TEST_F(LinkReviewImages, LinkModeMetaPanelAndViewers)
{
    auto& row = openStrip();
    plugin->setMod(0, AutoMod::AUDIO);
    settle(200);
    AutoMod::Ptr audio(row.getContainer(0)->getSource());
    ASSERT_NE(audio, nullptr);

    // Four knobs: hovered, linked, unlinked, and one that takes no audio-rate modulation.
    juce::Component knobRow;
    // The array owns the knobs, as addAndMakeVisible only makes them children of the row. Declared
    // after the row, it deletes them before the row goes.
    juce::OwnedArray<QV_Slider> knobs;
    auto& params = plugin->getParamArray();
    ASSERT_GE(params.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        auto* knob = knobs.add(new QV_Slider(params[i]));
        knob->setBounds(10 + i * 70, 10, 60, 60);
        knobRow.addAndMakeVisible(knob);
    }
    // The flags belong to the plugin's parameters, so the old values are kept and put back after
    // the picture. Until then i < 3 leaves only the fourth knob without the flag.
    juce::Array<bool> rates;
    for (int i = 0; i < 4; ++i)
    {
        rates.add(params[i]->getParam()->audioRateFlag);
        params[i]->getParam()->audioRateFlag = i < 3;
    }
    audio->addLink(params[1], 0.5f);
    knobRow.setSize(300, 80);
    knobRow.setTopLeftPosition(40, 320);
    knobRow.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    knobRow.setVisible(true);
    // Link mode is set up directly in the shared state, without a click on a link button, so
    // focus, mode and colour each have to be set here.
    shared->setFocusedMod(audio.get(), false);
    shared->linkMode = true;
    shared->linkColour = audio->getColour();
    moveTo(*knobs[0]);
    settle(100);
    EXPECT_TRUE(ReviewImages::write(snapshot(knobRow), "link-mode-knobs").existsAsFile());
    shared->linkMode = false;
    audio->clearLinks();
    for (int i = 0; i < 4; ++i)
        params[i]->getParam()->audioRateFlag = rates[i];

    auto* meta = dynamic_cast<MetaModPanel*>(row.getMetaPanel());
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(ReviewImages::write(snapshot(*meta), "meta-panel-expanded").existsAsFile());
    // triggerClick only posts the click, so messages must be pumped before the collapsed panel can
    // be drawn.
    meta->getCollapseButton().triggerClick();
    settle(50);
    EXPECT_TRUE(ReviewImages::write(snapshot(*meta), "meta-panel-collapsed").existsAsFile());

    auto lfo = plugin->addMod(AutoMod::LFO);
    lfo->addLink(params[0], 0.3f);
    lfo->addLink(params[2], -0.6f);
    plugin->getMetaMod(0)->addLink(params[0], 0.5f);
    // The links are in place before the viewers are built. params[0] has two sources, the LFO at
    // 0.3 and the meta source at 0.5; the LFO has two targets, at 0.3 and -0.6.
    ModLinkViewer byParam(plugin, params[0]);
    ModLinkViewer bySource(plugin, lfo);
    EXPECT_TRUE(ReviewImages::write(snapshot(byParam), "link-viewer-parameter").existsAsFile());
    EXPECT_TRUE(ReviewImages::write(snapshot(bySource), "link-viewer-source").existsAsFile());
    lfo->clearLinks();
    plugin->getMetaMod(0)->clearLinks();
}
