#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

// An editable function from x to y made of breakpoints, each joined to the next by a straight or a bent
// segment. Edited and painted on the message thread, loaded on the load thread, evaluated on the audio
// thread. Every access to the nodes holds the node list's lock; the audio thread only ever try-locks it
// and, when an edit holds it, keeps the value it produced last, so it never waits and never reads a node
// an editor is deleting.
class Curve : public juce::ChangeBroadcaster
{
public:
    struct ControlNode
    {
        bool active = false; // marked by the editor; no part in evaluation
        float x = 0.5f;
        float y = 0.5f;
        float curve_x = 0.5f;  // horizontal place of the bend handle, for the editor
        float curve_y = 0.5f;  // bend of the segment starting here: 0.5 straight
        int32_t curveType = 1; // 0 straight, 1 bent

        ControlNode() = default;
        ControlNode(float nx, float ny) : x(nx), y(ny) {}

        // A missing or non-finite property keeps the present value.
        void loadScene(const juce::ValueTree& tree);
        void saveScene(juce::ValueTree tree) const;
    };

    struct ControlPtSorter
    {
        static int compareElements(const ControlNode* a, const ControlNode* b) noexcept
        {
            return a->x < b->x ? -1 : (b->x < a->x ? 1 : 0);
        }
    };

    using NodeArray = juce::OwnedArray<ControlNode, juce::CriticalSection>;

    // Scenes never grow a curve beyond this many nodes.
    static constexpr int maxNodes = 1024;
    static constexpr int pathPoints = 500;

    Curve();
    ~Curve() override;

    //==== Audio thread ===============================================================================
    // The value at x. Under a try-lock: while an edit holds the lock it returns the value it gave last.
    float getValueAt(float x, bool rememberAsPlayhead);

    // Evaluates many points under one try-lock: a block of a source costs one lock, not one per sample.
    class BlockReader
    {
    public:
        explicit BlockReader(Curve& c) noexcept;
        ~BlockReader();
        // False while an edit holds the lock: then valueAt gives the curve's last value.
        bool isReading() const noexcept { return locked; }
        float valueAt(float x) noexcept;

    private:
        Curve& curve;
        bool locked;
        JUCE_DECLARE_NON_COPYABLE(BlockReader)
    };

    //==== Message and load threads ===================================================================
    // Sorts the nodes, rebuilds the display path over [start, end) and announces the change.
    void refreshCurve(float start, float end);
    void loadScene(const juce::ValueTree& tree);
    void saveScene(juce::ValueTree tree);

    // Editors add, move and remove nodes under this lock, then call refreshCurve.
    NodeArray& getNodes() noexcept { return nodes; }
    const juce::CriticalSection& getLock() const noexcept { return nodes.getLock(); }
    int getNumNodes() const { return nodes.size(); }
    ControlNode getNode(int index) const; // a copy; default node when out of range

    // A copy of the display path, taken under the lock (scene loading rebuilds it on another thread).
    juce::Path getPath() const;

    //==== Any thread =================================================================================
    float getPlayhead() const noexcept { return playhead.load(std::memory_order_relaxed); }
    void setPlayhead(float p) noexcept { playhead.store(p, std::memory_order_relaxed); }
    float getWindowLength() const noexcept { return windowLength.load(std::memory_order_relaxed); }
    void setWindowLength(float w) noexcept { windowLength.store(w, std::memory_order_relaxed); }
    float getRescaleFactor() const noexcept { return rescaleFactor.load(std::memory_order_relaxed); }
    void setRescaleFactor(float f) noexcept { rescaleFactor.store(f, std::memory_order_relaxed); }

    static const juce::Identifier numPtsId, windowLengthId, activeId, xId, yId, curveXId, curveYId, curveTypeId;

private:
    // Caller holds the lock. An empty curve is 0.
    float evaluateLocked(float x) const noexcept;
    float scaled(float x) const noexcept;

    NodeArray nodes;
    juce::Path path;
    std::atomic<float> playhead { 0.0f };
    std::atomic<float> windowLength { 1.0f };
    std::atomic<float> rescaleFactor { 1.0f };
    std::atomic<float> lastValue { 0.0f };

    JUCE_DECLARE_NON_COPYABLE(Curve)
};
