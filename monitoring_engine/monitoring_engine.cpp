/*
 * Takes a monitoring plug-in through its life: open the library, find its entry points, create a
 * context, ask it for the event manager table and build the managers from that, then start, end
 * and tear down. Each step tests the pointers left by the earlier ones, so a missing library or
 * function leads to skipped calls and an empty table instead of a failure.
 */
#include "monitoring_engine/monitoring_engine.h"

#include "monitoring_engine/monitor_manager_factory.h"

namespace ombrix_monitoring_engine {

monitoring_engine::monitoring_engine(const std::string& plugin_argument, const std::string& plugin_path,
                                     timestamp_provider_if* timestamps, error_reporter_if* reporter)
    : m_context(nullptr),
      m_create_context(nullptr),
      m_start(nullptr),
      m_get_event_managers(nullptr),
      m_end(nullptr),
      m_destroy_context(nullptr),
      m_plugin(new plugin_manager(plugin_path)),
      m_timestamps(timestamps),
      m_reporter(reporter) {
    // The order matters: the context needs its function loaded first, and the table can be asked
    // for only with a context.
    load_symbols();
    create_client_context(plugin_argument);
    create_monitor_managers();
}

monitoring_engine::~monitoring_engine() {
    // The context goes while the library is still open, since the function called here lives in
    // it.
    if (m_destroy_context != nullptr && m_context != nullptr) m_destroy_context(m_context);
    m_config.reset();
    m_cache.reset();
    m_sw_event.reset();
    m_module_communication.reset();
    m_memory.reset();
    m_bus.reset();
    m_end_simulation.reset();
    m_fifo.reset();
    // Closes the library, after everything that points into it.
    m_plugin.reset();
}

void monitoring_engine::load_symbols() {
    m_create_context = m_plugin->get_entry_point<exec_create_context_t>("exec_create_context");
    m_start = m_plugin->get_entry_point<exec_start_t>("exec_start");
    m_get_event_managers = m_plugin->get_entry_point<exec_get_event_managers_t>("exec_get_event_managers");
    m_end = m_plugin->get_entry_point<exec_end_t>("exec_end");
    m_destroy_context = m_plugin->get_entry_point<exec_destroy_context_t>("exec_destroy_context");
}

void monitoring_engine::create_client_context(const std::string& argument) {
    m_plugin_argument = argument;
    m_context = m_create_context != nullptr ? m_create_context(m_plugin_argument.c_str()) : nullptr;
}

void monitoring_engine::create_monitor_managers() {
    // Zeroed, so that when the plug-in is not asked each slot stays null and becomes a null
    // manager.
    void* table[event_manager_count] = {};
    if (m_context != nullptr && m_get_event_managers != nullptr) m_get_event_managers(m_context, table);
    const monitor_manager_factory factory(table, m_plugin.get(), m_timestamps, m_reporter);
    m_fifo.reset(factory.create_fifo_monitor_manager());
    m_end_simulation.reset(factory.create_end_simulation_manager());
    m_bus.reset(factory.create_bus_transaction_manager());
    m_memory.reset(factory.create_memory_access_manager());
    m_module_communication.reset(factory.create_module_communication_manager());
    m_sw_event.reset(factory.create_sw_event_monitor_manager());
    m_cache.reset(factory.create_cache_event_monitor_manager());
    m_config.reset(factory.create_config_info_manager());
}

void monitoring_engine::start() {
    if (m_start != nullptr && m_context != nullptr) m_start(m_context);
}

void monitoring_engine::end() {
    // Both managers hand their open records to the plug-in, so they must finish before exec_end
    // tells it that the run is over.
    m_module_communication->end();
    m_sw_event->end();
    if (m_end != nullptr && m_context != nullptr) m_end(m_context);
}

}  // namespace ombrix_monitoring_engine
