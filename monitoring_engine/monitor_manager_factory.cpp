/*
 * Turns the plug-in's table of opaque entries into managers, one slot per event category. The
 * constructor copies the table and keeps the collaborators' pointers; each create call then looks
 * at its own slot and allocates either the real manager bound to that entry or the null one.
 * Callers therefore get an object in both cases and need no test for a missing category. The calls
 * share no changing state, so their order does not matter.
 */
#include "monitoring_engine/monitor_manager_factory.h"

#include "monitoring_engine/bus_transaction_manager.h"
#include "monitoring_engine/bus_transaction_manager_null.h"
#include "monitoring_engine/cache_event_monitor_manager.h"
#include "monitoring_engine/cache_event_monitor_manager_null.h"
#include "monitoring_engine/config_info_manager.h"
#include "monitoring_engine/config_info_manager_null.h"
#include "monitoring_engine/end_simulation_manager.h"
#include "monitoring_engine/end_simulation_manager_null.h"
#include "monitoring_engine/fifo_monitor_manager.h"
#include "monitoring_engine/fifo_monitor_manager_null.h"
#include "monitoring_engine/memory_access_manager.h"
#include "monitoring_engine/memory_access_manager_null.h"
#include "monitoring_engine/module_communication_manager.h"
#include "monitoring_engine/module_communication_manager_null.h"
#include "monitoring_engine/sw_event_monitor_manager.h"
#include "monitoring_engine/sw_event_monitor_manager_null.h"

namespace ombrix_monitoring_engine {

namespace {

// Table slots, in the order of the plug-in's event manager table.
enum slot : size_t {
    // The values index m_table directly and must match the positions the plug-in fills. Entries
    // are plain void pointers, so the compiler cannot notice two swapped numbers: the entry of one
    // category would reach the manager of another.
    FIFO_SLOT = 0,
    END_OF_SIMULATION_SLOT = 1,
    BUS_SLOT = 2,
    MEMORY_SLOT = 3,
    MODULE_COMMUNICATION_SLOT = 4,
    SW_EVENT_SLOT = 5,
    CACHE_SLOT = 6,
    CONFIGURATION_SLOT = 7,
};

}  // namespace

// Takes ownership of nothing: the plug-in manager, time source and reporter are passed on to the
// managers as raw pointers and must outlive those that use them.
monitor_manager_factory::monitor_manager_factory(void* const* table, plugin_manager* plugin,
                                                 timestamp_provider_if* timestamps,
                                                 error_reporter_if* reporter)
    : m_plugin(plugin), m_timestamps(timestamps), m_reporter(reporter) {
    // The array must hold event_manager_count readable entries. Copying them means the caller's
    // array may go away while the factory lives on.
    for (size_t i = 0; i < event_manager_count; ++i) m_table[i] = table[i];
}

fifo_monitor_manager_if* monitor_manager_factory::create_fifo_monitor_manager() const {
    void* entry = m_table[FIFO_SLOT];
    if (entry == nullptr) return new fifo_monitor_manager_null();
    return new fifo_monitor_manager(m_plugin, entry, m_timestamps);
}

end_simulation_manager_if* monitor_manager_factory::create_end_simulation_manager() const {
    void* entry = m_table[END_OF_SIMULATION_SLOT];
    if (entry == nullptr) return new end_simulation_manager_null();
    return new end_simulation_manager(m_plugin, entry, m_timestamps);
}

bus_transaction_manager_if* monitor_manager_factory::create_bus_transaction_manager() const {
    void* entry = m_table[BUS_SLOT];
    if (entry == nullptr) return new bus_transaction_manager_null();
    return new bus_transaction_manager(m_plugin, entry, m_timestamps);
}

memory_access_manager_if* monitor_manager_factory::create_memory_access_manager() const {
    void* entry = m_table[MEMORY_SLOT];
    if (entry == nullptr) return new memory_access_manager_null();
    return new memory_access_manager(m_plugin, entry, m_timestamps);
}

module_communication_manager_if* monitor_manager_factory::create_module_communication_manager() const {
    void* entry = m_table[MODULE_COMMUNICATION_SLOT];
    if (entry == nullptr) return new module_communication_manager_null();
    return new module_communication_manager(m_plugin, entry, m_timestamps, m_reporter);
}

sw_event_monitor_manager_if* monitor_manager_factory::create_sw_event_monitor_manager() const {
    void* entry = m_table[SW_EVENT_SLOT];
    if (entry == nullptr) return new sw_event_monitor_manager_null();
    // The software event manager looks up its plug-in function through m_plugin while it is
    // constructed, so the pointer must be valid here already.
    return new sw_event_monitor_manager(m_plugin, entry, m_timestamps, m_reporter);
}

cache_event_monitor_manager_if* monitor_manager_factory::create_cache_event_monitor_manager() const {
    void* entry = m_table[CACHE_SLOT];
    if (entry == nullptr) return new cache_event_monitor_manager_null();
    return new cache_event_monitor_manager(m_plugin, entry, m_timestamps);
}

config_info_manager_if* monitor_manager_factory::create_config_info_manager() const {
    void* entry = m_table[CONFIGURATION_SLOT];
    if (entry == nullptr) return new config_info_manager_null();
    return new config_info_manager(m_plugin, entry);
}

}  // namespace ombrix_monitoring_engine
