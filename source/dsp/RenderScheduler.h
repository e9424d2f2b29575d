#pragma once

#include <unordered_map>
#include <vector>

// Orders numbered rendering nodes into layers: every node of a layer depends only on nodes of earlier
// layers, so the nodes of one layer can be rendered together. Plain data, one thread at a time.
class RenderScheduler
{
public:
    using NodeList = std::vector<int>;

    // Nothing when the two are equal; a dependency already recorded is not recorded again.
    void addDependency(int node, int dependsOn);
    void removeDependency(int node, int dependsOn);
    void clear();

    // Layers for nodes 0 .. count - 1 by Kahn's algorithm, level by level. False on a cycle: the layers are
    // then one layer of every node in order. Dependencies naming a node outside 0 .. count - 1 are ignored.
    bool rebuild(int count);

    // Layer index of the last rebuild; an empty list for an index out of range.
    const NodeList& getLayer(int index) const;
    int getNumLayers() const noexcept { return (int) layers.size(); }
    bool getHasCycle() const noexcept { return hasCycle; }
    int getNodeCount() const noexcept { return nodeCount; }

private:
    static void addOnce(std::unordered_map<int, NodeList>& map, int key, int value);
    static void removeFrom(std::unordered_map<int, NodeList>& map, int key, int value);

    std::unordered_map<int, NodeList> dependencies; // node -> the nodes it depends on
    std::unordered_map<int, NodeList> dependents;   // node -> the nodes that depend on it
    std::vector<NodeList> layers;
    bool hasCycle = false;
    int nodeCount = 0;
};
