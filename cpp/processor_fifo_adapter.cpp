/*
 * Publishes the services object as the bus target. It gets fifo_ports by reference, so the netlist
 * can bind the ports after construction.
 */
#include "cpp/processor_fifo_adapter.h"

#include <string>

#include "cpp/processor_fifo_adapter_services.h"

processor_fifo_adapter::processor_fifo_adapter(const sc_core::sc_module_name& name)
    : sc_core::sc_module(name),
      m_services(new processor_fifo_adapter_services(
          (std::string(static_cast<const char*>(name)) + "_services").c_str(), fifo_ports)) {
    bus_export.bind(*m_services);
}

processor_fifo_adapter::~processor_fifo_adapter() = default;
