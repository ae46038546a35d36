#pragma once

// A small platform around one hardware module for the module API tests: FIFO storages, register files and
// recording bus slaves on its ports, a routing record naming them, and a module communication manager that
// records what the module's monitor hands it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/abstract_module.h"
#include "cpp/generic_fifo.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"
#include "monitoring_engine/module_communication_manager_if.h"
#include "monitoring_engine/module_communication_monitorable_if.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"

namespace module_test {

// Ids and routes of the fixture's record (see api_platform's constructor for the bindings).
enum : unsigned {
    kModuleId = 20,
    kPriority = 3,
    kPeer = 5,          // FIFO routes of width 4, read port 0 (depth 4) and write port 0 (depth 1)
    kBytePeer = 6,      // read route of width 1 and write route of width 2, ports 1, on 4-byte FIFOs
    kUnboundPeer = 7,   // read and write routes of width 4 on ports 2, left to the terminators
    kTask = 1,          // software task: read and write routes of width 4 on ports 3
    kNoRoutePeer = 8,   // no route at all
    kRegisterFile = 3,  // register read and write ports 0, a fake register file
    kUnboundFile = 4,   // register ports 1, left to the terminators
    kNoRouteFile = 9,
    kDdr = 9,           // device port 0, width 4 (reserved range at 0x10000000)
    kWideDevice = 16,   // device port 1, width 8 (register_adapter0's 4 KiB window at 0xA4001000)
    kSmallDevice = 19,  // device port 2, width 4 (pic0's 4 KiB window at 0xA4003000)
    kUnroutedDevice = 22,
    kUnknownDevice = 50,  // device port 3, width 4, but no window in the registry
};

// A register file that answers `status` and keeps written values.
class fake_register_file : public register_read_if, public register_write_if {
public:
    uint8_t status = 0;
    std::map<uint32_t, uint32_t> registers;
    std::vector<uint32_t> sources;

    uint8_t RegisterRead(uint32_t source_id, uint32_t register_id, uint32_t* value) override {
        sources.push_back(source_id);
        if (status == 0) *value = registers[register_id];
        return status;
    }
    uint8_t RegisterWrite(uint32_t source_id, uint32_t register_id, const uint32_t* value) override {
        sources.push_back(source_id);
        if (status == 0) registers[register_id] = *value;
        return status;
    }
};

// What the monitor handed over: the state at each start, the status bit at each end.
struct communication_event {
    bool start;
    uint32_t type, source, destination, size;
    uint8_t flags;
    sc_core::sc_time time;
};

class recording_manager : public ombrix_monitoring_engine::module_communication_manager_if {
public:
    std::vector<communication_event> events;

    void start_communication(ombrix_monitoring_engine::module_communication_monitorable_if* monitor) override;
    void end_communication(ombrix_monitoring_engine::module_communication_monitorable_if* monitor) override;
    void end() override {}
    bool is_active() const override { return true; }
    int starts() const;
};

// The module under test, with access to its monitor for the recording manager.
class api_module : public abstract_module {
public:
    SC_HAS_PROCESS(api_module);
    api_module(const sc_core::sc_module_name& name, bool verbose);
    void use_manager(recording_manager* manager) { monitor.set_manager(manager); }

    // Run by the module's own thread after `start_at`; `returned` tells whether it came back.
    std::function<void(api_module&)> script;
    sc_core::sc_time start_at;
    bool returned = false;

private:
    void run();
};

// Replaces the configuration index with one holding the fixture's routing record under each of `keys` in the
// "modules" map.
void install_routing(const test_support::TempDir& dir, const std::vector<std::string>& keys);

// Plain object, so that the module is a top-level "m" (or "mv" when verbose).
struct api_platform {
    explicit api_platform(bool verbose = false);

    std::unique_ptr<generic_fifo<4u>> from_peer, to_peer, from_byte_peer, to_byte_peer, from_task, to_task;
    fake_register_file register_file;
    test_support::RecordingSlave ddr, wide_device, small_device, unknown_device;
    recording_manager manager;
    api_module module;
};

}  // namespace module_test
