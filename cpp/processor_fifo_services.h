#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/fifo_if.h"
#include "cpp/fifo_module_services.h"
#include "cpp/fifo_read_interconnect_adapter.h"
#include "cpp/fifo_write_interconnect_adapter.h"
#include "src/hw/src/json/headers/ProcessorFifo.h"

// Behaviour of a processor_fifo: reads the FIFO's record (the "processor_fifos" entry named after the
// structural module), builds the FIFO channel on the given storage with a read-side and a write-side bus
// register adapter, and drains the storage on reset. Without its record it reports, asks for the end of the
// run at simulation start and builds nothing.
class processor_fifo_services : public fifo_module_services {
public:
    processor_fifo_services(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id,
                            sc_core::sc_in<bool>& reset, bool verbose);
    ~processor_fifo_services() override;

    // Empty when the record was missing.
    fifo_read_interconnect_adapter* read_adapter() const { return m_read_adapter.get(); }
    fifo_write_interconnect_adapter* write_adapter() const { return m_write_adapter.get(); }

    bool has_information(std::string key);
    ProcessorFifo load_information(std::string key);

private:
    std::unique_ptr<fifo_read_interconnect_adapter> m_read_adapter;
    std::unique_ptr<fifo_write_interconnect_adapter> m_write_adapter;
};
