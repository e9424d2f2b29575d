#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class QV_Synthesiser;

// Places a chord change on the voices that are still sounding after their keys were released. The notes
// of the change are collected for a short window; then voices already at a new note's pitch restart on
// it, and the rest glide to the remaining notes, lowest with lowest and highest with highest.
//
// One thread at a time (the synthesiser's). Storage is reserved up front, so collecting and placing never
// allocate; notes beyond the reserved count are not collected.
class SlideManager
{
public:
    struct VoiceState
    {
        int voiceIndex = -1;
        float pitch = 0.0f; // semitones
        bool released = false;
    };

    struct IncomingNote
    {
        juce::MPENote note;
        float pitch = 0.0f; // the note's initial note number
    };

    struct GlideTrajectory
    {
        int voiceIndex = -1;
        float startPitch = 0.0f;
        float targetPitch = 0.0f;
        juce::MPENote note;
    };

    // The window is counted in whatever unit the caller passes to moveTimer.
    static constexpr float defaultWindow = 15.0f;
    static constexpr float defaultBreadthTolerance = 24.0f; // semitones
    // A voice within this many semitones of a new note is already there.
    static constexpr float commonToneTolerance = 0.01f;
    static constexpr int reservedNotes = 128;

    SlideManager();
    ~SlideManager();

    // Where placed notes are started; nothing is started while this is null.
    void setSynthesiser(QV_Synthesiser* s) noexcept { synthesiser = s; }

    void noteOn(const juce::MPENote& note);
    void noteOff(int noteId);
    // Adds elapsed time; when the window is full, the collected notes are placed.
    void moveTimer(float elapsed);
    void processCollection();

    void updateActiveVoices(const std::vector<VoiceState>& voices);
    // Restarts each voice that already sounds a note's pitch on that note; both leave their lists.
    void isolateCommonTones(std::vector<VoiceState>& voices, std::vector<IncomingNote>& notes);
    // Pairs ascending voices with ascending notes and starts them gliding.
    void computeGlideTrajectories(const std::vector<VoiceState>& voices, const std::vector<IncomingNote>& notes);
    // Whether the chord's spread and the voices' spread differ by no more than the breadth tolerance.
    bool checkBreadthGate(const std::vector<VoiceState>& voices, const std::vector<IncomingNote>& notes) const;

    bool isCollecting() const noexcept { return collecting; }
    const std::vector<GlideTrajectory>& getTrajectories() const noexcept { return trajectories; }
    const std::vector<IncomingNote>& getIncomingNotes() const noexcept { return incomingNotes; }

    float window = defaultWindow;
    float breadthTolerance = defaultBreadthTolerance;

private:
    void start(int voiceIndex, const juce::MPENote& note, const GlideTrajectory* glide);

    QV_Synthesiser* synthesiser = nullptr;
    bool collecting = false;
    float elapsed = 0.0f;

    std::vector<VoiceState> activeVoices;
    std::vector<IncomingNote> incomingNotes;
    std::vector<GlideTrajectory> trajectories;
    std::vector<int> releasedNoteIds;

    // Working copies for processCollection.
    std::vector<VoiceState> voicesLeft;
    std::vector<IncomingNote> notesLeft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SlideManager)
};
