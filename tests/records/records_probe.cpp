// Cases of the library core that end the process, run as a child by the tests.
#include <cstdio>
#include <systemc>

#include "cpp/fifo_loader.h"
#include "cpp/ombrixlib.h"
#include "tests/support/scenario.h"

int sc_main(int argc, char* argv[]) {
    const test_support::ScenarioCases cases = {
        {"missing_adapter",
         [] {
             ombrixlib_initialize();
             fifo_loader loader("x");
             printf("not reached\n");
             return 0;
         }},
    };
    return test_support::scenario_main(argc, argv, cases);
}
