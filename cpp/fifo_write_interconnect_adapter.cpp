#include "cpp/fifo_write_interconnect_adapter.h"

#include <string>

#include "cpp/fifo_write_interconnect_adapter_services.h"

fifo_write_interconnect_adapter::fifo_write_interconnect_adapter(const sc_core::sc_module_name& name,
                                                                 bool verbose)
    : sc_core::sc_module(name),
      fifo_interface("fifo_interface"),
      m_services(new fifo_write_interconnect_adapter_services(
          (std::string(static_cast<const char*>(name)) + "_services").c_str(), fifo_interface, verbose)) {
    bus_export.bind(*m_services);
}

fifo_write_interconnect_adapter::~fifo_write_interconnect_adapter() = default;
