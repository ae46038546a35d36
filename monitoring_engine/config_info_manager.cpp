/*
 * Passes static configuration records to the plug-in as they arrive, with no time stamp and no
 * copy kept. Each kind of record has its own entry point, looked up once at construction.
 */
#include "monitoring_engine/config_info_manager.h"

#include "monitoring_engine/plugin_manager.h"

namespace ombrix_monitoring_engine {

config_info_manager::config_info_manager(plugin_manager* plugin, void* entry)
    : m_entry(entry),
      m_exec_add_component_name(
          plugin->get_entry_point<exec_add_component_name_t>("exec_add_component_name")),
      m_exec_add_memory_size(plugin->get_entry_point<exec_add_memory_size_t>("exec_add_memory_size")),
      m_exec_add_fifo_connectivity(
          plugin->get_entry_point<exec_add_fifo_connectivity_t>("exec_add_fifo_connectivity")) {}

// The three entry points are checked separately, so a plug-in may export only some of them and the
// other records are dropped. The plug-in gets the address of the caller's own record.
void config_info_manager::add_memory_size(const monitor_api::memory_size& size) {
    if (m_exec_add_memory_size != nullptr) m_exec_add_memory_size(m_entry, &size);
}

void config_info_manager::add_component_name(const monitor_api::component_name& name) {
    if (m_exec_add_component_name != nullptr) m_exec_add_component_name(m_entry, &name);
}

void config_info_manager::add_fifo_connectivity(const monitor_api::fifo_connectivity& connectivity) {
    if (m_exec_add_fifo_connectivity != nullptr) m_exec_add_fifo_connectivity(m_entry, &connectivity);
}

}  // namespace ombrix_monitoring_engine
