/*
 * Folds the view, the connected players and the linked stream into a frame signature, scaling
 * positions to points of the view.
 */
#include "ui/turntable/DeckOverviewFrame.h"

#include "sampler/player/SamplePlayer.h"
#include "turntable/ScratchableStream.h"
#include "turntable/deck/Turntable.h"

void DeckOverviewFrame::describe(FrameSignature& frame, Turntable& deck, int numPoints, float measures)
{
    const double measure = deck.getMeasureLength();
    frame.add(numPoints).add(measures).add(measure).add(deck.getPlayHead() != nullptr);
    const double window = (double) measures * measure;
    // With 800 points over 400000 samples this is 0.002, so 500 samples move one point. An empty
    // window gives 0 instead of dividing by zero.
    const double pointsPerSample = window > 0.0 ? (double) numPoints / window : 0.0;
    for (auto* player : deck.getConnectedSamplers())
    {
        if (player == nullptr)
            continue;
        // Only a player that sounds adds to the overview.
        const bool sounds = player->isPlaying() && ! player->isRecording();
        // Added for silent players too, so starting or stopping changes the signature.
        frame.add(sounds);
        if (sounds)
            frame.addQuantised((double) player->getPlayPosition() * pointsPerSample)
                .add(player->clipLength())
                .add((int) player->getPlayMode());
    }
    if (auto* stream = deck.getLinkedStream())
        frame.add(stream->getWritePosition()).addQuantised(stream->getReadPosition() * pointsPerSample);
}
