#pragma once

#include <memory>
#include <systemc>

#include "cpp/memory_map_if.h"
#include "cpp/module_communication_monitor.h"
#include "cpp/monitorable_component_if.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"

class monitor_engine;
class register_adapter_services;

// Bus target in front of a register file: register n sits at offset 4n of the adapter's window.
class register_adapter : public sc_core::sc_module, public monitorable_component_if {
public:
    sc_core::sc_export<memory_map_if> bus_export;
    sc_core::sc_port<register_read_if, 1> register_read_port;
    sc_core::sc_port<register_write_if, 1> register_write_port;

    // `latency` in `unit` is added to the delay of every access.
    register_adapter(const sc_core::sc_module_name& name, double latency, sc_core::sc_time_unit unit);
    ~register_adapter() override;

    // Hands the monitor its manager; the adapter itself reports no communication.
    void attach(monitor_engine* engine) override;

private:
    module_communication_monitor monitor;
    std::unique_ptr<register_adapter_services> services;
};
