#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/FIFO.h"
#include "cpp/FIFODefinitions.h"
#include "cpp/fifo_if.h"
#include "cpp/fifo_read_interconnect_adapter.h"
#include "cpp/fifo_write_interconnect_adapter.h"
#include "cpp/monitorable_component_if.h"
#include "src/hw/src/json/headers/ProcessorFifo.h"

// Behaviour of a processor_fifo: reads the FIFO's record (the "processor_fifos" entry named after the
// structural module), builds the FIFO channel on the given storage with a read-side and a write-side bus
// register adapter, and drains the storage whenever the reset input is high at its changes (and at start).
// Without its record it reports, asks for the end of the run at simulation start and builds nothing.
class processor_fifo_services : public sc_core::sc_module, public monitorable_component_if {
public:
    processor_fifo_services(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id,
                            sc_core::sc_in<bool>& reset, bool verbose);
    ~processor_fifo_services() override;

    void attach(monitor_engine* engine) override;

    // Empty when the record was missing.
    FIFO* fifo() const { return m_fifo.get(); }
    fifo_read_interconnect_adapter* read_adapter() const { return m_read_adapter.get(); }
    fifo_write_interconnect_adapter* write_adapter() const { return m_write_adapter.get(); }

    bool has_information(std::string key);
    ProcessorFifo load_information(std::string key);
    FIFODefinitions::TriggerType convertTrigger(TriggerType trigger);

private:
    void reset_thread();

    std::unique_ptr<fifo_read_interconnect_adapter> m_read_adapter;
    std::unique_ptr<fifo_write_interconnect_adapter> m_write_adapter;
    sc_core::sc_in<bool>* m_reset;
    std::unique_ptr<FIFO> m_fifo;
    bool m_verbose;
};
