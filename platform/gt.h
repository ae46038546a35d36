#pragma once

#include <cstdint>

// Driver of the processor's global timer. The simulator has no such timer: these are stubs, and
// get_time_gt always reads 0.
extern "C" {
void map_gt(void);
void unmap_gt(void);
void reset_gt(void);
void start_gt(void);
void stop_gt(void);
uint64_t get_time_gt(void);
}
