#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/FIFO.h"
#include "cpp/FIFODefinitions.h"
#include "cpp/fifo_if.h"
#include "cpp/fifo_read_interconnect_adapter.h"
#include "cpp/monitorable_component_if.h"
#include "src/hw/src/json/headers/ModuleSlaveAdapterFIFOInfo.h"

// Behaviour of an msa_fifo_read: reads the FIFO's record (the "msa_fifos" entry named after the structural
// module), builds the FIFO channel on the given storage with its read-side bus register adapter, and drains
// the storage whenever the reset input is high at its changes (and at start). Without its record it reports,
// asks for the end of the run at simulation start and builds nothing.
class msa_fifo_read_services : public sc_core::sc_module, public monitorable_component_if {
public:
    msa_fifo_read_services(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id,
                           sc_core::sc_in<bool>& reset, bool verbose);
    ~msa_fifo_read_services() override;

    void attach(monitor_engine* engine) override;

    // Empty when the record was missing.
    FIFO* fifo() const { return m_fifo.get(); }
    fifo_read_interconnect_adapter* adapter() const { return m_adapter.get(); }

    bool has_information(std::string key);
    ModuleSlaveAdapterFIFOInfo load_information(std::string key);
    FIFODefinitions::TriggerType convertTrigger(TriggerType trigger);

private:
    void reset_thread();

    std::unique_ptr<FIFO> m_fifo;
    std::unique_ptr<fifo_read_interconnect_adapter> m_adapter;
    sc_core::sc_in<bool>* m_reset;
    bool m_verbose;
};
