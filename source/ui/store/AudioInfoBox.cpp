/*
 * Turns a record placed in the item tree into the clip or pack on show, keeps it in step with the
 * service's answers, and sends purchases. The first child of the tree decides which of the two it
 * is, and a clip also starts a request for its record. Answers come back through the change
 * callback, which may swap the tree's child and so run the child-added handler again. Buying reads
 * the same tree and pack, checks the balance, then purchases and requests the record once more.
 */
#include "ui/store/AudioInfoBox.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "ui/toolkit/ImageBox.h"

namespace
{
bool addressIs(const API_Adaptor::Response& answer, const char* path)
{
    // The address is taken without its parameters, so a query after the path does not spoil the
    // match on its ending.
    return answer.url.toString(false).endsWith(path);
}

void colourButton(juce::TextButton& button, juce::Colour on, juce::Colour text)
{
    button.setColour(juce::TextButton::buttonOnColourId, on);
    button.setColour(juce::TextButton::textColourOffId, text);
    button.setColour(juce::TextButton::textColourOnId, text);
}

float priceOf(const juce::ValueTree& node)
{
    // A record without a price, or no record at all, costs ten million rather than 0, so an
    // ordinary balance fails the check in buy. A text such as "$12.50" gives 12.5.
    if (! node.hasProperty("price"))
        return AudioInfoBox::missingPrice;
    return node["price"].toString().removeCharacters("$").getFloatValue();
}
} // namespace

AudioInfoBox::AudioInfoBox(juce::ValueTree itemTree)
    : item(std::move(itemTree)), pictureBox1(std::make_unique<ImageBox>()), pictureBox2(std::make_unique<ImageBox>())
{
    for (auto* button : { &buyClip, &buyPack, &viewPack })
    {
        button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        addChildComponent(button);
    }
    buyClip.addListener(this);
    buyPack.addListener(this);
    viewPack.setVisible(true);
    colourButton(buyClip, juce::Colours::darkblue.withMultipliedBrightness(0.7f), juce::Colours::lightblue);
    colourButton(buyPack, juce::Colours::indigo.withMultipliedBrightness(0.6f),
                 juce::Colours::purple.withSaturation(0.3f).withBrightness(0.9f));
    colourButton(viewPack, juce::Colours::darkorange.withMultipliedBrightness(0.4f),
                 juce::Colours::gold.withSaturation(0.3f).withBrightness(0.9f));

    // Stays hidden until paintClip finds a thumbnail link for it.
    addChildComponent(*pictureBox1);
    addAndMakeVisible(*pictureBox2);
    setOpaque(true);
    item.addListener(this);
    api.addChangeListener(this);
}

AudioInfoBox::~AudioInfoBox()
{
    // The listener goes before the client is shut down, so a change sent during shutDown cannot
    // reach a half-destroyed box.
    api.removeChangeListener(this);
    item.removeListener(this);
    buyClip.removeListener(this);
    buyPack.removeListener(this);
    api.shutDown();
}

void AudioInfoBox::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&)
{
    // A tree listener also hears of children added deeper down; only direct children of the item
    // count.
    if (parent != item)
        return;
    // The first child is judged, not the added one: a record appended behind another changes
    // nothing on show.
    const auto first = item.getChild(0);
    if (first.hasProperty("pack_name"))
    {
        // Clip and pack are set together so that a new pack does not leave the previous clip on
        // screen. The clip branch likewise empties the pack, which stays empty until its own
        // answer arrives.
        clip = {};
        pack = first;
    }
    else if (first.hasProperty("audio_file"))
    {
        clip = first;
        pack = {};
        api.getClipInfo(first.getProperty("id", -1), false, false);
    }
    repaint();
}

void AudioInfoBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &api)
        return;
    if (api.getNumResponses() >= 10)
        api.removeOldResponses();
    // This is a copy of the list, so removing responses inside the loop does not shift the indices
    // being walked.
    const auto answers = api.getResponses();
    for (int i = answers.size(); --i >= 0;)
    {
        const auto& answer = answers.getReference(i);
        if (addressIs(answer, "clip/get_audio_info/"))
        {
            // Such an answer is passed over but not removed, so it is looked at again at the next
            // change.
            if (item.getNumChildren() == 0 || (answer.tree.getNumChildren() == 0 && ! answer.tree.hasProperty("id")))
                continue;
            // Handled once: the same answer seen again would ask for the pack again.
            api.removeResponse(answer);
            const auto first = item.getChild(0);
            if (first.hasProperty("id"))
            {
                const int id = first["id"];
                const int packId = pack.getProperty("id", -1);
                if (packId == -1 || packId != id)
                    api.getAudioPackInfo(id);
                // Putting a record with the same id back would run valueTreeChildAdded, request
                // the clip again and go round without end.
                if ((int) first["id"] == (int) answer.tree["id"])
                    break;
            }
            // The old child must go first, because readers take child 0. Appending calls
            // valueTreeChildAdded at once, before the loop goes on.
            item.removeAllChildren(nullptr);
            item.appendChild(answer.tree.createCopy(), nullptr);
        }
        else if (addressIs(answer, "clip/get_pack_info/"))
        {
            api.removeResponse(answer);
            pack = answer.tree.createCopy();
            repaint();
        }
    }
}

void AudioInfoBox::buttonClicked(juce::Button* button)
{
    if (button == &buyClip)
        buy(false);
    else if (button == &buyPack)
        buy(true);
}

void AudioInfoBox::buy(bool wholePack)
{
    // The balance is the user data's own, where the purchases store what the service reports.
    const auto user = sharedData->getUserData();
    const auto price = priceOf(item.getChild(0));
    // A price equal to the balance passes. Without a known balance the purchase is refused,
    // whatever the price.
    if (! user.hasProperty("balance") || price > sharedData->getUserBalance())
    {
        displayMessageWindow("Not Enough Cash in your Account");
        return;
    }
    const auto first = item.getChild(0);
    if (! wholePack)
    {
        const int id = first.getProperty("id", -1);
        api.purchaseAudioClip(id);
        api.getClipInfo(id, false, false);
        return;
    }
    // A loaded pack supplies the id; before one has arrived the item's first child does. With no
    // pack and no id, nothing is sent.
    int id = -1;
    if (pack.isValid())
        id = pack.getProperty("id", -1);
    else if (first.hasProperty("id"))
        id = first["id"];
    else
        return;
    api.purchaseAudioPack(id);
    api.getAudioPackInfo(id);
}
