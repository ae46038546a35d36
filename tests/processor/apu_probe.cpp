// The APU in a process of its own, for runs that end the process: built like the platform builds it (library
// start-up with the exit handler, the index from the working directory), its master port on a recording
// slave, run until something stops it.
//   apu_probe <port>
#include <cstdio>
#include <string>
#include <systemc>

#include "cpp/ombrixlib.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "tests/support/recording_slave.h"

int sc_main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 64;
    }
    ombrixlib_initialize();
    sc_core::sc_signal<bool> irq("irq");
    test_support::RecordingSlave slave;
    zynq_ultrascale_apu apu("zynq_ultrascale_apu0", 10, "127.0.0.1", argv[1], false, false);
    apu.irq_in(irq);
    apu.axi_master(slave);
    sc_core::sc_start();
    printf("ended at %s\n", sc_core::sc_time_stamp().to_string().c_str());
    return 0;
}
