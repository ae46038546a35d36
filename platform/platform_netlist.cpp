/*
 * Builds the simulated platform and connects its parts, all inside the constructor. The members
 * are constructed first, then a series of binding steps joins their ports, exports and signals.
 * Processor accesses go through zynq_ultrascale_interconnect0 either to the DDR or, by way of the
 * SoC shell, to axi4_interconnect0 and the devices behind it. The image modules exchange words
 * with software through FIFOs and reach the DDR through the shell. FIFO wiring is driven by the
 * tables module_fifo_ports and processor_fifo_windows, and a row that matches no component ends
 * construction with std::logic_error.
 */
#include "platform/platform_netlist.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cpp/generic_fifo.h"
#include "platform/bus_addresses.h"
#include "platform/platform_numbers.h"

namespace {

using sc_core::SC_NS;

// 10 ns is a 100 MHz clock. At 66 periods per pixel, filtering0 needs 66 x 19200 = 1267200 periods
// for a 160 x 120 image, which is 12.672 ms of simulated time, so changing this value scales the
// measured frame rate.
constexpr double clock_period = 10.0;  // every clock of the platform, in SC_NS
constexpr unsigned fifo_depth = 64;    // words per FIFO storage
constexpr unsigned bus_width = 4;      // bytes per beat of both interconnects

// A FIFO module's storage. Created immediately before its module and never deleted: the module only uses it.
// The process-wide list keeps every storage reachable until the process ends.
fifo_if* new_storage() {
    // The list itself is on the heap and only a pointer to it is static, so no destructor runs for
    // it at exit. A plain static vector would be destroyed then and would drop the last list of
    // the storages.
    static std::vector<fifo_if*>* const storages = new std::vector<fifo_if*>;
    storages->push_back(new generic_fifo<4u>(fifo_depth));
    // The entry just added, so two FIFO modules never share a storage. Growth of the vector moves
    // only the pointers, and the storages stay where they are.
    return storages->back();
}

// The object of the table's row for `id`; every id the netlist looks up has a row.
template <typename T, std::size_t N>
T* by_id(const std::pair<unsigned, T*> (&table)[N], unsigned id) {
    for (const auto& row : table) {
        if (row.first == id) return row.second;
    }
    // Throwing rather than returning null matters because the callers dereference the result at
    // once.
    throw std::logic_error("platform_netlist: no component " + std::to_string(id));
}

}  // namespace

// SystemC accepts new modules and port bindings only until simulation starts, so the netlist has
// to be complete when this returns. Constructing display also opens its link to the image client
// on the port in ports.results, an effect outside the simulation. The body runs once all members
// exist, which lets the binding steps use any of them whatever their order in the class.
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
    bind_soc_shell();
    attach_monitors();
    bind_bus_slaves();
    bind_register_and_device_paths();
    bind_module_fifos();
    bind_fifo_sides();
    bind_interrupt_to_processor();
    bind_resets();
}

// Stays ahead of the steps that bind ports to the shell: a SystemC export must itself be bound
// before a port can take its interface from it.
void platform_netlist::bind_soc_shell() {
    // The logic side behind "axi_hpm0", the logic-side masters into the processing-side interconnect (its
    // master export 0 is the processor's).
    zynq_ultrascale0.axi_hpm0(axi4_interconnect0.master_exports[0]);
    // The shift by one leaves master export 0 free for the processor. Together with
    // bind_register_and_device_paths this gives display master export 1 (slave_exports[0]),
    // reception 2 and filtering 3.
    for (int i = 0; i < 4; ++i) {
        zynq_ultrascale0.slave_exports[i](zynq_ultrascale_interconnect0.master_exports[i + 1]);
    }
    zynq_ultrascale_apu0.axi_master(zynq_ultrascale_interconnect0.master_exports[0]);
    // soc_ddr's export already leads to the processor: the SoC shell bound it.
}

// Only components listed here are attached to the engine by the netlist. pic0, register_file0,
// reset_manager0 and simulation_helper0, for example, are not among them.
void platform_netlist::attach_monitors() {
    monitorable_component_if* const monitored[] = {
        &register_adapter0,
        &msa_fifo_write1,
        &processor_fifo2,
        &reception,
        &msa_fifo_write3,
        &msa_fifo_read3,
        &msa_fifo_write2,
        &filtering,
        &msa_fifo_write4,
        &axi4_interconnect0,
        &display,
        &msa_fifo_read0,
        &msa_fifo_read1,
        &msa_fifo_write0,
        &processor_fifo5,
        &msa_fifo_read2,
        &soc_ddr,
        &zynq_ultrascale_apu0,
        &zynq_ultrascale_interconnect0,
    };
    for (monitorable_component_if* component : monitored) component->attach(&engine);
}

void platform_netlist::bind_bus_slaves() {
    zynq_ultrascale_interconnect0.slave_ports[zynq_ultrascale_interconnect0_port::soc_ddr](soc_ddr.axi_slave);
    // The way from the processor to the logic side: this port leads to axi_hpm0, which
    // bind_soc_shell tied to master export 0 of axi4_interconnect0, and from there to the four
    // slaves bound below.
    zynq_ultrascale_interconnect0.slave_ports[zynq_ultrascale_interconnect0_port::logic_side](
        zynq_ultrascale0.axi_hpm0);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::processor_fifo_adapter1](
        processor_fifo_adapter1.bus_export);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::register_adapter0](register_adapter0.bus_export);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::simulation_helper0](
        simulation_helper0.bus_export);
    axi4_interconnect0.slave_ports[axi4_interconnect0_port::pic0](pic0.bus_export);
}

void platform_netlist::bind_register_and_device_paths() {
    // Software both reads and writes register_file0 through the adapter, while display and
    // filtering get only the read side here. Buffer base offsets and record counts therefore
    // travel from software to the modules through this file.
    register_adapter0.register_read_port(register_file0.register_read_export);
    register_adapter0.register_write_port(register_file0.register_write_export);
    display.register_read_ports[0](register_file0.register_read_export);
    filtering.register_read_ports[0](register_file0.register_read_export);
    // The image modules reach the DDR through the SoC shell, one master export each.
    display.device_ports[0](zynq_ultrascale0.slave_exports[0]);
    reception.device_ports[0](zynq_ultrascale0.slave_exports[1]);
    filtering.device_ports[0](zynq_ultrascale0.slave_exports[2]);
}

void platform_netlist::bind_module_fifos() {
    const std::pair<unsigned, abstract_module*> modules[] = {
        {component_id::reception0, &reception},
        {component_id::filtering0, &filtering},
        {component_id::display0, &display},
    };
    // The FIFO names take the processor's view: a module writes into an msa_fifo_read, which the
    // processor reads, and reads from an msa_fifo_write, which the processor fills. A table row
    // with writes set and the id of msa_fifo_write0 finds no match in this list and throws.
    const std::pair<unsigned, msa_fifo_read*> written[] = {
        {component_id::msa_fifo_read0, &msa_fifo_read0},
        {component_id::msa_fifo_read1, &msa_fifo_read1},
        {component_id::msa_fifo_read2, &msa_fifo_read2},
        {component_id::msa_fifo_read3, &msa_fifo_read3},
    };
    const std::pair<unsigned, msa_fifo_write*> read[] = {
        {component_id::msa_fifo_write0, &msa_fifo_write0}, {component_id::msa_fifo_write1, &msa_fifo_write1},
        {component_id::msa_fifo_write2, &msa_fifo_write2}, {component_id::msa_fifo_write3, &msa_fifo_write3},
        {component_id::msa_fifo_write4, &msa_fifo_write4},
    };
    for (const module_fifo_port& p : module_fifo_ports) {
        abstract_module& module = *by_id(modules, p.module);
        if (p.writes) {
            module.module_write_ports[p.port](by_id(written, p.fifo)->fifo_export);
        } else {
            module.module_read_ports[p.port](by_id(read, p.fifo)->fifo_export);
        }
    }
}

void platform_netlist::bind_fifo_sides() {
    // Each FIFO side the processor faces: its interrupt output on pic0's line k, its register window as
    // window k of processor_fifo_adapter1 (processor_fifo_windows gives k).
    struct fifo_side {
        unsigned fifo;
        // Part of the key, because processor_fifo2 and processor_fifo5 each appear twice in the
        // table, once per direction, with a separate interrupt and window for each.
        bool processor_writes;
        sc_core::sc_out<bool>& irq;
        sc_core::sc_signal<bool>& signal;
        sc_core::sc_export<memory_map_if>& window;
    };
    // The order of these entries has no effect, since the line number comes from the matching row
    // of processor_fifo_windows.
    const fifo_side sides[] = {
        {component_id::msa_fifo_write1, true, msa_fifo_write1.fifo_irq_out, irq_msa_fifo_write1,
         msa_fifo_write1.bus_export},
        {component_id::msa_fifo_write0, true, msa_fifo_write0.fifo_irq_out, irq_msa_fifo_write0,
         msa_fifo_write0.bus_export},
        {component_id::msa_fifo_read0, false, msa_fifo_read0.fifo_irq_out, irq_msa_fifo_read0,
         msa_fifo_read0.bus_export},
        {component_id::msa_fifo_write2, true, msa_fifo_write2.fifo_irq_out, irq_msa_fifo_write2,
         msa_fifo_write2.bus_export},
        {component_id::msa_fifo_read1, false, msa_fifo_read1.fifo_irq_out, irq_msa_fifo_read1,
         msa_fifo_read1.bus_export},
        {component_id::processor_fifo2, true, processor_fifo2.irq_has_room_out, irq_processor_fifo2_room,
         processor_fifo2.write_bus_export},
        {component_id::processor_fifo5, false, processor_fifo5.irq_has_data_out, irq_processor_fifo5_data,
         processor_fifo5.read_bus_export},
        {component_id::processor_fifo5, true, processor_fifo5.irq_has_room_out, irq_processor_fifo5_room,
         processor_fifo5.write_bus_export},
        {component_id::processor_fifo2, false, processor_fifo2.irq_has_data_out, irq_processor_fifo2_data,
         processor_fifo2.read_bus_export},
        {component_id::msa_fifo_write3, true, msa_fifo_write3.fifo_irq_out, irq_msa_fifo_write3,
         msa_fifo_write3.bus_export},
        {component_id::msa_fifo_read2, false, msa_fifo_read2.fifo_irq_out, irq_msa_fifo_read2,
         msa_fifo_read2.bus_export},
        {component_id::msa_fifo_read3, false, msa_fifo_read3.fifo_irq_out, irq_msa_fifo_read3,
         msa_fifo_read3.bus_export},
        {component_id::msa_fifo_write4, true, msa_fifo_write4.fifo_irq_out, irq_msa_fifo_write4,
         msa_fifo_write4.bus_export},
    };
    // Each side needs exactly one row. Without a row its interrupt output stays unbound, which
    // SystemC reports as an error when elaboration ends; a second row would bind the same
    // single-channel output again, also an error.
    for (const processor_fifo_window& w : processor_fifo_windows) {
        const fifo_side* side = std::find_if(std::begin(sides), std::end(sides), [&w](const fifo_side& s) {
            return s.fifo == w.fifo && s.processor_writes == w.processor_writes;
        });
        if (side == std::end(sides)) {
            throw std::logic_error("platform_netlist: no FIFO side for window " + std::to_string(w.line));
        }
        side->irq(side->signal);
        pic0.irq_in[w.line](side->signal);
        processor_fifo_adapter1.fifo_ports[w.line](side->window);
    }
}

void platform_netlist::bind_interrupt_to_processor() {
    // pic0 gathers the FIFO interrupt lines into this single signal, so the processor has to ask
    // pic0 which line is active.
    pic0.irq_out(irq_to_processor);
    zynq_ultrascale0.spi0(irq_to_processor);
    // The processor reads the interrupt through the shell's input, bound as to a parent port.
    zynq_ultrascale_apu0.irq_in(zynq_ultrascale0.spi0);
}

void platform_netlist::bind_resets() {
    reset_manager0.reset(reset);
    // One signal driven by reset_manager0 resets everything listed. A new module or FIFO with a
    // reset input must be added here, because an sc_in left unbound stops the run at the end of
    // elaboration.
    sc_core::sc_in<bool>* const inputs[] = {
        &display.reset,
        &reception.reset,
        &filtering.reset,
        &pic0.reset,
        &processor_fifo5.reset_in,
        &processor_fifo2.reset_in,
        &msa_fifo_read0.reset_in,
        &msa_fifo_read1.reset_in,
        &msa_fifo_read2.reset_in,
        &msa_fifo_read3.reset_in,
        &msa_fifo_write0.reset_in,
        &msa_fifo_write1.reset_in,
        &msa_fifo_write2.reset_in,
        &msa_fifo_write3.reset_in,
        &msa_fifo_write4.reset_in,
    };
    for (sc_core::sc_in<bool>* input : inputs) input->bind(reset);
}
