// What "Sync Lock" means for the player's own tempo and pitch controls.
#include "sampler/player/SamplePlayer.h"

void SamplePlayer::refreshState()
{
    // Enabled flags are values that screens listen to: they change on the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        stateRefreshRequested = true;
        return;
    }
    if (getParamValue(syncLockParam) == 0.0f)
        return;
    // A locked loop or track follows the host's tempo, so its own tempo and pitch controls stand still.
    if (getPlayMode() == Loop || isTrack())
        for (int i : { (int) tempoParam, (int) pitchSemisParam, (int) speedParam })
            if (auto* p = getMidiParam(i))
                p->setEnabled(false);
}
