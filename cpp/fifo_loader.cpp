/*
 * Looks up one adapter's record by name and turns it into plain specs. The constructor's check
 * comes first, so load_fifos later works on a name that the map held at construction. load_spec
 * joins the address range with the windows.
 */
#include "cpp/fifo_loader.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cpp/address_range_helper.h"
#include "cpp/configuration_lookup.h"
#include "src/hw/src/json/headers/ProcessorFifoAdapter.h"

fifo_loader::fifo_loader(std::string name) : m_name(std::move(name)) {
    // Tests the member, since the parameter has already been moved from.
    if (!has_information()) {
        // A plain message on standard output, without line end.
        printf("Cannot find processor fifo adapter information for %s", m_name.c_str());
        exit(-1);
    }
}

bool fifo_loader::has_information() const {
    return has_configuration(configFileInfo.processor_fifo_adapters, m_name);
}

std::map<int, fifo_spec> fifo_loader::load_fifos() const {
    std::map<int, fifo_spec> fifos;
    const ProcessorFifoAdapter record =
        load_configuration<ProcessorFifoAdapter>(configFileInfo.processor_fifo_adapters, m_name);
    for (const ProcessorFifos& row : record.fifos) {
        // Keyed by the row's own index, so the map comes out sorted by window number whatever the
        // row order.
        fifos[row.fifo_index] = fifo_spec{row.first_id, row.second_id, row.first_is_source};
    }
    return fifos;
}

processor_fifo_adapter_spec fifo_loader::load_spec() const {
    processor_fifo_adapter_spec adapter;
    adapter.range = address_range_helper::get_address_range(m_name);
    adapter.fifos = load_fifos();
    return adapter;
}
