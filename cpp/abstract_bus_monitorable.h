#pragma once

#include <vector>

#include "cpp/monitorable_component_if.h"
#include "cpp/processor_fifo_adapter_spec.h"

class bus_monitor;

// Makes an interconnect monitorable. At construction it reads which processor FIFO adapters sit behind the
// interconnect; at attach it creates the interconnect's bus monitor. Until then the monitor slot is null and
// the interconnect reports nothing.
class abstract_bus_monitorable : public monitorable_component_if {
public:
    // `name` is the interconnect's instance name; its monitoring record is "<name>_monitoring_info". A
    // missing record or adapter entry ends the process.
    explicit abstract_bus_monitorable(const char* name);
    ~abstract_bus_monitorable() override;
    abstract_bus_monitorable(const abstract_bus_monitorable&) = delete;
    abstract_bus_monitorable& operator=(const abstract_bus_monitorable&) = delete;

    void attach(monitor_engine* engine) override;

    // The slot that attach fills: the interconnect's routing core keeps its address from construction on and
    // reads the monitor through it at each transaction.
    bus_monitor** get_monitor();

    void load_fifos(const char* name);

private:
    std::vector<processor_fifo_adapter_spec> m_adapters;
    // Owned; a raw pointer because its address is handed out.
    bus_monitor* m_monitor;
};
