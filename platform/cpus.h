// How many processors this process may run on.
#pragma once

#include <cstdint>

// The processors the process's affinity allows (a `taskset` or a container's cpuset
// leaves fewer than the machine has), at least 1.
int32_t usable_cpus();
