/*
 * Fixes the cause to failure, which counts only if no stop came first.
 */
#include "cpp/stop_at_start.h"

#include "cpp/run_stop.h"

void request_stop_at_start() { stop_run(stop_cause::failure); }
