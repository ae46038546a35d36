#include "cpp/ombrixlib.h"

#include <cstdio>
#include <cstdlib>
#include <systemc>
#include <utility>

#include "src/hw/src/json/headers/ConfigFileUtils.h"

int ombrixlib_initialize() {
    atexit(ombrix_exit_handler);
    configFileInfo = loadFromJsonFile<ConfigFileInfo>("configfiles.json", "configfiles.avsc");
    return 0;
}

void ombrix_exit_handler() {
    // Do not create a context at exit when none was ever made.
    if (sc_core::sc_curr_simcontext == nullptr) return;
    sc_core::sc_simcontext* context = sc_core::sc_get_curr_simcontext();
    // Not ready before the simulation was initialised, nor after the kernel ended it (a stop through sc_stop
    // is ended before sc_start returns).
    if (!sc_core::sc_is_running(context)) return;
    printf("SystemC: simulation stopped by user.\n");
    context->end();
}
