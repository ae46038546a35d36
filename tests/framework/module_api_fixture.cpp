/*
 * Writes the routing record, binds the matching ports and turns monitor callbacks into a plain
 * list of events. The port numbers in the JSON and the bindings in the platform's constructor
 * describe the same wiring, so a change to one needs the same change in the other. Callers run
 * install_routing before they construct a platform. During the simulation the module's thread runs
 * the script, while the manager appends to its event list.
 */
#include "tests/framework/module_api_fixture.h"

#include "src/hw/src/json/headers/ConfigFileUtils.h"
#include "tests/support/config_index.h"

namespace module_test {

namespace {

std::string route(int destination, int port, int width, bool sw) {
    return "{\"destination_id\": " + std::to_string(destination) +
           ", \"port_index\": " + std::to_string(port) + ", \"data_width\": " + std::to_string(width) +
           ", \"is_sw\": " + (sw ? "true" : "false") + "}";
}

std::string device(int info, int port, int width, int id) {
    return "{\"device_info_id\": " + std::to_string(info) + ", \"port_index\": " + std::to_string(port) +
           ", \"interconnect_width\": " + std::to_string(width) + ", \"device_ids\": [" + std::to_string(id) +
           "]}";
}

// Ids are looked up per list: 9 is routed as a device (kDdr) but missing from the register routes,
// where kNoRouteFile is also 9. Adding a register route for 9 would break the missing-route rows.
std::string record() {
    return "{\"module_read_routes\": [" + route(kPeer, 0, 4, false) + ", " + route(kBytePeer, 1, 1, false) +
           ", " + route(kUnboundPeer, 2, 4, false) + ", " + route(kTask, 3, 4, true) +
           "], \"module_write_routes\": [" + route(kPeer, 0, 4, false) + ", " +
           route(kBytePeer, 1, 2, false) + ", " + route(kUnboundPeer, 2, 4, false) + ", " +
           route(kTask, 3, 4, true) + "], \"register_write_routes\": [" + route(kRegisterFile, 0, 0, false) +
           ", " + route(kUnboundFile, 1, 0, false) + "], \"register_read_routes\": [" +
           route(kRegisterFile, 0, 0, false) + ", " + route(kUnboundFile, 1, 0, false) +
           "], \"device_routes\": [" + device(1, 0, 4, kDdr) + ", " + device(2, 1, 8, kWideDevice) + ", " +
           device(3, 2, 4, kSmallDevice) + ", " + device(4, 3, 4, kUnknownDevice) + "]}";
}

communication_event event_of(bool start, const monitor_api::module_communication_state& s) {
    return communication_event{
        start, s.type, s.source_id, s.destination_id, s.size, s.flags, sc_core::sc_time_stamp()};
}

}  // namespace

// The state is zeroed first, so a field the monitor leaves alone reads 0 in the event.
void recording_manager::start_communication(
    ombrix_monitoring_engine::module_communication_monitorable_if* monitor) {
    monitor_api::module_communication_state state{};
    monitor->get_communication_state(state);
    events.push_back(event_of(true, state));
}

// Uses the monitor's update call where the start uses its get call; the tests compare only the
// flags of this event.
void recording_manager::end_communication(
    ombrix_monitoring_engine::module_communication_monitorable_if* monitor) {
    monitor_api::module_communication_state state{};
    monitor->update_communication_state(state);
    events.push_back(event_of(false, state));
}

int recording_manager::starts() const {
    int n = 0;
    for (const communication_event& e : events) n += e.start ? 1 : 0;
    return n;
}

api_module::api_module(const sc_core::sc_module_name& name, bool verbose)
    : abstract_module(name, 10, sc_core::SC_NS, kModuleId, kPriority, verbose) {
    SC_THREAD(run);
}

// Without a script the thread ends at once, which lets a bench call the module from its own
// thread. `returned` stays false if the script's call stops the simulation.
void api_module::run() {
    if (!script) return;
    wait(start_at);
    script(*this);
    returned = true;
}

void install_routing(const test_support::TempDir& dir, const std::vector<std::string>& keys) {
    dir.write("routing.json", record());
    test_support::ConfigIndex index;
    for (const std::string& key : keys) {
        index.add("modules", key, dir.file("routing.json"),
                  test_support::schema_path("ModuleRoutingInfo.avsc"));
    }
    index.install();
}

// The name must equal a key given to install_routing. The module is the last member, so it is
// destroyed before the FIFOs, slaves and manager it points to.
api_platform::api_platform(bool verbose)
    : from_peer(new generic_fifo<4u>(4)),
      to_peer(new generic_fifo<4u>(1)),
      from_byte_peer(new generic_fifo<4u>(4)),
      to_byte_peer(new generic_fifo<4u>(4)),
      from_task(new generic_fifo<4u>(4)),
      to_task(new generic_fifo<4u>(4)),
      module(verbose ? "mv" : "m", verbose) {
    // Index 2 is skipped on both FIFO port arrays because kUnboundPeer needs those ports unbound.
    module.module_read_ports[0].bind(*from_peer);
    module.module_write_ports[0].bind(*to_peer);
    module.module_read_ports[1].bind(*from_byte_peer);
    module.module_write_ports[1].bind(*to_byte_peer);
    module.module_read_ports[3].bind(*from_task);
    module.module_write_ports[3].bind(*to_task);
    module.register_read_ports[0].bind(register_file);
    module.register_write_ports[0].bind(register_file);
    module.device_ports[0].bind(ddr);
    module.device_ports[1].bind(wide_device);
    module.device_ports[2].bind(small_device);
    module.device_ports[3].bind(unknown_device);
    module.use_manager(&manager);
}

}  // namespace module_test
