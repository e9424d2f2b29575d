/*
 * Makes the update table's links and buttons and paints the cells around them. Each paint calls
 * updateRows, which adds what a new row lacks, refreshes the button states and grows the panel;
 * paint then draws the row backgrounds and the two version columns. Both work from the same column
 * width, a quarter of the panel's width less 40, so that the components and the painted cells line
 * up.
 */
#include "framework/shared/MySharedData.h"
#include "ui/account/UpdatePanel.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
juce::Colour cellColour(const juce::Component& c, int row)
{
    // Each row turns the hue a further 0.02 of the circle, so row 5 is a tenth of a turn from row
    // 0.
    return StyleSheet::paletteColour(c, StyleSheet::backgroundColorId, juce::Colours::black)
        .withAlpha(0.9f)
        .withRotatedHue(0.02f * static_cast<float>(row));
}
} // namespace

void UpdatePanel::updateRows()
{
    const int n = versions.getNumChildren();
    if (n == 0)
    {
        // Nothing has arrived yet, so the panel only makes sure that the waiting text has room.
        if (getHeight() < waitingHeight)
            setSize(getWidth(), waitingHeight);
        return;
    }

    // At a width of 500 c is 115 and a cell 113 wide; the columns start at 20, 135, 250 and 365,
    // the last holding the buttons.
    const float c = columnWidth();
    const int cellW = static_cast<int>(c - 2.0f);
    const juce::SharedResourcePointer<MySharedData> shared;
    for (int i = 0; i < n; ++i)
    {
        const int y = firstRowY + rowPitch * i;
        const auto product = versions.getChild(i)["product"].toString();
        // The index equals the count only for a row not made yet, so repeated paints do not add it
        // twice. Link and button are added together and share the row's index, which buttonClicked
        // relies on.
        if (i == actionButtons.size())
        {
            auto* link = productLinks.add(new OpenedLink(
                product, juce::URL(shared->getServiceSettings().getProductsAddress() + productKey(product))));
            addAndMakeVisible(link);
            link->setBounds(20, y, cellW, rowHeight);

            auto* button = actionButtons.add(new juce::TextButton("Download", "Download"));
            button->setColour(juce::TextButton::buttonColourId, juce::Colours::orange);
            button->setToggleState(true, juce::dontSendNotification);
            button->setConnectedEdges(juce::Button::ConnectedOnLeft);
            addAndMakeVisible(button);
            button->addListener(this);
        }
        setButtonState(i);
        actionButtons[i]->setBounds(static_cast<int>(3.0f * c + 20.0f), y, cellW, rowHeight);
    }

    // Three products need 34 + 66 + 45 = 145 pixels, so the default height of 550 is enough for up
    // to 21; with 22 the panel grows to 563.
    const int needed = firstRowY + rowPitch * n + bottomMargin;
    if (needed > getHeight())
        setSize(getWidth(), needed);
}

void UpdatePanel::setButtonState(int row)
{
    auto& button = *actionButtons[row];
    const auto entry = versions.getChild(row);
    const auto product = entry["product"].toString();
    // The text is read as a number: "1.25" gives 1.25, and a missing version gives 0.
    const float available = entry["version"].toString().getFloatValue();
    const auto installer = getUpdateFileForURL(juce::URL(entry["download"].toString()));

    if (! isInstalled(product))
    {
        // An empty file stands for an address with no usable name, so it is ruled out before
        // looking on disk. An installer already there changes the caption from "Download" to
        // "Install".
        if (installer != juce::File() && installer.existsAsFile())
        {
            button.setButtonText("Install");
            button.setColour(juce::TextButton::textColourOffId,
                             StyleSheet::paletteColour(*this, StyleSheet::accentColorId, juce::Colours::orange));
        }
        else
            button.setButtonText("Download");
        return;
    }

    const float installed = getInstalledVersion(product);
    // With 1.2 installed and 1.3 available the button offers the update; with 1.3 on both sides it
    // is disabled as up to date.
    if (installed < available)
    {
        button.setButtonText("Get Update");
        button.setColour(juce::TextButton::buttonColourId, juce::Colours::green);
        button.setColour(StyleSheet::raisedColorId, juce::Colours::yellowgreen);
        button.setToggleState(true, juce::dontSendNotification);
    }
    else if (! (installed > available))
    {
        button.setButtonText("Up To Date");
        button.setEnabled(false);
        button.setColour(StyleSheet::raisedColorId, juce::Colours::lightgrey);
        button.setColour(juce::TextButton::buttonColourId, juce::Colours::lightgrey);
        // The installed version matches the one on offer, so the installer is no longer needed.
        if (installer != juce::File() && installer.existsAsFile())
            installer.deleteFile();
    }
}

juce::String UpdatePanel::getWaitingText() const
{
    // Each quarter of a second adds a dot, from one to four: at 600 ms into the second 600 / 250
    // is 2, which makes three dots on either side of the text.
    const int dots = static_cast<int>((juce::Time::getMillisecondCounter() % 1000) / 250) + 1;
    const auto dotText = juce::String::repeatedString(".", dots);
    // Still asking, but a service the requests cannot reach is not "being checked".
    const auto* waiting = ServiceReachability::isReachable() ? " Checking Online " : " Offline ";
    return dotText + waiting + dotText;
}

void UpdatePanel::paint(juce::Graphics& g)
{
    refreshColors();
    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    const int n = versions.getNumChildren();
    if (n == 0)
    {
        g.setColour(text);
        g.setFont(15.0f);
        g.drawText(getWaitingText(), getLocalBounds(), juce::Justification::centred, true);
    }

    const float c = columnWidth();
    const int cw = static_cast<int>(c);
    g.setColour(text);
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    g.drawText("Software", 20, 10, cw, 20, juce::Justification::centred, true);
    g.drawText("Installed", static_cast<int>(c + 20.0f), 10, cw, 20, juce::Justification::centred, true);
    g.drawText("Available", static_cast<int>(2.0f * c + 20.0f), 10, cw, 20, juce::Justification::centred, true);

    // Runs before the cells are drawn, so a row's components and cells appear together. Child
    // components are painted after their parent's paint, so the links lie on top of the cells
    // filled below.
    updateRows();

    const int cellW = static_cast<int>(c - 2.0f);
    g.setFont(15.0f);
    for (int i = 0; i < n; ++i)
    {
        const int y = firstRowY + rowPitch * i;
        const auto entry = versions.getChild(i);
        g.setColour(cellColour(*this, i));
        // Only the background is painted in the first column; the product's name is the link's own
        // text.
        g.fillRect(20, y, cellW, rowHeight);
        for (int column = 1; column <= 2; ++column)
        {
            const juce::Rectangle<int> cell(static_cast<int>(column * c + 20.0f), y, cellW, rowHeight);
            g.setColour(cellColour(*this, i));
            g.fillRect(cell);
            // Column 1 holds the installed version, 0.00 for a product that is not installed, and
            // column 2 the available one. Both show two decimals, so 1.5 reads "1.50".
            const float version = column == 1 ? getInstalledVersion(entry["product"].toString())
                                              : entry["version"].toString().getFloatValue();
            g.setColour(text);
            g.drawText(juce::String(version, 2), cell, juce::Justification::centred, true);
        }
    }
}
