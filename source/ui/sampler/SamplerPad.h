#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <functional>

// One square pad of a sample player: a frame in the player's state colour, its state icon, a small
// waveform scrolling with the play position, the download's ring and, for administrators, a mark on clips
// the store does not know. A press in the upper-left launch area presses "Launch" (or opens the audio
// browser on an empty player), a right-click opens the load and learn menu, drops load audio or effects,
// and an owned clip can be dragged out. Holds its player weakly. Message thread.
class SamplerPad : public SyncRepaintComponent,
                   public juce::ChangeListener,
                   public juce::DragAndDropTarget,
                   public juce::FileDragAndDropTarget
{
public:
    static constexpr int dragOutDistance = 100;

    explicit SamplerPad(SamplePlayer* player);
    ~SamplerPad() override;

    SamplePlayer* getSampler() const noexcept { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    MidiParam* getLaunchParam() const noexcept { return launchParam.get(); }
    bool isInLaunchArea(juce::Point<float> p) const;
    bool isDropHovering() const noexcept { return dropHover; }
    const juce::Path& getWavePath() const noexcept { return wavePath; }
    void build_wave_path(juce::Graphics& g);
    // The pad's menu, as shown on a pop-up press.
    juce::PopupMenu buildMenu();

    // The external drag of the loaded file and the audio browser each go through one function, which tests
    // replace to record the calls. Each returns the function it replaced; an empty one restores the default.
    using DragOutStarter = std::function<void(const juce::String& path)>;
    static DragOutStarter setDragOutStarter(DragOutStarter starter);
    using MenuShower = std::function<void(juce::PopupMenu&, SamplerPad&)>;
    static MenuShower setMenuShower(MenuShower shower);

    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override { repaint(); }

    bool isInterestedInDragSource(const SourceDetails&) override { return true; }
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    void itemDropped(const SourceDetails& details) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray&, int, int) override {}
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    void setDropHover(bool on);
    void endGesture();
    void openBrowser(SamplePlayer& player);
    void paintWave(juce::Graphics& g, SamplePlayer& player, juce::Colour w);
    void paintStateIcon(juce::Graphics& g, SamplePlayer& player, juce::Colour c);

    juce::WeakReference<MidiParam> launchParam;
    juce::WeakReference<InternalPlugin> sampler;
    juce::SharedResourcePointer<MySharedData> sharedData;
    bool dropHover = false;
    juce::Path wavePath, wavePathMirror;
    // The state icon as last drawn: asked of the player only when its state icon changes.
    juce::DrawablePath stateIcon;
    std::pair<SamplePlayer::Icon, bool> stateIconKey { SamplePlayer::Icon::browse, false };
    bool stateIconValid = false;
    juce::Colour stateIconColour;
    // What the still wave was built for, so a stopped pad does not rebuild it every frame.
    juce::uint64 waveKey = 0;
    bool gestureOpen = false;
    bool draggedOut = false;

    JUCE_DECLARE_NON_COPYABLE(SamplerPad)
};

// The pad menu's result: the player's load items, then the launch parameter's learn items.
void myMenuCallback(int result, SamplerPad* pad);
