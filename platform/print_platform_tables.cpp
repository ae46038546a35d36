// Prints the platform's own tables as one JSON document on standard output: the component ids, the address
// tables the registry and the interconnects read, the FIFO windows of the processor FIFO adapter with their
// interrupt lines, the FIFO module behind each FIFO port of the image modules, the register maps of the
// memory-mapped components, the registers of register file 3 that the image modules read, the image geometry
// and the loopback services of the outside parties. Whatever
// describes the platform from outside (the documentation, the configuration checks) is checked against this
// output instead of holding a copy of the numbers.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "cpp/fifo_window.h"
#include "cpp/ombrixlib_global.h"
#include "cpp/pic_services.h"
#include "cpp/simulation_helper_services.h"
#include "platform/bus_addresses.h"
#include "platform/client_handler.h"
#include "platform/components.h"
#include "platform/platform_netlist.h"
#include "platform/platform_numbers.h"

// The print hooks' log belongs to the program; this one writes none.
FILE* log_file = nullptr;

namespace {

using nlohmann::json;

// The names of the ids, as the platform's instances are named; the software tasks have no instance.
struct named_id {
    unsigned id;
    const char* name;
};

const named_id component_names[] = {
    {component_id::task1, "task1"},
    {component_id::display0, "display0"},
    {component_id::register_file0, "register_file0"},
    {component_id::task4, "task4"},
    {component_id::filtering0, "filtering0"},
    {component_id::reception0, "reception0"},
    {component_id::task7, "task7"},
    {component_id::task8, "task8"},
    {component_id::soc_ddr, "soc_ddr"},
    {component_id::zynq_ultrascale_apu0, "zynq_ultrascale_apu0"},
    {component_id::zynq_ultrascale_interconnect0, "zynq_ultrascale_interconnect0"},
    {component_id::processor_fifo5, "processor_fifo5"},
    {component_id::msa_fifo_write3, "msa_fifo_write3"},
    {component_id::msa_fifo_read0, "msa_fifo_read0"},
    {component_id::processor_fifo_adapter1, "processor_fifo_adapter1"},
    {component_id::register_adapter0, "register_adapter0"},
    {component_id::axi4_interconnect0, "axi4_interconnect0"},
    {component_id::msa_fifo_read2, "msa_fifo_read2"},
    {component_id::pic0, "pic0"},
    {component_id::msa_fifo_write0, "msa_fifo_write0"},
    {component_id::msa_fifo_write2, "msa_fifo_write2"},
    {component_id::simulation_helper0, "simulation_helper0"},
    {component_id::processor_fifo2, "processor_fifo2"},
    {component_id::msa_fifo_write4, "msa_fifo_write4"},
    {component_id::msa_fifo_read1, "msa_fifo_read1"},
    {component_id::msa_fifo_read3, "msa_fifo_read3"},
    {component_id::msa_fifo_write1, "msa_fifo_write1"},
};

std::string name_of(uint32_t id) {
    for (const named_id& n : component_names) {
        if (n.id == id) return n.name;
    }
    return std::string();
}

json window_row(const ombrixlib_global::addr& a) {
    return {{"id", a.id}, {"name", name_of(a.id)}, {"base", a.base}, {"high", a.high}};
}

json address_table(const ombrixlib_global::addr_container& table) {
    json rows = json::array();
    for (uint32_t i = 0; i < table.count; ++i) rows.push_back(window_row(table.rows[i]));
    return rows;
}

json address_map(const ombrixlib_global::bus_container& map) {
    json rows = json::array();
    for (unsigned i = 0; i < map.count; ++i) {
        const ombrixlib_global::bus_connection& c = map.connections[i];
        json row = window_row(c.target);
        row["port"] = c.port;
        row["nested_map"] = c.sub != nullptr;
        rows.push_back(row);
    }
    return rows;
}

json platform_tables() {
    json ids = json::array();
    for (const named_id& n : component_names) ids.push_back({{"id", n.id}, {"name", n.name}});

    json kinds = json::array();
    for (uint32_t i = 0; i < components.count; ++i) {
        const component_spec& c = components.rows[i];
        kinds.push_back(
            {{"id", c.id}, {"name", name_of(c.id)}, {"endianness", c.endianness}, {"type", c.type}});
    }

    json module_fifos = json::array();
    for (const module_fifo_port& p : module_fifo_ports) {
        module_fifos.push_back({{"module", name_of(p.module)},
                                {"direction", p.writes ? "write" : "read"},
                                {"port", p.port},
                                {"fifo", name_of(p.fifo)}});
    }

    json windows = json::array();
    // "write": the side that pushes words for a module or task to read; "read": the side that pops the words
    // one wrote.
    for (const processor_fifo_window& w : processor_fifo_windows) {
        windows.push_back({{"window", w.line},
                           {"interrupt_line", w.line},
                           {"fifo", name_of(w.fifo)},
                           {"side", w.processor_writes ? "write" : "read"}});
    }

    return {
        {"component_ids", ids},
        {"component_count", component_id::count},
        {"component_types",
         {{"COMPONENT_MODULE", COMPONENT_MODULE},
          {"COMPONENT_DEVICE", COMPONENT_DEVICE},
          {"COMPONENT_PROCESSOR_FIFO_ADAPTER", COMPONENT_PROCESSOR_FIFO_ADAPTER},
          {"COMPONENT_REGISTER_FILE", COMPONENT_REGISTER_FILE}}},
        {"components", kinds},
        {"addressable_components", address_table(addressable_component_container)},
        {"reserved_address_ranges", address_table(reserved_address_range_container)},
        {"interconnect_maps",
         {{"zynq_ultrascale_interconnect0", address_map(zynq_ultrascale_interconnect0_container)},
          {"axi4_interconnect0", address_map(axi4_interconnect0_container)}}},
        {"fifo_window",
         {{"size", fifo_window::size},
          {"registers",
           {{"FIFO_DATA", fifo_window::FIFO_DATA},
            {"FIFO_USED", fifo_window::FIFO_USED},
            {"FIFO_FREE", fifo_window::FIFO_FREE},
            {"FIFO_THRESHOLD", fifo_window::FIFO_THRESHOLD},
            {"FIFO_IRQ_ENABLE", fifo_window::FIFO_IRQ_ENABLE}}}}},
        {"fifo_windows", windows},
        {"module_fifo_ports", module_fifos},
        {"pic_registers",
         {{"ISR", pic_services::ISR},
          {"IPR", pic_services::IPR},
          {"IER", pic_services::IER},
          {"IAR", pic_services::IAR},
          {"SIE", pic_services::SIE},
          {"CIE", pic_services::CIE},
          {"IVR", pic_services::IVR},
          {"MER", pic_services::MER}}},
        {"simulation_helper_registers",
         {{"STOP", simulation_helper_services::STOP},
          {"PRINT", simulation_helper_services::PRINT},
          {"PRINT_MUTEX", simulation_helper_services::PRINT_MUTEX}}},
        {"register_file3",
         {{"filtering_input_base", register_file3::filtering_input_base},
          {"display_first", register_file3::display_first},
          {"display_record_count", register_file3::display_record_count},
          {"display_block_base", register_file3::display_block_base},
          {"display_last", register_file3::display_last},
          {"filtering_output_base", register_file3::filtering_output_base}}},
        {"image_geometry",
         {{"received_width", image_geometry::received_width},
          {"received_height", image_geometry::received_height},
          {"filtered_width", image_geometry::filtered_width},
          {"filtered_height", image_geometry::filtered_height},
          {"filtered_buffer_stride", image_geometry::filtered_buffer_stride}}},
        {"services",
         {{"image_client_host", image_client_host},
          {"processor", platform_services().processor},
          {"images", platform_services().images},
          {"results", platform_services().results}}},
    };
}

}  // namespace

// libsystemc, which the tables' library brings along, owns main().
int sc_main(int argc, char** argv) {
    if (argc > 1) {
        std::cerr << "usage: " << argv[0] << "\n"
                  << "Prints the platform's tables as JSON on standard output.\n";
        return 2;
    }
    std::cout << platform_tables().dump(2) << "\n";
    return 0;
}
