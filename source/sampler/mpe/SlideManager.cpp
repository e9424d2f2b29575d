/*
 * Gathers notes until moveTimer has counted a full window, then matches them against the last
 * voice snapshot and restarts voices on them. updateActiveVoices has to supply that snapshot
 * before the window closes, because processCollection works on copies of it and of the collected
 * notes. isolateCommonTones first takes out the voices that already have the right pitch; what
 * remains is sorted and paired by computeGlideTrajectories. Both hand their pairs to start, where
 * the synthesiser is called.
 */
#include "sampler/mpe/SlideManager.h"

#include "sampler/mpe/QV_GlideVoice.h"
#include "sampler/mpe/QV_Synthesiser.h"

#include <algorithm>
#include <cmath>

namespace
{
// Takes the capacity as a hard limit: a push_back on a full vector would reallocate, so the item
// is dropped instead.
template <typename T>
void pushWithinReserve(std::vector<T>& v, const T& item)
{
    if (v.size() < v.capacity())
        v.push_back(item);
}

template <typename T>
void copyWithinReserve(std::vector<T>& to, const std::vector<T>& from)
{
    // clear keeps the capacity, so the copy reuses the target's storage; plain assignment from a
    // longer list could allocate.
    to.clear();
    for (const auto& item : from)
        pushWithinReserve(to, item);
}
} // namespace

SlideManager::SlideManager()
{
    for (auto* v : { &activeVoices, &voicesLeft })
        v->reserve(reservedNotes);
    for (auto* v : { &incomingNotes, &notesLeft })
        v->reserve(reservedNotes);
    trajectories.reserve(reservedNotes);
    releasedNoteIds.reserve(reservedNotes);
}

SlideManager::~SlideManager() = default;

void SlideManager::noteOn(const juce::MPENote& note)
{
    // The first note of a change opens the window and later ones do not extend it: with a window
    // of 15, a note arriving at 10 waits 5 more. Releases noted since the last window are
    // forgotten here, or they could strike out a new note with the same id.
    if (! collecting)
    {
        collecting = true;
        elapsed = 0.0f;
        incomingNotes.clear();
        releasedNoteIds.clear();
    }
    pushWithinReserve(incomingNotes, IncomingNote { note, static_cast<float>(note.initialNote) });
}

void SlideManager::noteOff(int noteId)
{
    // A repeated id is stored once, so that duplicates do not use up the reserve.
    if (std::find(releasedNoteIds.begin(), releasedNoteIds.end(), noteId) == releasedNoteIds.end())
        pushWithinReserve(releasedNoteIds, noteId);
}

void SlideManager::moveTimer(float elapsedTime)
{
    if (! collecting)
        return;
    elapsed += elapsedTime;
    if (elapsed >= window)
    {
        // Lowered before placing, so the next noteOn opens a new window with its count at zero.
        collecting = false;
        processCollection();
    }
}

void SlideManager::processCollection()
{
    const auto wasReleased = [this](const IncomingNote& n) {
        return std::find(releasedNoteIds.begin(), releasedNoteIds.end(), static_cast<int>(n.note.noteID))
               != releasedNoteIds.end();
    };
    // A note released inside the window is not placed. The ids have done their work after this,
    // even when no note is left.
    incomingNotes.erase(std::remove_if(incomingNotes.begin(), incomingNotes.end(), wasReleased), incomingNotes.end());
    releasedNoteIds.clear();
    if (incomingNotes.empty())
        return;

    // Matching erases entries and pairing needs them sorted, so both work on copies. The snapshot
    // and the list behind getIncomingNotes keep their order and entries.
    copyWithinReserve(voicesLeft, activeVoices);
    copyWithinReserve(notesLeft, incomingNotes);
    isolateCommonTones(voicesLeft, notesLeft);

    // computeGlideTrajectories reads index 0 as the lowest pitch and the last index as the
    // highest, so both lists have to be ascending.
    std::sort(voicesLeft.begin(), voicesLeft.end(),
              [](const VoiceState& a, const VoiceState& b) { return a.pitch < b.pitch; });
    std::sort(notesLeft.begin(), notesLeft.end(),
              [](const IncomingNote& a, const IncomingNote& b) { return a.pitch < b.pitch; });
    computeGlideTrajectories(voicesLeft, notesLeft);
}

void SlideManager::updateActiveVoices(const std::vector<VoiceState>& voices)
{
    copyWithinReserve(activeVoices, voices);
}

// Takes the first voice within the tolerance for each note. A matched voice is erased at once, so
// it serves one note: two notes at pitch 60 need two voices there, otherwise the second stays in
// the list and may glide.
void SlideManager::isolateCommonTones(std::vector<VoiceState>& voices, std::vector<IncomingNote>& notes)
{
    for (auto n = notes.begin(); n != notes.end();)
    {
        const auto pitch = n->pitch;
        const auto match = std::find_if(voices.begin(), voices.end(), [pitch](const VoiceState& v) {
            return std::abs(v.pitch - pitch) <= commonToneTolerance;
        });
        if (match == voices.end())
        {
            ++n;
            continue;
        }
        // Has to come before the erases, which invalidate match and n. The null glide means the
        // voice gets no slide target.
        start(match->voiceIndex, n->note, nullptr);
        voices.erase(match);
        n = notes.erase(n);
    }
}

void SlideManager::computeGlideTrajectories(const std::vector<VoiceState>& voices,
                                            const std::vector<IncomingNote>& notes)
{
    trajectories.clear();
    if (voices.empty() || notes.empty())
        return;

    const auto v = static_cast<int>(voices.size());
    const auto n = static_cast<int>(notes.size());
    const auto pair = [&](int voice, int note) {
        const auto& vs = voices[static_cast<size_t>(voice)];
        const auto& in = notes[static_cast<size_t>(note)];
        pushWithinReserve(trajectories, GlideTrajectory { vs.voiceIndex, vs.pitch, in.pitch, in.note });
    };

    pair(0, 0);
    // The outer voices take the outer notes. With a single note or a single voice this pair would
    // repeat or share the first one, so it is left out.
    if (v > 1 && n > 1)
        pair(v - 1, n - 1);

    // A lone voice takes the lowest note only. With more notes than voices the inner ones crowd onto the
    // inner voices, and of the notes that share a voice the last one started sounds.
    if (v > 1)
        for (int k = 1; k < n - 1; ++k)
        {
            // With 5 voices and 3 notes the pairs are 0-0, 4-2 and 1-1, and voices 2 and 3 are
            // left alone. With 4 voices and 6 notes, inner notes 1 to 4 go to voices 1, 2, 2, 2.
            // Two voices have no inner one, so voice 0 takes the inner notes.
            if (n <= v)
                pair(k, k);
            else
                pair(v < 3 ? 0 : std::min(k, v - 2), k);
        }

    for (const auto& t : trajectories)
        start(t.voiceIndex, t.note, &t);
}

// Compares widths, not places, and needs no sorted input: voices from 48 to 72 span 24, notes from
// 60 to 100 span 40, and the difference of 16 passes a tolerance of 24. An empty list on either
// side passes too.
bool SlideManager::checkBreadthGate(const std::vector<VoiceState>& voices, const std::vector<IncomingNote>& notes) const
{
    if (voices.empty() || notes.empty())
        return true;

    const auto [vLow, vHigh] = std::minmax_element(
        voices.begin(), voices.end(), [](const VoiceState& a, const VoiceState& b) { return a.pitch < b.pitch; });
    const auto [nLow, nHigh] = std::minmax_element(
        notes.begin(), notes.end(), [](const IncomingNote& a, const IncomingNote& b) { return a.pitch < b.pitch; });
    return std::abs((vHigh->pitch - vLow->pitch) - (nHigh->pitch - nLow->pitch)) <= breadthTolerance;
}

void SlideManager::start(int voiceIndex, const juce::MPENote& note, const GlideTrajectory* glide)
{
    if (synthesiser == nullptr)
        return;
    auto* voice = synthesiser->getVoice(voiceIndex);
    if (voice == nullptr)
        return;
    // A voice of another type is still started below, only without a slide target.
    if (glide != nullptr)
        if (auto* glider = dynamic_cast<QV_GlideVoice*>(voice))
            glider->setSlideTarget(glide->startPitch, glide->targetPitch);
    synthesiser->startVoiceForSlide(voice, note);
}
