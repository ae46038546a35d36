/*
 * Reports each memory access to the plug-in through one reused record, turning the time offset the
 * memory gives into an absolute time.
 */
#include "monitoring_engine/memory_access_manager.h"

#include "monitoring_engine/memory_monitorable_if.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

memory_access_manager::memory_access_manager(plugin_manager* plugin, void* entry,
                                             timestamp_provider_if* timestamps)
    : m_data(),
      m_entry(entry),
      m_timestamps(timestamps),
      m_exec_memory_access(plugin->get_entry_point<exec_memory_access_t>("exec_memory_access")) {}

void memory_access_manager::memory_access(memory_monitorable_if* memory) {
    memory->get_access_data(m_data);
    // An offset of 50 at time 1000 gives 1050. The memory must write time on every call, or this
    // would add to the sum left by the previous access.
    m_data.time += static_cast<uint64_t>(m_timestamps->get_timestamp());
    if (m_exec_memory_access != nullptr) m_exec_memory_access(m_entry, &m_data);
}

}  // namespace ombrix_monitoring_engine
