#pragma once

// Asks for the end of the run when the simulation starts, through the kernel's ordinary stop: the run then
// ends at 0 s with its end-of-simulation callbacks and end report. For components that find a fatal
// configuration fault while they are built: a kernel stop requested during elaboration makes the later
// sc_start fail instead.
//
// During elaboration this spawns one process (process-wide, on the first call) that calls sc_core::sc_stop()
// at its first activation; while the simulation runs it stops at once.
void request_stop_at_start();
