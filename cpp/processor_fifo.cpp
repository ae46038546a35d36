/*
 * Presents one FIFO channel as two bus windows and two interrupt outputs. The constructor lets the
 * services object build the channel and its two register adapters, then binds this module's
 * exports to the adapters and the channel's interrupt ports to its own outputs.
 */
#include "cpp/processor_fifo.h"

#include <string>

#include "cpp/processor_fifo_services.h"
#include "cpp/sc_constants.h"
#include "cpp/systemc_terminators.h"

processor_fifo::processor_fifo(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id,
                               bool verbose)
    : sc_core::sc_module(name) {
    m_services.reset(new processor_fifo_services(
        (std::string(static_cast<const char*>(name)) + "_services").c_str(), storage, id, reset_in, verbose));
    // Null when the record was missing. The adapters are null then too, so they may be
    // dereferenced only inside the branch below.
    FIFO* fifo = m_services->fifo();
    if (fifo != nullptr) {
        read_bus_export.bind(static_cast<memory_map_if&>(m_services->read_adapter()->bus_export));
        write_bus_export.bind(static_cast<memory_map_if&>(m_services->write_adapter()->bus_export));
        // Port to port: the channel drives whatever signal the outer output ends up bound to, be
        // it the netlist's or the sink chosen before the end of elaboration.
        fifo->irq_has_data.bind(irq_has_data_out);
        fifo->irq_has_room.bind(irq_has_room_out);
    } else {
        // The run is already asked to stop; the netlist binds these exports unconditionally.
        read_bus_export.bind(mm_terminator());
        write_bus_export.bind(mm_terminator());
    }
}

processor_fifo::~processor_fifo() = default;

void processor_fifo::before_end_of_elaboration() {
    if (irq_has_data_out.bind_count() == 0) irq_has_data_out.bind(boolSink());
    if (irq_has_room_out.bind_count() == 0) irq_has_room_out.bind(boolSink());
}

void processor_fifo::attach(monitor_engine* engine) { m_services->attach(engine); }
