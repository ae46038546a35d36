#pragma once

#include <cstdint>
#include <memory>
#include <systemc>
#include <tlm>

#include "cpp/generic_get_if.h"
#include "cpp/generic_put_if.h"
#include "cpp/memory_map_if.h"
#include "cpp/module_communication_monitor.h"
#include "cpp/monitorable_component_if.h"
#include "cpp/ombrix_status.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"

class abstract_module_service;
class monitor_engine;

// Timeouts of ModuleRead / ModuleWrite; any other value is misuse.
constexpr unsigned OMBRIX_NO_WAIT = 0;
constexpr unsigned OMBRIX_WAIT_FOREVER = 0xFFFFFFFF;

// Base of the hardware modules: ports toward devices, FIFOs and register files, a reset input, the module's
// routing table, and the module API that its thread processes call. Every API call is reported to the
// module's communication monitor; misuse is reported and ends the simulation (the calling thread never
// resumes).
class abstract_module : public sc_core::sc_module, public monitorable_component_if {
public:
    sc_core::sc_port<memory_map_if> device_ports[32];
    sc_core::sc_port<generic_get_if> module_read_ports[32];
    sc_core::sc_port<generic_put_if> module_write_ports[32];
    sc_core::sc_port<register_read_if> register_read_ports[32];
    sc_core::sc_port<register_write_if> register_write_ports[32];
    // Not read by the base nor by the platform's modules.
    sc_core::sc_in<bool> reset;

    // The routing record is the entry named by the constructor name in the "modules" map of the index.
    abstract_module(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
                    unsigned id, unsigned char priority, bool verbose);
    ~abstract_module() override;

    // Ports still unbound go to the shared terminators, "reset" to the constant-low signal.
    void before_end_of_elaboration() override;
    void attach(monitor_engine* engine) override;

    bool is_verbose() const;
    uint32_t get_base_address(unsigned component_id);
    uint32_t get_high_address(unsigned component_id);

    // Module API. Call only from a thread process of the module: every call may suspend it. The bytes of
    // the elements travel as they lie in memory (no byte-order conversion).
    template <typename T>
    uint8_t ModuleRead(unsigned destination, unsigned timeout, T* data, unsigned count) {
        return ModuleReadInternal(destination, timeout, data, sizeof(T),
                                  static_cast<unsigned>(count * sizeof(T)));
    }
    template <typename T>
    uint8_t ModuleWrite(unsigned destination, unsigned timeout, T* data, unsigned count) {
        return ModuleWriteInternal(destination, timeout, data, sizeof(T),
                                   static_cast<unsigned>(count * sizeof(T)));
    }
    template <typename T>
    uint8_t DeviceRead(unsigned device, uint64_t offset, T* data, unsigned count) {
        return DeviceReadInternal(device, offset, data, static_cast<unsigned>(count * sizeof(T)));
    }
    template <typename T>
    uint8_t DeviceWrite(unsigned device, uint64_t offset, T* data, unsigned count) {
        return DeviceWriteInternal(device, offset, data, static_cast<unsigned>(count * sizeof(T)));
    }
    // 0 done, 1 failed (the register file answered an error).
    uint8_t RegisterRead(unsigned register_file, unsigned register_id, unsigned* value);
    uint8_t RegisterWrite(unsigned register_file, unsigned register_id, unsigned* value);

    // Lets n clock periods pass; 0 waits one delta cycle.
    void hw_compute_latency(int n);
    // The same as hw_compute_latency; the kernel's own wait overloads stay available beside it.
    void wait(int n);
    using sc_core::sc_module::wait;

    // For a failed call: warns, ends the run as a failure (cpp/run_stop.h) and parks the calling thread for
    // good.
    void sc_stop();

protected:
    uint8_t ModuleReadInternal(unsigned destination, unsigned timeout, void* data, unsigned element_width,
                               unsigned byte_count);
    uint8_t ModuleWriteInternal(unsigned destination, unsigned timeout, const void* data,
                                unsigned element_width, unsigned byte_count);
    uint8_t DeviceReadInternal(unsigned device, uint64_t offset, void* data, unsigned byte_count);
    uint8_t DeviceWriteInternal(unsigned device, uint64_t offset, const void* data, unsigned byte_count);
    // One transfer split into accesses of the route's width, with one wait for the summed delay. Statuses:
    // 0, 5, 6, 8 from the device; 12 no route or unknown device; 13 an offset or last byte outside the
    // device's window.
    uint8_t device_transport(unsigned device, uint64_t offset, void* data, unsigned byte_count,
                             tlm::tlm_command command);

    std::unique_ptr<abstract_module_service> service;
    module_communication_monitor monitor;
};
