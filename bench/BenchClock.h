#pragma once

#include <ctime>

// The calling thread's CPU time. The slowest block of a run timed by the wall clock is mostly the scheduler
// giving the core to another process (the machine is shared); by this clock it is the block's own work.
namespace BenchClock
{
inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace BenchClock
