/*
 * Every control call does nothing, so call order has no effect.
 */
#include "platform/gt.h"

extern "C" {
void map_gt(void) {}
void unmap_gt(void) {}
void reset_gt(void) {}
void start_gt(void) {}
void stop_gt(void) {}
uint64_t get_time_gt(void) { return 0; }
}
