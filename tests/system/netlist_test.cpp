// The platform's wiring after elaboration, against the netlist's tables: interrupt lines, FIFO windows,
// module FIFO ports, register and device paths, the reset fan-out. Built on the shipped configuration, with
// the processor and the image client sought at loopback ports nobody listens on: the platform still builds
// and elaborates, and its run ends at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/ombrixlib.h"
#include "cpp/sc_constants.h"
#include "cpp/systemc_terminators.h"
#include "platform/platform_netlist.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"

namespace {

// These three helpers reduce a port, an export and a signal to sc_interface pointers, the common
// type in which the tests compare wiring. Two ends are connected when both give the same address.
// The conversion to the base type matters, because the interface part of a signal need not lie at
// the address of the signal itself.
const sc_core::sc_interface* bound(sc_core::sc_port_base& port) { return port.get_interface(); }
const sc_core::sc_interface* exported(sc_core::sc_export_base& e) { return e.get_interface(); }
const sc_core::sc_interface* channel(sc_core::sc_signal<bool>& s) { return &s; }

platform_services ports_nobody_listens_on() {
    platform_services ports;
    ports.processor = test_support::unused_loopback_service();
    ports.images = test_support::unused_loopback_service();
    ports.results = test_support::unused_loopback_service();
    return ports;
}

// Runs the test from a copy of the shipped configuration, where the platform reads its records.
class NetlistTest : public testing::Test {
protected:
    // The order counts: the files must be copied and the working directory changed before
    // ombrixlib_initialize runs and before a test builds its netlist. A failed ASSERT_EQ leaves
    // SetUp, and gtest then does not run the test body.
    void SetUp() override {
        // The target directory already exists, so the content of CONFIG_DIR lands directly in it,
        // subdirectories included.
        std::filesystem::copy(CONFIG_DIR, dir.path(), std::filesystem::copy_options::recursive);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ombrixlib_initialize();
        // As the simulator's driver sets it: inner objects share their module's name.
        sc_core::sc_report_handler::set_actions("object already exists", sc_core::SC_DO_NOTHING);
    }
    // Each test has its own fixture object and so a fresh directory. It outlives the netlist,
    // which is a local variable of the test body.
    test_support::TempDir dir;
};

TEST_F(NetlistTest, WiringAfterElaboration) {
    platform_netlist p(ports_nobody_listens_on());
    // Ports bound through other ports are resolved to their final interface during elaboration, so
    // this start has to come before the first call of bound().
    sc_core::sc_start(sc_core::SC_ZERO_TIME);

    // Interrupt line k of pic0 and FIFO window k of the adapter belong to one FIFO side.
    struct Line {
        // One number serves as the index into both pic0.irq_in and
        // processor_fifo_adapter1.fifo_ports.
        unsigned k;
        // The table holds references because SystemC ports, exports and signals cannot be copied.
        sc_core::sc_port_base& fifo_output;
        sc_core::sc_export_base& window;
        sc_core::sc_signal<bool>& signal;
    };
    // Row 5, for example, says that irq_has_room_out of processor_fifo2 drives
    // irq_processor_fifo2_room, that pic0.irq_in[5] reads that signal, and that fifo_ports[5]
    // reaches write_bus_export of the same FIFO. The two processor FIFOs have a row for each side:
    // 5 and 10 for processor_fifo2, 9 and 8 for processor_fifo5. A FIFO moved to another number
    // must change its line and its window together.
    const Line lines[] = {
        {0, p.msa_fifo_write1.fifo_irq_out, p.msa_fifo_write1.bus_export, p.irq_msa_fifo_write1},
        {1, p.msa_fifo_write0.fifo_irq_out, p.msa_fifo_write0.bus_export, p.irq_msa_fifo_write0},
        {2, p.msa_fifo_read0.fifo_irq_out, p.msa_fifo_read0.bus_export, p.irq_msa_fifo_read0},
        {3, p.msa_fifo_write2.fifo_irq_out, p.msa_fifo_write2.bus_export, p.irq_msa_fifo_write2},
        {4, p.msa_fifo_read1.fifo_irq_out, p.msa_fifo_read1.bus_export, p.irq_msa_fifo_read1},
        {5, p.processor_fifo2.irq_has_room_out, p.processor_fifo2.write_bus_export,
         p.irq_processor_fifo2_room},
        {6, p.msa_fifo_write4.fifo_irq_out, p.msa_fifo_write4.bus_export, p.irq_msa_fifo_write4},
        {8, p.processor_fifo5.irq_has_data_out, p.processor_fifo5.read_bus_export,
         p.irq_processor_fifo5_data},
        {9, p.processor_fifo5.irq_has_room_out, p.processor_fifo5.write_bus_export,
         p.irq_processor_fifo5_room},
        {10, p.processor_fifo2.irq_has_data_out, p.processor_fifo2.read_bus_export,
         p.irq_processor_fifo2_data},
        {17, p.msa_fifo_write3.fifo_irq_out, p.msa_fifo_write3.bus_export, p.irq_msa_fifo_write3},
        {18, p.msa_fifo_read2.fifo_irq_out, p.msa_fifo_read2.bus_export, p.irq_msa_fifo_read2},
        {19, p.msa_fifo_read3.fifo_irq_out, p.msa_fifo_read3.bus_export, p.irq_msa_fifo_read3},
    };
    // Remembers which numbers the table covers, so that the second loop can check the rest. Row
    // numbers must stay below 32.
    bool connected[32] = {};
    for (const Line& l : lines) {
        connected[l.k] = true;
        // Reader and driver are each compared with the named signal, so two interchanged lines
        // fail even though each would still be connected.
        EXPECT_EQ(bound(p.pic0.irq_in[l.k]), channel(l.signal)) << "line " << l.k;
        EXPECT_EQ(bound(l.fifo_output), channel(l.signal)) << "line " << l.k;
        EXPECT_EQ(bound(p.processor_fifo_adapter1.fifo_ports[l.k]), exported(l.window)) << "window " << l.k;
        // An unbound port and an empty export would both give null and pass as equal, so the
        // window is also checked on its own.
        EXPECT_NE(exported(l.window), nullptr) << "window " << l.k;
    }
    // The thirteen rows leave nineteen numbers: 7, 11 to 16 and 20 to 31. These must end at the
    // alwaysLow() signal and at mm_terminator(), not at a FIFO.
    for (unsigned k = 0; k < 32; ++k) {
        if (connected[k]) continue;
        EXPECT_EQ(bound(p.pic0.irq_in[k]), channel(alwaysLow())) << "line " << k;
        EXPECT_EQ(bound(p.processor_fifo_adapter1.fifo_ports[k]),
                  dynamic_cast<sc_core::sc_interface*>(&mm_terminator()))
            << "window " << k;
    }

    // FIFO ports of the modules: which FIFO each module port reaches.
    struct FifoPort {
        const char* what;
        sc_core::sc_port_base& port;
        sc_core::sc_export_base& fifo;
    };
    // The names run crosswise: a module's write port ends at an msa_fifo_read FIFO and its read
    // port at an msa_fifo_write FIFO. Each of the nine msa FIFOs appears once.
    const FifoPort fifo_ports[] = {
        {"reception0 write 0", p.reception.module_write_ports[0], p.msa_fifo_read1.fifo_export},
        {"reception0 read 0", p.reception.module_read_ports[0], p.msa_fifo_write2.fifo_export},
        {"reception0 read 1", p.reception.module_read_ports[1], p.msa_fifo_write1.fifo_export},
        {"filtering0 write 0", p.filtering.module_write_ports[0], p.msa_fifo_read2.fifo_export},
        {"filtering0 write 1", p.filtering.module_write_ports[1], p.msa_fifo_read3.fifo_export},
        {"filtering0 read 0", p.filtering.module_read_ports[0], p.msa_fifo_write3.fifo_export},
        {"filtering0 read 1", p.filtering.module_read_ports[1], p.msa_fifo_write4.fifo_export},
        {"display0 write 0", p.display.module_write_ports[0], p.msa_fifo_read0.fifo_export},
        {"display0 read 0", p.display.module_read_ports[0], p.msa_fifo_write0.fifo_export},
    };
    for (const FifoPort& f : fifo_ports) {
        EXPECT_EQ(bound(f.port), exported(f.fifo)) << f.what;
        EXPECT_NE(exported(f.fifo), nullptr) << f.what;
    }

    // Registers and bus paths.
    const sc_core::sc_interface* processing_side =
        exported(p.zynq_ultrascale_interconnect0.master_exports[0]);
    // The target is an interface pointer and not an export, since some rows end at a signal, such
    // as the interrupt and reset rows.
    struct Path {
        const char* what;
        sc_core::sc_port_base& port;
        const sc_core::sc_interface* target;
    };
    // Longer routes are checked link by link. For the processor to reach the registers, axi_master
    // must give processing_side, slave port 1 there must lead to axi4_interconnect0, slave port 1
    // of that to register_adapter0, and the adapter's two ports to register_file0. The modules'
    // device ports share processing_side with the processor, and soc_ddr sits behind its slave
    // port 0.
    const Path paths[] = {
        {"display0 registers", p.display.register_read_ports[0],
         exported(p.register_file0.register_read_export)},
        {"filtering0 registers", p.filtering.register_read_ports[0],
         exported(p.register_file0.register_read_export)},
        {"adapter reads", p.register_adapter0.register_read_port,
         exported(p.register_file0.register_read_export)},
        {"adapter writes", p.register_adapter0.register_write_port,
         exported(p.register_file0.register_write_export)},
        {"display0 DDR", p.display.device_ports[0], processing_side},
        {"reception0 DDR", p.reception.device_ports[0], processing_side},
        {"filtering0 DDR", p.filtering.device_ports[0], processing_side},
        {"processor", p.zynq_ultrascale_apu0.axi_master, processing_side},
        {"processing side port 0", p.zynq_ultrascale_interconnect0.slave_ports[0],
         exported(p.soc_ddr.axi_slave)},
        {"processing side port 1", p.zynq_ultrascale_interconnect0.slave_ports[1],
         exported(p.axi4_interconnect0.master_exports[0])},
        {"logic side port 0", p.axi4_interconnect0.slave_ports[0],
         exported(p.processor_fifo_adapter1.bus_export)},
        {"logic side port 1", p.axi4_interconnect0.slave_ports[1], exported(p.register_adapter0.bus_export)},
        {"logic side port 2", p.axi4_interconnect0.slave_ports[2], exported(p.simulation_helper0.bus_export)},
        {"logic side port 3", p.axi4_interconnect0.slave_ports[3], exported(p.pic0.bus_export)},
        {"interrupt output", p.pic0.irq_out, channel(p.irq_to_processor)},
        {"processor interrupt", p.zynq_ultrascale_apu0.irq_in, channel(p.irq_to_processor)},
        {"reset output", p.reset_manager0.reset, channel(p.reset)},
    };
    for (const Path& path : paths) {
        EXPECT_EQ(bound(path.port), path.target) << path.what;
        EXPECT_NE(path.target, nullptr) << path.what;
    }
    // The next two checks compare export with export: both names must hand out the same interface,
    // so that binding to either reaches the same target.
    EXPECT_EQ(exported(p.zynq_ultrascale0.axi_hpm0), exported(p.axi4_interconnect0.master_exports[0]));
    EXPECT_EQ(exported(p.soc_ddr.axi_slave), exported(p.zynq_ultrascale_apu0.ddr));
    EXPECT_EQ(bound(p.zynq_ultrascale0.spi1), channel(alwaysLow()));

    // The reset has one writer and fifteen readers: the three modules, the interrupt controller and all
    // eleven FIFO modules.
    sc_core::sc_port_base* readers[] = {
        &p.display.reset,
        &p.reception.reset,
        &p.filtering.reset,
        &p.pic0.reset,
        &p.processor_fifo5.reset_in,
        &p.processor_fifo2.reset_in,
        &p.msa_fifo_read0.reset_in,
        &p.msa_fifo_read1.reset_in,
        &p.msa_fifo_read2.reset_in,
        &p.msa_fifo_read3.reset_in,
        &p.msa_fifo_write0.reset_in,
        &p.msa_fifo_write1.reset_in,
        &p.msa_fifo_write2.reset_in,
        &p.msa_fifo_write3.reset_in,
        &p.msa_fifo_write4.reset_in,
    };
    // The writing side was checked above in the "reset output" row; here each reader must see that
    // same signal.
    for (sc_core::sc_port_base* reader : readers) {
        EXPECT_EQ(bound(*reader), channel(p.reset)) << reader->name();
    }
}

}  // namespace

// The kernel lists top-level objects in creation order: the 26 modules in the order of the netlist's table,
// each FIFO module right after its storage, then the 15 signals. Destruction runs the other way.
TEST_F(NetlistTest, CreationOrder) {
    // No sc_start is needed, because SystemC objects register with the kernel as they are
    // constructed.
    platform_netlist p(ports_nobody_listens_on());
    // Holds the modules only; the FIFO storages and the signals are added to the expected list
    // below. A module moved within the creation order has to move here too.
    const char* const modules[] = {
        "monitor_engine",
        "soc_ddr",
        "zynq_ultrascale_apu0",
        "zynq_ultrascale_interconnect0",
        "processor_fifo_adapter1",
        "register_adapter0",
        "msa_fifo_write1",
        "processor_fifo2",
        "reception0",
        "msa_fifo_write3",
        "msa_fifo_read3",
        "msa_fifo_write2",
        "filtering0",
        "pic0",
        "zynq_ultrascale0",
        "reset_manager0",
        "msa_fifo_write4",
        "register_file0",
        "axi4_interconnect0",
        "display0",
        "msa_fifo_read0",
        "msa_fifo_read1",
        "msa_fifo_write0",
        "simulation_helper0",
        "processor_fifo5",
        "msa_fifo_read2",
    };
    std::vector<std::string> expected;
    for (const std::string name : modules) {
        // The adapter has "fifo" in its name but no storage entry before it. The rule matches
        // eleven names, nine msa FIFOs and two processor FIFOs, so the full list has 26 + 11 + 15
        // = 52 entries.
        const bool fifo_module = name.find("fifo") != std::string::npos && name != "processor_fifo_adapter1";
        if (fifo_module) expected.push_back("storage");
        expected.push_back(name);
    }
    // The wiring test names the same number of netlist signals: thirteen FIFO interrupts,
    // irq_to_processor and reset.
    for (int i = 0; i < 15; ++i) expected.push_back("signal");

    std::vector<std::string> created;
    // Objects inside a module are not in this list, so ports and inner channels do not disturb the
    // order.
    for (const sc_core::sc_object* o : sc_core::sc_get_top_level_objects()) {
        const std::string kind = o->kind();
        // Storages and signals are reduced to their kind, so their names do not matter here.
        // Anything else keeps its own name, which makes an unexpected object recognisable in the
        // failure message.
        created.push_back(kind == "tlm_fifo" ? "storage" : kind == "sc_signal" ? "signal" : o->name());
    }
    // Comparing the whole lists catches missing, extra and misplaced objects alike;
    // msa_fifo_write1, for instance, must be at index 7, with its storage at index 6.
    EXPECT_EQ(created, expected);
}
