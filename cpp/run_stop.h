#pragma once

// How a component ends the run, and why the run ended.
//
// The simulator's exit status tells whether the run ended because of an error it reported. The first stop
// requested in a run decides: a stop that follows another is usually its consequence (an access refused
// because the run is ending), not its cause.

enum class stop_cause {
    requested,  // the software's stop register, the stop file, the processor peer closing the link
    failure     // an error the simulator reported
};

// Records why a stop is being requested, when it is the first of the run. Any thread.
void note_stop_cause(stop_cause cause);
// Whether the first stop requested in the run was a failure.
bool run_failed();

// Ends the run from the kernel's thread: records `cause`, releases the threads that wait on the processor
// peer (the global stop), and stops the kernel at the end of the current delta cycle. Called while the
// platform is built, it ends the run when the simulation starts, at 0 s with the end-of-simulation
// callbacks: a kernel stop requested during elaboration would make sc_start fail instead. For a thread
// outside the kernel, see async_stop_request.
void stop_run(stop_cause cause);
