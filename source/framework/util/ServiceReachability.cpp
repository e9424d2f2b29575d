/*
 * Builds the flag on first use, so static start-up order does not matter.
 */
#include "framework/util/ServiceReachability.h"

namespace ServiceReachability
{
std::atomic<bool>& flag() noexcept
{
    static std::atomic<bool> reachable { true };
    return reachable;
}
} // namespace ServiceReachability
