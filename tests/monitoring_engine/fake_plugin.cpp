/*
 * Provides entry points that log each call instead of processing it, and the lookup that hands
 * them out by name. get_symbol finds a function in the table as an untyped pointer, the code under
 * test calls it, and record appends the call to one list shared by the whole process. Since that
 * list outlives a single plugin object, a test has to clear it before counting calls.
 */
#include "tests/monitoring_engine/fake_plugin.h"

#include <map>

#include "monitoring_engine/monitor_api.h"

namespace fake {

std::vector<Call>& calls() {
    static std::vector<Call> all;
    return all;
}

// Returns copies in call order, so the result stays valid when the shared list grows or is
// cleared.
std::vector<Call> calls_of(const std::string& entry) {
    std::vector<Call> selected;
    for (const Call& call : calls()) {
        if (call.entry == entry) selected.push_back(call);
    }
    return selected;
}

namespace {

using namespace ombrix_monitoring_engine;

// Copies the bytes at call time because a caller may reuse its record for the next call; the
// address is kept as well, so a test can detect that reuse. T has to be trivially copyable for the
// bytes to be read back.
template <typename T>
void record(const char* entry, void* handle, const T* data) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    calls().push_back(Call{entry, handle, data, std::vector<uint8_t>(bytes, bytes + sizeof(T)), 0});
}

extern "C" {
void fake_fifo_put(void* h, const monitor_api::fifo_state* d) { record("exec_fifo_put_event", h, d); }
void fake_fifo_get(void* h, const monitor_api::fifo_state* d) { record("exec_fifo_get_event", h, d); }
// The end time comes by value, so there is no address and there are no bytes to decode.
void fake_end_of_simulation(void* h, uint64_t t) {
    calls().push_back(Call{"exec_end_of_simulation", h, nullptr, {}, t});
}
void fake_bus(void* h, const monitor_api::bus_transaction_data* d) { record("exec_bus_transaction", h, d); }
void fake_memory(void* h, const monitor_api::memory_access_data* d) { record("exec_memory_access", h, d); }
void fake_end_communication(void* h, const module_communication_internal_data_type* d) {
    record("exec_end_communication", h, d);
}
void fake_sw_event(void* h, const sw_event_internal_data_type* d) { record("exec_sw_event", h, d); }
void fake_cache(void* h, const monitor_api::cache_event_data* d) { record("exec_cache_event", h, d); }
void fake_component_name(void* h, const monitor_api::component_name* d) {
    record("exec_add_component_name", h, d);
}
void fake_memory_size(void* h, const monitor_api::memory_size* d) { record("exec_add_memory_size", h, d); }
void fake_fifo_connectivity(void* h, const monitor_api::fifo_connectivity* d) {
    record("exec_add_fifo_connectivity", h, d);
}
}

// The lookup returns void*, so the function pointer is converted here and has to be cast back to
// its exact type before the call.
template <typename F>
void* as_symbol(F f) {
    return reinterpret_cast<void*>(f);
}

const std::map<std::string, void*>& symbols() {
    static const std::map<std::string, void*> table = {
        {"exec_fifo_put_event", as_symbol(fake_fifo_put)},
        {"exec_fifo_get_event", as_symbol(fake_fifo_get)},
        {"exec_end_of_simulation", as_symbol(fake_end_of_simulation)},
        {"exec_bus_transaction", as_symbol(fake_bus)},
        {"exec_memory_access", as_symbol(fake_memory)},
        {"exec_end_communication", as_symbol(fake_end_communication)},
        {"exec_sw_event", as_symbol(fake_sw_event)},
        {"exec_cache_event", as_symbol(fake_cache)},
        {"exec_add_component_name", as_symbol(fake_component_name)},
        {"exec_add_memory_size", as_symbol(fake_memory_size)},
        {"exec_add_fifo_connectivity", as_symbol(fake_fifo_connectivity)},
    };
    return table;
}

}  // namespace

plugin::plugin(std::set<std::string> missing) : plugin_manager(""), m_missing(std::move(missing)) {}

// The name is noted before the lookup, so asked also lists names that yield null, whether withheld
// or absent from the table.
void* plugin::get_symbol(const std::string& name) {
    asked.push_back(name);
    if (m_missing.count(name) != 0) return nullptr;
    auto found = symbols().find(name);
    return found != symbols().end() ? found->second : nullptr;
}

}  // namespace fake
