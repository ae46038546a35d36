/*
 * Gives an interconnect its bus monitor in two steps. The constructor loads the adapter specs from
 * the configuration, and attach later builds the monitor from them and hooks it to the engine's
 * transaction manager.
 */
#include "cpp/abstract_bus_monitorable.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpp/bus_monitor.h"
#include "cpp/configuration_lookup.h"
#include "cpp/fifo_loader.h"
#include "cpp/monitor_engine.h"
#include "src/hw/src/json/headers/MonitoringInterconnect.h"

abstract_bus_monitorable::abstract_bus_monitorable(const char* name) : m_monitor(nullptr) {
    load_fifos(name);
}

abstract_bus_monitorable::~abstract_bus_monitorable() { delete m_monitor; }

void abstract_bus_monitorable::attach(monitor_engine* engine) {
    // A repeated attach replaces the monitor. The slot's own address does not change, so holders
    // of get_monitor() see the new one.
    delete m_monitor;
    m_monitor = new bus_monitor(m_adapters, engine);
    m_monitor->set_manager(engine->get_bus_transaction_manager());
}

bus_monitor** abstract_bus_monitorable::get_monitor() { return &m_monitor; }

void abstract_bus_monitorable::load_fifos(const char* name) {
    const std::string key = std::string(name) + "_monitoring_info";
    if (!has_configuration(configFileInfo.interconnect_monitoring, key)) {
        printf("Cannot find processor fifo adapter information for interconnect %s", name);
        exit(-1);
    }
    const MonitoringInterconnect info =
        load_configuration<MonitoringInterconnect>(configFileInfo.interconnect_monitoring, key);
    for (const std::string& adapter : info.adapter_names) {
        // Appends in the order of the configuration's adapter names.
        m_adapters.push_back(fifo_loader(adapter).load_spec());
    }
}
