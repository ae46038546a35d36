// Bus monitor cases that end the process, run as a child by bus_monitor_test.
#include <cstdio>
#include <systemc>

#include "cpp/abstract_bus_monitorable.h"
#include "cpp/bus_monitor.h"
#include "cpp/ombrixlib.h"
#include "monitoring_engine/bus_transaction_manager_null.h"
#include "tests/support/scenario.h"

namespace {

// An access to the registry fixture's processor FIFO adapter (id 45) at `address`.
int access_adapter(std::vector<processor_fifo_adapter_spec> adapters, uint32_t address) {
    // No phase is run on this manager; the cases call get_data directly, and the adapter lookup
    // happens there.
    ombrix_monitoring_engine::bus_transaction_manager_null manager;
    bus_monitor monitor(std::move(adapters), nullptr);
    monitor.set_manager(&manager);
    monitor.initiate_new_transaction_low_level(8, 10, true, 45, address, 4);
    monitor_api::bus_transaction_data data{};
    monitor.get_data(data);
    // The parent test compares the whole output, so this text would make it fail if the lookup
    // ever returned.
    printf("not reached\n");
    return 0;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
    const test_support::ScenarioCases cases = {
        {"load",
         [] {
             ombrixlib_initialize();
             // The constructor itself looks up the adapters, so no attach is needed to end the
             // process.
             abstract_bus_monitorable interconnect("axi4_interconnect0");
             printf("not reached\n");
             return 0;
         }},
        {"uncovered_address",
         [] {
             // The address lies above the inclusive high end 0xA40001FF. The empty FIFO map plays
             // no part, as the search fails before a window is chosen.
             return access_adapter({processor_fifo_adapter_spec{address_range{0xA4000000, 0xA40001FF}, {}}},
                                   0xA5000000);
         }},
        {"no_adapters", [] { return access_adapter({}, 0xA4000000); }},
    };
    return test_support::scenario_main(argc, argv, cases);
}
