/*
 * Turns mouse and button input on one table cell into previews, drags, focus changes and
 * purchases. A press first tells the table which item has the focus and then starts or stops the
 * shared preview player; moving far enough starts one drag per gesture. A purchase goes through
 * the table, which also tells by its search type what kind of item is being bought. The node is
 * shared with the table, so a property set here is seen there too.
 */
#include "ui/store/CellComponent.h"

#include "framework/shared/MySharedData.h"
#include "sampler/AudioPlayer.h"
#include "ui/store/StoreFormat.h"
#include "ui/store/ValueTreeTable.h"
#include "ui/toolkit/StyleSheet.h"

CellComponent::CellComponent(ValueTreeTable* owner, juce::ValueTree item, juce::String column)
    : node(std::move(item)), columnName(std::move(column)), table(owner)
{
    setRepaintsOnMouseActivity(true);
    setInterceptsMouseClicks(true, true);
    // The button exists in all cells but is added and shown only in a price cell; paint relies on
    // its visibility to decide whether to move the text aside.
    if (isPriceCell())
    {
        // Without the application's own style the button has no picture but still takes clicks.
        if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
            buyButton.setImages(&sheet->priceIcon);
        buyButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        buyButton.setColour(StyleSheet::raisedColorId, juce::Colours::transparentBlack);
        buyButton.addListener(this);
        addAndMakeVisible(buyButton);
        updateBuyButton();
    }
}

// The price is cut to a whole number before the test, so "4.99" counts as 4 and leaves the button
// enabled. It runs again at each paint, which picks up a change of "owned" made elsewhere.
void CellComponent::updateBuyButton()
{
    // Only whole prices are sold here: a price below one (0.99) cannot be bought from the table.
    buyButton.setEnabled(! (bool) node["owned"] && (int) node["price"].toString().getDoubleValue() != 0);
}

CellComponent::~CellComponent() { buyButton.removeListener(this); }

// Points the cell at another tree node and leaves the old node's contents alone. The button is
// updated after the swap because it reads the new node.
void CellComponent::refreshNode(juce::ValueTree newNode)
{
    node = std::move(newNode);
    updateBuyButton();
    repaint();
}

bool CellComponent::isNameCell() const
{
    return columnName.equalsIgnoreCase("name") || columnName.equalsIgnoreCase("title");
}

bool CellComponent::isPriceCell() const { return columnName.equalsIgnoreCase("price"); }

bool CellComponent::hasPlayIcon() const
{
    // Items whose address ends in ".fx" get no icon, though a press in the same place is not held
    // back by this test.
    const auto asset = getNodeAssetURL();
    return isNameCell() && asset.isNotEmpty() && ! asset.endsWithIgnoreCase(".fx");
}

bool CellComponent::isCurrentlyPreviewing() const
{
    const auto* player = sharedData->getExistingPreviewPlayer();
    if (player == nullptr || ! player->isPlaying())
        return false;
    const auto asset = getNodeAssetURL();
    const auto playing = player->getPlayingItem();
    // The player may name its item by the plain text or by the full web address, since mouseDown
    // hands it one or the other.
    return asset.isNotEmpty() && (playing == asset || playing == juce::URL(asset).toString(true));
}

// A square at the left edge, as wide as the cell is high; paint shifts the price text by the same
// width.
void CellComponent::resized() { buyButton.setBounds(0, 0, getHeight(), getHeight()); }

//==== Mouse ==========================================================================================

void CellComponent::mouseDown(const juce::MouseEvent& e)
{
    if (table != nullptr)
        table->setFocusedItem(node, false);
    // This holds for any column of the playing item, so a press anywhere in its cells stops it.
    // Starting needs a press in the left square of a name cell, where the icon is drawn.
    if (isCurrentlyPreviewing())
    {
        sharedData->getPreviewPlayer()->stop();
    }
    else if (isNameCell() && e.getMouseDownX() < getHeight())
    {
        const auto asset = getNodeAssetURL();
        if (auto* player = sharedData->getPreviewPlayer(); player != nullptr && asset.isNotEmpty())
        {
            // The two overloads matter: a web address must arrive as a URL, a local path as text.
            if (StoreFormat::isWebAddress(asset))
                player->play(juce::URL(asset));
            else
                player->play(asset);
        }
    }
    repaint();
}

void CellComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    if (table != nullptr)
        table->setFocusedItem(node, true);
}

void CellComponent::mouseDrag(const juce::MouseEvent& e)
{
    // Drag events keep coming while the button is held, so small movements and a drag already
    // running in the table are ignored.
    if (table == nullptr || table->isDragAndDropActive() || e.getDistanceFromDragStart() < dragThreshold)
        return;
    // The press time stays the same through a gesture and so identifies it; a second drag cannot
    // start until the mouse is pressed again.
    const auto gesture = e.mouseDownTime.toMilliseconds();
    const auto description = getPath();
    if (gesture == dragGesture || description.isEmpty())
        return;
    // Noted only once there is something to drag, so an item without a path does not use up the
    // gesture.
    dragGesture = gesture;
    lastDragDescription = description;
    startDragging(description, this, juce::ScaledImage(makeDragImage()), true);
}

juce::Image CellComponent::makeDragImage() const
{
    // The image starts out transparent, which keeps the corners outside the rounded shape clear.
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    juce::Graphics g(image);
    const auto area = image.getBounds().toFloat().reduced(1.0f);
    const auto panel = findColour(StyleSheet::panelColorId);
    g.setColour(panel);
    g.fillRoundedRectangle(area, 4.0f);
    g.setGradientFill(
        { panel.withMultipliedBrightness(1.4f), 0.0f, 0.0f, panel.withMultipliedBrightness(0.7f), 0.0f, 20.0f, false });
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    const auto label = node.hasProperty("title") ? node["title"].toString() : node["name"].toString();
    g.drawText(label, 4, 0, 192, 20, juce::Justification::centredLeft, true);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.drawRect(image.getBounds());
    return image;
}

//==== Buying =========================================================================================

void CellComponent::buttonClicked(juce::Button* button)
{
    if (button == &buyButton)
        buy();
}

void CellComponent::buy()
{
    if (table == nullptr)
        return;
    const auto items = table->getItems();
    const int id = node.getProperty("id", -1);
    // Without a search type the items are treated as clips, and one without an id is not bought.
    if (! items.hasProperty("searchtype"))
    {
        if (node.hasProperty("id"))
            table->purchase_clip(id);
        return;
    }
    const auto type = items["searchtype"].toString();
    if (type == "presets")
    {
        // A refused purchase leaves the item as it was.
        if (table->purchase_QV_preset(id))
        {
            // Setting the property notifies the table through the shared node, and the next paint
            // disables the button because the item is owned.
            node.setProperty("owned", true, nullptr);
            repaint();
        }
    }
    else if (type == "clips")
    {
        table->purchase_clip(id);
    }
}
