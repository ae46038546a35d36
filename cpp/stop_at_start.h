#pragma once

// For components that find a fatal configuration fault while they are built: a failure stop (cpp/run_stop.h)
// that ends the run when the simulation starts, at 0 s with its end-of-simulation callbacks and end report;
// the run then exits with status 1. While the simulation runs it stops at once.
void request_stop_at_start();
