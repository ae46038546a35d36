#pragma once

// Registers the exit handler and loads the configuration index ("configfiles.json" against
// "configfiles.avsc"); a faulty index ends the process with exit code 2. Returns 0.
int ombrixlib_initialize();

// Runs at process exit: a simulation still ready to run is announced and ended, so that the end-of-simulation
// callbacks of the objects that still exist run.
void ombrix_exit_handler();
