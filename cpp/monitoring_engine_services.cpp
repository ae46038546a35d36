/*
 * Builds the monitoring engine once, in the constructor, from the configuration record, and
 * afterwards only forwards to it. An absent, a disabled and an enabled record each lead to an
 * engine, so the getters, start and end use the pointer without a test.
 */
#include "cpp/monitoring_engine_services.h"

#include <cstdint>
#include <cstdio>

#include "cpp/configuration_lookup.h"

namespace me = ombrix_monitoring_engine;

namespace {

// Shared by the presence test and the load, so both address the same record.
const char* const monitoring_key = "MonitoringEngine";

}  // namespace

monitoring_engine_services::monitoring_engine_services(me::timestamp_provider_if* timestamps,
                                                       me::error_reporter_if* reporter) {
    // Tested first because a missing record is an ordinary case that leaves a message and an
    // engine without settings, whereas a failing load ends the process.
    if (!has_information()) {
        printf("There is no monitoring configuration information available\n");
        m_engine.reset(new me::monitoring_engine("", "", timestamps, reporter));
        return;
    }
    const MonitoringEngineInfo info = load_information();
    // A disabled record still passes on its argument but not its plug-in path, and the early
    // return skips the registration of components, memories and FIFO connections.
    if (!info.enabled) {
        m_engine.reset(new me::monitoring_engine(info.plugin_argument, "", timestamps, reporter));
        return;
    }
    m_engine.reset(new me::monitoring_engine(info.plugin_argument, info.plugin_path, timestamps, reporter));
    // Comes from the engine itself, so the registrations have to follow its construction; start is
    // a separate, later call.
    me::config_info_manager_if* config = m_engine->get_config_info_manager();
    // The plug-in copies what it keeps: the names belong to `info`, gone when the constructor returns.
    for (const Component& component : info.component_names) {
        config->add_component_name({static_cast<uint32_t>(component.id), component.name.c_str()});
    }
    for (const MemorySize& memory : info.memory_sizes) {
        // Only the low 8 bits of the id are kept: 258 is passed as 2, and ids that differ by a
        // multiple of 256 become the same.
        config->add_memory_size(
            {static_cast<uint32_t>(memory.memory_id) & 0xFFu, static_cast<uint32_t>(memory.size)});
    }
    for (const FifoConnectivity& fifo : info.fifo_connectivities) {
        // Passed by position: the order of the five values decides which field each one fills.
        config->add_fifo_connectivity({static_cast<uint32_t>(fifo.value1), static_cast<uint32_t>(fifo.value2),
                                       static_cast<uint32_t>(fifo.value3), static_cast<uint32_t>(fifo.value4),
                                       static_cast<uint32_t>(fifo.value5)});
    }
}

monitoring_engine_services::~monitoring_engine_services() = default;

bool monitoring_engine_services::has_information() const {
    return has_configuration(configFileInfo.monitoring_engines, monitoring_key);
}

MonitoringEngineInfo monitoring_engine_services::load_information() const {
    return load_configuration<MonitoringEngineInfo>(configFileInfo.monitoring_engines, monitoring_key);
}

void monitoring_engine_services::start() { m_engine->start(); }

// The monitor engine calls this last, after notifying the end-simulation manager.
void monitoring_engine_services::end() { m_engine->end(); }

me::fifo_monitor_manager_if* monitoring_engine_services::get_fifo_monitor_manager() const {
    return m_engine->get_fifo_monitor_manager();
}

me::end_simulation_manager_if* monitoring_engine_services::get_end_simulation_manager() const {
    return m_engine->get_end_simulation_manager();
}

me::bus_transaction_manager_if* monitoring_engine_services::get_bus_transaction_manager() const {
    return m_engine->get_bus_transaction_manager();
}

me::memory_access_manager_if* monitoring_engine_services::get_memory_access_manager() const {
    return m_engine->get_memory_access_manager();
}

me::module_communication_manager_if* monitoring_engine_services::get_module_communication_manager() const {
    return m_engine->get_module_communication_manager();
}

me::sw_event_monitor_manager_if* monitoring_engine_services::get_sw_event_monitor_manager() const {
    return m_engine->get_sw_event_monitor_manager();
}

me::cache_event_monitor_manager_if* monitoring_engine_services::get_cache_event_monitor_manager() const {
    return m_engine->get_cache_event_monitor_manager();
}
