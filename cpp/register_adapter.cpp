/*
 * Publishes the services object as the bus target in front of two register ports. The services
 * object keeps references to the ports and a pointer to the monitor, so it is declared after them
 * and is destroyed before them.
 */
#include "cpp/register_adapter.h"

#include <string>

#include "cpp/monitor_engine.h"
#include "cpp/register_adapter_services.h"

register_adapter::register_adapter(const sc_core::sc_module_name& name, double latency,
                                   sc_core::sc_time_unit unit)
    : sc_core::sc_module(name),
      services(new register_adapter_services((std::string(basename()) + "_services").c_str(),
                                             sc_core::sc_time(latency, unit), &monitor, register_read_port,
                                             register_write_port)) {
    bus_export.bind(*services);
}

register_adapter::~register_adapter() = default;

void register_adapter::attach(monitor_engine* engine) {
    monitor.set_manager(engine->get_module_communication_manager());
}
