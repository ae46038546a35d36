#pragma once

#include <string>
#include <systemc>

#include "cpp/axi4_interconnect.h"
#include "cpp/ddr.h"
#include "cpp/monitor_engine.h"
#include "cpp/msa_fifo_read.h"
#include "cpp/msa_fifo_write.h"
#include "cpp/pic.h"
#include "cpp/processor_fifo.h"
#include "cpp/processor_fifo_adapter.h"
#include "cpp/register_adapter.h"
#include "cpp/register_file.h"
#include "cpp/reset_manager.h"
#include "cpp/simulation_helper.h"
#include "cpp/zynq_ultrascale.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "platform/display0.h"
#include "platform/filtering0.h"
#include "platform/reception0.h"

// The loopback ports at which the platform reaches the processor and the image client's two services. The
// simulator always takes these; tests that build the platform in-process choose free ones.
struct platform_services {
    std::string processor = "1026";
    std::string images = "5015";
    std::string results = "5016";
};

// The whole platform: its 26 modules, the 15 boolean signals between them, and every binding and monitoring
// attachment, made by the constructor. Members are declared in creation order, so that they are destroyed in
// reverse: the signals first, then the modules from msa_fifo_read2 back to the monitor engine, which unloads
// the monitoring plug-in only after every component that holds one of its managers is gone.
//
// Each module is a top-level kernel object named after its member, but for the four whose class bears the
// instance name: `engine` is "monitor_engine", `reception`, `filtering` and `display` are "reception0",
// "filtering0" and "display0". Configuration keys come from these names.
// The eleven FIFO storages are created here and never freed: the FIFO modules use but do not own them.
class platform_netlist {
public:
    explicit platform_netlist(const platform_services& ports = platform_services());
    platform_netlist(const platform_netlist&) = delete;
    platform_netlist& operator=(const platform_netlist&) = delete;

    // Modules, in order of creation.
    monitor_engine engine;
    ddr soc_ddr;
    zynq_ultrascale_apu zynq_ultrascale_apu0;
    axi4_interconnect zynq_ultrascale_interconnect0;
    processor_fifo_adapter processor_fifo_adapter1;
    register_adapter register_adapter0;
    msa_fifo_write msa_fifo_write1;
    processor_fifo processor_fifo2;
    reception0 reception;
    msa_fifo_write msa_fifo_write3;
    msa_fifo_read msa_fifo_read3;
    msa_fifo_write msa_fifo_write2;
    filtering0 filtering;
    pic pic0;
    zynq_ultrascale zynq_ultrascale0;
    reset_manager reset_manager0;
    msa_fifo_write msa_fifo_write4;
    register_file register_file0;
    axi4_interconnect axi4_interconnect0;
    display0 display;
    msa_fifo_read msa_fifo_read0;
    msa_fifo_read msa_fifo_read1;
    msa_fifo_write msa_fifo_write0;
    simulation_helper simulation_helper0;
    processor_fifo processor_fifo5;
    msa_fifo_read msa_fifo_read2;

    // Signals, in order of creation (kernel-generated names). Interrupt line k of pic0 and FIFO window k of
    // processor_fifo_adapter1 always belong to the same FIFO side.
    sc_core::sc_signal<bool> irq_to_processor;          // pic0 "irq_out" -> zynq_ultrascale0 spi0
    sc_core::sc_signal<bool> irq_msa_fifo_write1;       // line 0
    sc_core::sc_signal<bool> irq_msa_fifo_write0;       // line 1
    sc_core::sc_signal<bool> irq_msa_fifo_read0;        // line 2
    sc_core::sc_signal<bool> irq_msa_fifo_write2;       // line 3
    sc_core::sc_signal<bool> irq_msa_fifo_read1;        // line 4
    sc_core::sc_signal<bool> irq_processor_fifo2_room;  // line 5
    sc_core::sc_signal<bool> irq_processor_fifo5_data;  // line 8
    sc_core::sc_signal<bool> irq_processor_fifo5_room;  // line 9
    sc_core::sc_signal<bool> irq_processor_fifo2_data;  // line 10
    sc_core::sc_signal<bool> irq_msa_fifo_write3;       // line 17
    sc_core::sc_signal<bool> irq_msa_fifo_read2;        // line 18
    sc_core::sc_signal<bool> irq_msa_fifo_read3;        // line 19
    sc_core::sc_signal<bool> irq_msa_fifo_write4;       // line 6
    sc_core::sc_signal<bool> reset;                     // reset_manager0 -> every reset input

private:
    // The construction's steps, in this order.
    void bind_soc_shell();
    void attach_monitors();
    void bind_bus_slaves();
    void bind_register_and_device_paths();
    void bind_module_fifos();
    void bind_fifo_sides();
    void bind_interrupt_to_processor();
    void bind_resets();
};
