#include "cpp/msa_fifo_read.h"

#include <string>

#include "cpp/msa_fifo_read_services.h"
#include "cpp/sc_constants.h"
#include "cpp/systemc_terminators.h"

msa_fifo_read::msa_fifo_read(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id,
                             bool verbose)
    : sc_core::sc_module(name), m_verbose(verbose) {
    m_services.reset(new msa_fifo_read_services(
        (std::string(static_cast<const char*>(name)) + "_services").c_str(), storage, id, reset_in, verbose));
    FIFO* fifo = m_services->fifo();
    if (fifo != nullptr) {
        fifo_export.bind(static_cast<generic_put_if&>(*fifo));
        bus_export.bind(static_cast<memory_map_if&>(m_services->adapter()->bus_export));
        fifo->irq_has_data.bind(fifo_irq_out);
    } else {
        // The run is already asked to stop; the netlist binds these exports unconditionally.
        fifo_export.bind(stream_master_terminator());
        bus_export.bind(mm_terminator());
    }
}

msa_fifo_read::~msa_fifo_read() = default;

void msa_fifo_read::before_end_of_elaboration() {
    if (fifo_irq_out.bind_count() == 0) fifo_irq_out.bind(boolSink());
}

void msa_fifo_read::attach(monitor_engine* engine) { m_services->attach(engine); }
