// The LFO's graph factory, defined beside the views so that the engine never includes them.
#include "effects/modulation/WaveGenProcessor.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

WaveGeneratorGraph* WaveGenProcessor::getGraph()
{
    auto* graph = new WaveGeneratorGraph(generator);
    graph->linkXY(getMidiParam(freqIndex), getMidiParam(ampIndex));
    graph->setLiveQueue(outputQueue);
    return graph;
}
