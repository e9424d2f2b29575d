/*
 * Keeps each dependency in two mirrored maps, one per direction, and turns them into layers on
 * request. Edits touch only the maps, so the layers stay as they were until rebuild runs again;
 * clear empties both. rebuild counts what each node waits for from one map and releases nodes
 * through the other, so the two must always agree.
 */
#include "dsp/RenderScheduler.h"

#include <algorithm>

void RenderScheduler::addOnce(std::unordered_map<int, NodeList>& map, int key, int value)
{
    auto& list = map[key];
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

void RenderScheduler::removeFrom(std::unordered_map<int, NodeList>& map, int key, int value)
{
    const auto entry = map.find(key);
    if (entry == map.end())
        return;
    auto& list = entry->second;
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
    // Dropping the emptied entry ends the life of list, so nothing may use it afterwards.
    if (list.empty())
        map.erase(entry);
}

void RenderScheduler::addDependency(int node, int dependsOn)
{
    // A node waiting for itself would never reach zero pending and would be reported as a cycle.
    if (node == dependsOn)
        return;
    addOnce(dependencies, node, dependsOn);
    addOnce(dependents, dependsOn, node);
}

void RenderScheduler::removeDependency(int node, int dependsOn)
{
    removeFrom(dependencies, node, dependsOn);
    removeFrom(dependents, dependsOn, node);
}

void RenderScheduler::clear()
{
    dependencies.clear();
    dependents.clear();
    layers.clear();
    hasCycle = false;
    nodeCount = 0;
}

bool RenderScheduler::rebuild(int count)
{
    layers.clear();
    nodeCount = count;
    hasCycle = false;
    if (count < 1)
        return true;

    // Counting and releasing share this filter: if node 2 of 3 depends on 0 and 7, only 0 counts,
    // so pending[2] is 1.
    const auto inRange = [count](int node) { return node >= 0 && node < count; };
    std::vector<int> pending((size_t) count, 0);
    for (int node = 0; node < count; ++node)
        if (const auto entry = dependencies.find(node); entry != dependencies.end())
            pending[(size_t) node] = (int) std::count_if(entry->second.begin(), entry->second.end(), inRange);

    NodeList current;
    for (int node = 0; node < count; ++node)
        if (pending[(size_t) node] == 0)
            current.push_back(node);

    int placed = 0;
    while (! current.empty())
    {
        // Counted before the move below empties current.
        placed += (int) current.size();
        NodeList next;
        for (const int node : current)
            if (const auto entry = dependents.find(node); entry != dependents.end())
                for (const int dependent : entry->second)
                    if (inRange(dependent) && --pending[(size_t) dependent] == 0)
                        next.push_back(dependent);
        layers.push_back(std::move(current));
        current = std::move(next);
    }

    // Nodes on a cycle, or behind one, are never released: with 0 and 1 waiting for each other
    // among 3 nodes, placed is 1.
    hasCycle = placed != count;
    if (hasCycle)
    {
        NodeList all((size_t) count);
        for (int node = 0; node < count; ++node)
            all[(size_t) node] = node;
        layers.assign(1, std::move(all));
    }
    return ! hasCycle;
}

const RenderScheduler::NodeList& RenderScheduler::getLayer(int index) const
{
    static const NodeList none;
    return index >= 0 && index < (int) layers.size() ? layers[(size_t) index] : none;
}
