#pragma once

#include <vector>

// Where a sounding chance gate restarts its attack in a rendered output. The gate's level reaches the out
// node through its ramp, which follows the envelope slowly: a restart only steepens the fall toward the
// sustain level, but the attack's end is a sharp peak, the first fall after a stretch in which the gain only
// rose. The restarts lie one attack before those peaks.
std::vector<long> gateRestarts(const std::vector<float>& y, long attackSamples);
