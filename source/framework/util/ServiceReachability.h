#pragma once

#include <atomic>

// Whether the maker's web service counts as reachable, as the requests last found it: one flag for the
// process, set at start. A request that could not resolve or reach its host clears it; any answer of the
// server, even an error status, sets it again. Screens read it to show their offline state. Any thread.
namespace ServiceReachability
{
std::atomic<bool>& flag() noexcept;

inline bool isReachable() noexcept { return flag().load(); }
inline void noteAnswered() noexcept { flag().store(true); }
inline void noteUnreachable() noexcept { flag().store(false); }
} // namespace ServiceReachability
