#pragma once

#include <functional>
#include <utility>
#include <vector>

// What a benchmark keeps between its repetitions and must free while JUCE still runs. main() runs these
// before it shuts JUCE down: freed among the static destructors instead, a processor would find no message
// manager, and JUCE's message-manager lock, which retries until it succeeds, would spin for ever.
namespace BenchShutdown
{
inline std::vector<std::function<void()>>& tasks()
{
    static std::vector<std::function<void()>> pending;
    return pending;
}

inline void atShutdown(std::function<void()> task) { tasks().push_back(std::move(task)); }

inline void run()
{
    for (auto& task : tasks())
        task();
    tasks().clear();
}
} // namespace BenchShutdown
