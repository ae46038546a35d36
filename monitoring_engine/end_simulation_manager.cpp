/*
 * Tells the plug-in that the simulation has ended and at what time, using the entry point looked
 * up at construction.
 */
#include "monitoring_engine/end_simulation_manager.h"

#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace ombrix_monitoring_engine {

end_simulation_manager::end_simulation_manager(plugin_manager* plugin, void* entry,
                                               timestamp_provider_if* timestamps)
    : m_entry(entry),
      m_timestamps(timestamps),
      m_exec_end_of_simulation(plugin->get_entry_point<exec_end_of_simulation_t>("exec_end_of_simulation")) {}

void end_simulation_manager::notify() {
    // Without the entry point the call does nothing, and the time is not even read.
    if (m_exec_end_of_simulation != nullptr) {
        m_exec_end_of_simulation(m_entry, static_cast<uint64_t>(m_timestamps->get_timestamp()));
    }
}

}  // namespace ombrix_monitoring_engine
