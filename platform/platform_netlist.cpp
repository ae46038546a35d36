#include "platform/platform_netlist.h"

#include <vector>

#include "cpp/generic_fifo.h"
#include "platform/bus_addresses.h"
#include "platform/platform_numbers.h"

namespace {

using sc_core::SC_NS;

constexpr double clock_period = 10.0;  // every clock of the platform, in SC_NS
constexpr unsigned fifo_depth = 64;    // words per FIFO storage
constexpr unsigned bus_width = 4;      // bytes per beat of both interconnects

// A FIFO module's storage. Created immediately before its module and never deleted: the module only uses it.
// The process-wide list keeps every storage reachable until the process ends.
fifo_if* new_storage() {
    static std::vector<fifo_if*>* const storages = new std::vector<fifo_if*>;
    storages->push_back(new generic_fifo<4u>(fifo_depth));
    return storages->back();
}

}  // namespace

platform_netlist::platform_netlist(const platform_services& ports)
    : engine("monitor_engine"),
      soc_ddr("soc_ddr"),
      zynq_ultrascale_apu0("zynq_ultrascale_apu0", component_id::zynq_ultrascale_apu0, "127.0.0.1",
                           ports.processor, false, false),
      zynq_ultrascale_interconnect0("zynq_ultrascale_interconnect0",
                                    component_id::zynq_ultrascale_interconnect0, clock_period, SC_NS,
                                    bus_width, 1, 1, 1, &zynq_ultrascale_interconnect0_container, false),
      processor_fifo_adapter1("processor_fifo_adapter1"),
      register_adapter0("register_adapter0", clock_period, SC_NS),
      msa_fifo_write1("msa_fifo_write1", new_storage(), component_id::msa_fifo_write1, false),
      processor_fifo2("processor_fifo2", new_storage(), component_id::processor_fifo2, false),
      reception("reception0", clock_period, SC_NS, component_id::reception0, 6, false, ports.images.c_str()),
      msa_fifo_write3("msa_fifo_write3", new_storage(), component_id::msa_fifo_write3, false),
      msa_fifo_read3("msa_fifo_read3", new_storage(), component_id::msa_fifo_read3, false),
      msa_fifo_write2("msa_fifo_write2", new_storage(), component_id::msa_fifo_write2, false),
      filtering("filtering0", clock_period, SC_NS, component_id::filtering0, 5, false),
      pic0("pic0", component_id::pic0, clock_period, SC_NS, false),
      zynq_ultrascale0("zynq_ultrascale0", &zynq_ultrascale_apu0, &zynq_ultrascale_interconnect0, &soc_ddr),
      reset_manager0("reset_manager0", clock_period, SC_NS, false),
      msa_fifo_write4("msa_fifo_write4", new_storage(), component_id::msa_fifo_write4, false),
      register_file0("register_file0"),
      axi4_interconnect0("axi4_interconnect0", component_id::axi4_interconnect0, clock_period, SC_NS,
                         bus_width, 1, 1, 1, &axi4_interconnect0_container, false),
      display("display0", clock_period, SC_NS, component_id::display0, 2, false, ports.results.c_str()),
      msa_fifo_read0("msa_fifo_read0", new_storage(), component_id::msa_fifo_read0, false),
      msa_fifo_read1("msa_fifo_read1", new_storage(), component_id::msa_fifo_read1, false),
      msa_fifo_write0("msa_fifo_write0", new_storage(), component_id::msa_fifo_write0, false),
      simulation_helper0("simulation_helper0", component_id::simulation_helper0, clock_period, SC_NS, false),
      processor_fifo5("processor_fifo5", new_storage(), component_id::processor_fifo5, false),
      msa_fifo_read2("msa_fifo_read2", new_storage(), component_id::msa_fifo_read2, false) {
    // The SoC shell's exports: the logic side behind "axi_hpm0", the logic-side masters into the
    // processing-side interconnect (its master export 0 is the processor's).
    zynq_ultrascale0.axi_hpm0(axi4_interconnect0.master_exports[0]);
    for (int i = 0; i < 4; ++i) {
        zynq_ultrascale0.slave_exports[i](zynq_ultrascale_interconnect0.master_exports[i + 1]);
    }

    register_adapter0.attach(&engine);
    msa_fifo_write1.attach(&engine);
    processor_fifo2.attach(&engine);
    reception.attach(&engine);
    msa_fifo_write3.attach(&engine);
    msa_fifo_read3.attach(&engine);
    msa_fifo_write2.attach(&engine);
    filtering.attach(&engine);
    msa_fifo_write4.attach(&engine);
    axi4_interconnect0.attach(&engine);
    display.attach(&engine);
    msa_fifo_read0.attach(&engine);
    msa_fifo_read1.attach(&engine);
    msa_fifo_write0.attach(&engine);
    processor_fifo5.attach(&engine);
    msa_fifo_read2.attach(&engine);

    // Logic side. Which module or task each module port serves is the modules' routing records' business.
    display.register_read_ports[0](register_file0.register_read_export);
    display.module_write_ports[0](msa_fifo_read0.fifo_export);
    display.module_read_ports[0](msa_fifo_write0.fifo_export);
    reception.module_write_ports[0](msa_fifo_read1.fifo_export);
    display.device_ports[0](zynq_ultrascale0.slave_exports[0]);
    reception.device_ports[0](zynq_ultrascale0.slave_exports[1]);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::processor_fifo_adapter1](
        processor_fifo_adapter1.bus_export);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::register_adapter0](register_adapter0.bus_export);
    register_adapter0.register_write_port(register_file0.register_write_export);
    register_adapter0.register_read_port(register_file0.register_read_export);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::simulation_helper0](
        simulation_helper0.bus_export);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::pic0](pic0.bus_export);

    pic0.irq_out(irq_to_processor);
    zynq_ultrascale0.spi0(irq_to_processor);

    msa_fifo_write1.fifo_irq_out(irq_msa_fifo_write1);
    pic0.irq_in[pic0_line::msa_fifo_write1](irq_msa_fifo_write1);
    msa_fifo_write0.fifo_irq_out(irq_msa_fifo_write0);
    pic0.irq_in[pic0_line::msa_fifo_write0](irq_msa_fifo_write0);
    msa_fifo_read0.fifo_irq_out(irq_msa_fifo_read0);
    pic0.irq_in[pic0_line::msa_fifo_read0](irq_msa_fifo_read0);
    msa_fifo_write2.fifo_irq_out(irq_msa_fifo_write2);
    pic0.irq_in[pic0_line::msa_fifo_write2](irq_msa_fifo_write2);
    msa_fifo_read1.fifo_irq_out(irq_msa_fifo_read1);
    pic0.irq_in[pic0_line::msa_fifo_read1](irq_msa_fifo_read1);

    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_write1](msa_fifo_write1.bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_write0](msa_fifo_write0.bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_read0](msa_fifo_read0.bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_write2](msa_fifo_write2.bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_read1](msa_fifo_read1.bus_export);

    processor_fifo2.irq_has_room_out(irq_processor_fifo2_room);
    pic0.irq_in[pic0_line::processor_fifo2_write](irq_processor_fifo2_room);
    processor_fifo5.irq_has_data_out(irq_processor_fifo5_data);
    pic0.irq_in[pic0_line::processor_fifo5_read](irq_processor_fifo5_data);
    processor_fifo5.irq_has_room_out(irq_processor_fifo5_room);
    pic0.irq_in[pic0_line::processor_fifo5_write](irq_processor_fifo5_room);
    processor_fifo2.irq_has_data_out(irq_processor_fifo2_data);
    pic0.irq_in[pic0_line::processor_fifo2_read](irq_processor_fifo2_data);

    processor_fifo_adapter1.fifo_ports[pic0_line::processor_fifo2_write](processor_fifo2.write_bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::processor_fifo5_read](processor_fifo5.read_bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::processor_fifo5_write](processor_fifo5.write_bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::processor_fifo2_read](processor_fifo2.read_bus_export);

    filtering.register_read_ports[0](register_file0.register_read_export);
    filtering.device_ports[0](zynq_ultrascale0.slave_exports[2]);
    filtering.module_write_ports[0](msa_fifo_read2.fifo_export);
    filtering.module_write_ports[1](msa_fifo_read3.fifo_export);
    filtering.module_read_ports[0](msa_fifo_write3.fifo_export);
    reception.module_read_ports[0](msa_fifo_write2.fifo_export);
    reception.module_read_ports[1](msa_fifo_write1.fifo_export);

    msa_fifo_write3.fifo_irq_out(irq_msa_fifo_write3);
    pic0.irq_in[pic0_line::msa_fifo_write3](irq_msa_fifo_write3);
    msa_fifo_read2.fifo_irq_out(irq_msa_fifo_read2);
    pic0.irq_in[pic0_line::msa_fifo_read2](irq_msa_fifo_read2);
    msa_fifo_read3.fifo_irq_out(irq_msa_fifo_read3);
    pic0.irq_in[pic0_line::msa_fifo_read3](irq_msa_fifo_read3);

    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_write3](msa_fifo_write3.bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_read2](msa_fifo_read2.bus_export);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_read3](msa_fifo_read3.bus_export);

    filtering.module_read_ports[1](msa_fifo_write4.fifo_export);
    msa_fifo_write4.fifo_irq_out(irq_msa_fifo_write4);
    pic0.irq_in[pic0_line::msa_fifo_write4](irq_msa_fifo_write4);
    processor_fifo_adapter1.fifo_ports[pic0_line::msa_fifo_write4](msa_fifo_write4.bus_export);

    reset_manager0.reset(reset);
    display.reset(reset);
    reception.reset(reset);
    processor_fifo5.reset_in(reset);
    msa_fifo_read0.reset_in(reset);
    msa_fifo_write0.reset_in(reset);
    msa_fifo_write2.reset_in(reset);
    processor_fifo2.reset_in(reset);
    msa_fifo_read1.reset_in(reset);
    msa_fifo_write1.reset_in(reset);
    pic0.reset(reset);
    filtering.reset(reset);
    msa_fifo_write3.reset_in(reset);
    msa_fifo_read2.reset_in(reset);
    msa_fifo_write4.reset_in(reset);
    msa_fifo_read3.reset_in(reset);

    soc_ddr.attach(&engine);
    zynq_ultrascale_apu0.attach(&engine);
    zynq_ultrascale_interconnect0.attach(&engine);

    // Processing side. soc_ddr's export already leads to the processor (the SoC shell bound it).
    zynq_ultrascale_apu0.axi_master(zynq_ultrascale_interconnect0.master_exports[0]);
    zynq_ultrascale_interconnect0.slave_ports[zynq_ultrascale_interconnect0_port::soc_ddr](soc_ddr.axi_slave);
    zynq_ultrascale_interconnect0.slave_ports[zynq_ultrascale_interconnect0_port::logic_side](
        zynq_ultrascale0.axi_hpm0);
    // The processor reads the interrupt through the shell's input, bound as to a parent port.
    zynq_ultrascale_apu0.irq_in(zynq_ultrascale0.spi0);
}
