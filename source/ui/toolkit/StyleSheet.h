#pragma once

#include <array>
#include <vector>

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The plug-in's look-and-feel. Every colour it hands out comes from one base colour: buildColors() derives a
// palette of fifteen colours from it and publishes them under the ids below and under JUCE's widget ids, and
// rebuilds the drawn icons, several of which take palette colours. One instance is the process's default
// look-and-feel; a few panels keep a private one rebuilt from their own colour. A panel-owned sheet belongs
// to its panel, which clears its look-and-feel before deleting it. Message thread only.
class StyleSheet : public juce::LookAndFeel_V4
{
public:
    // The palette's colour ids, read with findColour on a component or on the look-and-feel. The numbers in
    // the range that are not listed are never set.
    enum ColorIds
    {
        backgroundColorId = 10000,
        panelColorId = 10001,
        outlineColorId = 10002,
        accentColorId = 10005,
        textColorId = 10006,
        secondTextColorId = 10007,
        textAccent25ColorId = 10008,
        textAccent50ColorId = 10009,
        textAccent75ColorId = 10010,
        panelShadowColorId = 10017,
        raisedColorId = 10020,
        baseColorId = 10021, // the colour the palette was built from
        linkColorId = 10023,
        redColorId = 10024,
        greenColorId = 10025,
        blueColorId = 10026,
        greyColorId = 10027,
        yellowColorId = 10028,
        lightBlueColorId = 10029,
        orangeRedColorId = 10030,
        headerFillColorId = 10031,
        headerTextColorId = 10032,
        whiteColorId = 10033,
        deepBackgroundColorId = 10034
    };

    // Fifteen colours derived from one base colour, in this order.
    struct ColorPalette
    {
        juce::Colour seed;           // the base made opaque
        juce::Colour base;           // the base made opaque, published as baseColorId
        juce::Colour background;     // main background
        juce::Colour deepBackground; // recessed surfaces: list boxes, menus, combo boxes
        juce::Colour panel;          // raised panel surface
        juce::Colour raised;         // a further raised surface
        juce::Colour outline;        // outlines and borders
        juce::Colour accent;         // from the complementary hue
        juce::Colour text;
        juce::Colour secondText;
        juce::Colour textAccent25; // text moved 25 % towards the accent
        juce::Colour textAccent50;
        juce::Colour textAccent75;
        juce::Colour textCopy;
        juce::Colour raisedCopy;

        static constexpr size_t numColours = 15;
        std::array<juce::Colour, numColours> asArray() const;
    };

    // One JUCE widget colour id and the colour the palette gives it.
    struct WidgetColour
    {
        int id;
        juce::Colour colour;
    };

    // The two embedded cuts of the one typeface family, shared by every style sheet of the process.
    struct Typefaces
    {
        Typefaces();
        juce::Typeface::Ptr regular;
        juce::Typeface::Ptr italic;
    };

    // The font request of getFont (JUCE 7 has no FontOptions of its own).
    struct FontOptions
    {
        float height = 12.0f;
        int styleFlags = juce::Font::plain;
    };

    static constexpr float standardKerning = 0.075f;
    static constexpr size_t numIcons = 105;

    StyleSheet();
    ~StyleSheet() override;

    //==== Palette =======================================================================================
    // The base colour of a new sheet.
    static juce::Colour defaultBaseColour();

    // The palette of a base colour; its alpha is ignored.
    static ColorPalette buildPalette(juce::Colour base);

    // Rebuilds everything that follows the base colour: palette, colour ids, JUCE's widget colours and the
    // icons. Components are not told; the caller sends the look-and-feel change.
    void buildColors(juce::Colour base);

    // Maps the stored palette (not the colour ids, which an editor may have overridden) onto JUCE's widget ids.
    void refreshComponentColors();

    // JUCE's widget colours for a palette, in the order they are set; where an id repeats, the later stands.
    static std::vector<WidgetColour> widgetColours(const ColorPalette& palette, juce::Colour linkColour);

    const ColorPalette& getPalette() const noexcept { return palette; }

    // Stored with the editor's settings; nothing changes them.
    float getContrast() const noexcept { return contrast; }
    float getSaturation() const noexcept { return saturation; }

    //==== Fonts =========================================================================================
    // Every font resolves to one of the two embedded cuts: italic or not, whatever family or weight it names.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    static juce::Font getFont(FontOptions options, float kerning);

    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Font getLabelFont(juce::Label& label) override;

    const Typefaces& getTypefaces() const noexcept { return *typefaces; }

    //==== Drawing of JUCE's widgets (source/ui/lookandfeel/) ==========================================
    // Surfaces are translucent over what lies behind, and several colours drift slightly in hue with the
    // widget's position or size. A widget of no width or height draws nothing.
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                       int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    // Unlit blocks stay dim, so that a meter with no signal (or no device) does not read as full.
    void drawLevelMeter(juce::Graphics&, int width, int height, float level) override;
    void playAlertSound() override; // silent

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& ignored, bool isMouseOver,
                              bool isMouseDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isMouseDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isMouseDown) override;
    void drawDrawableButton(juce::Graphics&, juce::DrawableButton&, bool isMouseOver, bool isMouseDown) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    // Not called by this look-and-feel's own slider drawing.
    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
    void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                          float endAngle, juce::Slider&) override;

    void drawTreeviewPlusMinusBox(juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                  bool isOpen, bool isMouseOver) override;
    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void preparePopupMenuWindow(juce::Component& window) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    // A rounded field showing at most four characters; nothing calls it.
    void drawLabelRoundingNumeric(juce::Graphics&, juce::Label&);

    juce::Rectangle<int> getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    // A first line before a line break is drawn as a bold title.
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame(juce::Graphics&, int w, int h, const juce::BorderSize<int>& border) override;
    int getTabButtonBestWidth(juce::TabBarButton&, int tabDepth) override;
    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    //==== Icons =========================================================================================
    // Rebuilds every icon's path, colours and width from the current palette. A component that copied an
    // icon keeps the old colours until it takes a fresh copy.
    void buildIcons();

    struct IconEntry
    {
        const char* name;
        juce::DrawablePath StyleSheet::*icon;
    };
    // Every icon member with its name, in member order.
    static const std::array<IconEntry, numIcons>& getIconTable();

    juce::DrawablePath onOffIcon, onOffActiveIcon, lightningIcon, recordIcon, recordOnIcon, bigDotIcon, bigDotOnIcon,
        layersIcon, playIcon, pauseIcon, playOnIcon, playOutlineIcon, dotRingIcon, stopIcon, closeIcon, skipForwardIcon,
        skipBackIcon, stopOnIcon, uploadIcon, downloadIcon, folderPlusIcon, shareIcon, trayRightIcon, trayLeftIcon,
        removeIcon, loopIcon, loopPlainIcon, loopActiveIcon, targetIcon, targetPlainIcon, targetActiveIcon, blockedIcon,
        blockedRedIcon, rampIcon, rampOnIcon, swapIcon, forwardIcon, forwardOnIcon, backIcon, backOnIcon, popOutIcon,
        listIcon, listOnIcon, layoutIcon, pianoIcon, menuIcon, pagesIcon, pagesOnIcon, arrowUpIcon, arrowRightIcon,
        arrowUpOnIcon, arrowDownIcon, arrowDownOnIcon, homeIcon, homeOnIcon, globeIcon, globeOnIcon, starIcon,
        keyboardIcon, soundIcon, gridIcon, addIcon, smallCrossIcon, diagonalArrowIcon, folderShapeIcon, fileIcon,
        paramIcon, fadersIcon, lockIcon, pinIcon, dotIcon, triggerArrowIcon, leftRightIcon, upDownIcon, noteIcon,
        ringIcon, priceIcon, tickIcon, searchIcon, zoomInIcon, cameraIcon, cloudIcon, packIcon, personIcon,
        envelopeIcon, slidersIcon, noiseIcon, sineIcon, colorsIcon, settingsIcon, linkIcon, refreshIcon, stepsIcon,
        envFollowIcon, automationIcon;
    // The filter shapes, which fade out at their left and right ends.
    juce::DrawablePath lowPassIcon, highPassIcon, peakIcon, notchIcon, lowShelfIcon, highShelfIcon, peakNotchIcon,
        peakWidthIcon, notchWidthIcon, peakNotchWidthIcon;

    //==== Installation ==================================================================================
    // Makes a new style sheet the process's default look-and-feel unless the default already is one.
    // It stays the default until JUCE shuts down, and is deleted then. Message thread.
    static void installAsDefault();

    static bool isDefault();

    // The component's palette colour, or the fallback when its look-and-feel does not define the id.
    static juce::Colour paletteColour(const juce::Component& component, int colourId, juce::Colour fallback);

private:
    void setPaletteIds();
    void setSchemeEntries();
    void buildFilterIcons(juce::Colour textColour);

    juce::SharedResourcePointer<Typefaces> typefaces;
    ColorPalette palette {};
    const float contrast = 0.0f;
    const float saturation = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StyleSheet)
};
