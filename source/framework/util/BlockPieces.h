#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Work buffers are sized for the prepared block: a caller's longer block runs through f as consecutive views
// of at most pieceLength samples over the caller's own channel memory, so nothing is copied or allocated.
// f takes the view and its first sample in buffer. A piece length of 0 or less runs nothing.
template <typename PieceFunction>
void forEachPiece(juce::AudioBuffer<float>& buffer, int pieceLength, PieceFunction&& f)
{
    const int total = buffer.getNumSamples();
    if (pieceLength <= 0)
        return;
    for (int start = 0; start < total; start += pieceLength)
    {
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       juce::jmin(pieceLength, total - start));
        f(piece, start);
    }
}
