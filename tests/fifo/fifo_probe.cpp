// Builds one FIFO component as the platform netlist binds it and runs the simulation, in a directory holding
// configfiles.json. Prints "ended at <time>" when sc_start returns.
//   fifo_probe msa_fifo_read | msa_fifo_write | processor_fifo | processor_fifo_adapter
#include <cstdio>
#include <memory>
#include <string>
#include <systemc>

#include "cpp/generic_fifo.h"
#include "cpp/msa_fifo_read.h"
#include "cpp/msa_fifo_write.h"
#include "cpp/ombrixlib.h"
#include "cpp/processor_fifo.h"
#include "cpp/processor_fifo_adapter.h"
#include "cpp/systemc_terminators.h"
#include "tests/support/test_bus_master.h"

namespace {

// What the netlist binds around a FIFO module: a hardware module's FIFO port and the bus side.
SC_MODULE(module_side) {
    // An sc_port needs at least one binding by default, or elaboration fails. Each branch of
    // sc_main therefore binds both ports, the one its component does not use to a terminator.
    sc_core::sc_port<generic_put_if> writer;
    sc_core::sc_port<generic_get_if> reader;
    SC_CTOR(module_side) {}
};

// Has to be called while the component is still in scope, since it runs the whole simulation.
// sc_start() has no time limit and returns when no activity is left or the simulation is stopped.
int run() {
    sc_core::sc_start();
    printf("ended at %s\n", sc_core::sc_time_stamp().to_string().c_str());
    return 0;
}

}  // namespace

// Picks the component by name. A wrong argument count and an unknown name both return 64 without
// starting the simulation.
int sc_main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <component>\n", argv[0]);
        return 64;
    }
    const std::string which = argv[1];
    sc_core::sc_report_handler::set_actions(sc_core::SC_ID_INSTANCE_EXISTS_, sc_core::SC_DO_NOTHING);
    // Runs before any component is constructed.
    ombrixlib_initialize();
    sc_core::sc_signal<bool> reset, irq_a, irq_b;
    module_side module("module");
    // Both masters exist whatever the component, so a branch with a single bus side binds the
    // second one to mm_terminator().
    test_support::TestBusMaster master_a("master_a");
    test_support::TestBusMaster master_b("master_b");
    // Leaked like the platform's storages.
    fifo_if* storage = new generic_fifo<4u>(64);
    // The FIFO is a local of the branch, and run() is called inside it so that the module lives
    // through the simulation.
    if (which == "msa_fifo_read") {
        msa_fifo_read fifo("msa_fifo_read0", storage, 14, false);
        fifo.reset_in(reset);
        fifo.fifo_irq_out(irq_a);
        master_a.port(fifo.bus_export);
        module.writer(fifo.fifo_export);
        module.reader(stream_slave_terminator());
        master_b.port(mm_terminator());
        return run();
    }
    if (which == "msa_fifo_write") {
        msa_fifo_write fifo("msa_fifo_write0", storage, 20, false);
        fifo.reset_in(reset);
        fifo.fifo_irq_out(irq_a);
        master_a.port(fifo.bus_export);
        module.reader(fifo.fifo_export);
        module.writer(stream_master_terminator());
        master_b.port(mm_terminator());
        return run();
    }
    // Both sides of this FIFO are bus sides, so both masters are used and the hardware module's
    // two ports end at terminators.
    if (which == "processor_fifo") {
        processor_fifo fifo("processor_fifo2", storage, 23, false);
        fifo.reset_in(reset);
        fifo.irq_has_data_out(irq_a);
        fifo.irq_has_room_out(irq_b);
        master_a.port(fifo.read_bus_export);
        master_b.port(fifo.write_bus_export);
        module.writer(stream_master_terminator());
        module.reader(stream_slave_terminator());
        return run();
    }
    // Takes neither the storage nor a reset. This is the one branch that scripts a bus access,
    // queued before run() so that it is there when the simulation starts.
    if (which == "processor_fifo_adapter") {
        processor_fifo_adapter adapter("processor_fifo_adapter1");
        master_a.port(adapter.bus_export);
        master_b.port(mm_terminator());
        module.writer(stream_master_terminator());
        module.reader(stream_slave_terminator());
        test_support::BusAccess access;
        access.address = 0xA4000040;
        master_a.script.push_back(access);
        return run();
    }
    fprintf(stderr, "unknown component %s\n", which.c_str());
    return 64;
}
