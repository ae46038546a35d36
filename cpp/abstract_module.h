#pragma once

#include <cstddef>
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
    // The FIFO routes are resolved here, once every port is bound.
    void end_of_elaboration() override;
    void attach(monitor_engine* engine) override;

    bool is_verbose() const;
    uint32_t get_base_address(unsigned component_id);
    uint32_t get_high_address(unsigned component_id);
    // Module API. Call only from a thread process of the module: every call may suspend it. The bytes of
    // the elements travel as they lie in memory (no byte-order conversion).
    // A count whose byte count does not fit 32 bits is a size error like the others: reported, then the
    // module stop.
    template <typename T>
    uint8_t ModuleRead(unsigned destination, unsigned timeout, T* data, unsigned count) {
        unsigned bytes = 0;
        if (!transfer_bytes("ModuleRead", "module", destination, count, sizeof(T), bytes)) {
            return OMBRIX_ERROR;
        }
        return ModuleReadInternal(destination, timeout, data, sizeof(T), bytes);
    }
    template <typename T>
    uint8_t ModuleWrite(unsigned destination, unsigned timeout, T* data, unsigned count) {
        unsigned bytes = 0;
        if (!transfer_bytes("ModuleWrite", "module", destination, count, sizeof(T), bytes)) {
            return OMBRIX_ERROR;
        }
        return ModuleWriteInternal(destination, timeout, data, sizeof(T), bytes);
    }
    template <typename T>
    uint8_t DeviceRead(unsigned device, uint64_t offset, T* data, unsigned count) {
        unsigned bytes = 0;
        if (!transfer_bytes("DeviceRead", "device", device, count, sizeof(T), bytes)) {
            return OMBRIX_ERROR;
        }
        return DeviceReadInternal(device, offset, data, bytes);
    }
    template <typename T>
    uint8_t DeviceWrite(unsigned device, uint64_t offset, T* data, unsigned count) {
        unsigned bytes = 0;
        if (!transfer_bytes("DeviceWrite", "device", device, count, sizeof(T), bytes)) {
            return OMBRIX_ERROR;
        }
        return DeviceWriteInternal(device, offset, data, bytes);
    }
    // For a read whose size comes from outside input, before its buffer is allocated: true when `count`
    // elements from `offset` lie inside the device's window. Otherwise DeviceRead's refusal of such a read
    // (the invalid-offset report, then the module stop), given before anything is allocated. As with the size
    // checks, a refused read reports nothing to the monitor.
    template <typename T>
    bool DeviceReadFits(unsigned device, uint64_t offset, unsigned count) {
        return device_read_fits(device, offset, static_cast<uint64_t>(count) * sizeof(T));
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

    // The line of the module's own report of a transfer too large for 32 bits: the line of its definition,
    // just above the function that makes the report.
    struct report_lines {
        static const int transfer_too_large;
    };

protected:
    // count x element_size into `bytes` when it fits the transfer's 32-bit size; otherwise the report naming
    // `call` and its `target` ("module" or "device") id, and the module stop.
    bool transfer_bytes(const char* call, const char* target, unsigned id, unsigned count,
                        std::size_t element_size, unsigned& bytes);
    uint8_t ModuleReadInternal(unsigned destination, unsigned timeout, void* data, unsigned element_width,
                               unsigned byte_count);
    uint8_t ModuleWriteInternal(unsigned destination, unsigned timeout, const void* data,
                                unsigned element_width, unsigned byte_count);
    uint8_t DeviceReadInternal(unsigned device, uint64_t offset, void* data, unsigned byte_count);
    bool device_read_fits(unsigned device, uint64_t offset, uint64_t byte_count);
    // The report of a device read that failed with status `s`, then the module stop.
    void refuse_device_read(unsigned device, uint64_t offset, uint8_t s);
    uint8_t DeviceWriteInternal(unsigned device, uint64_t offset, const void* data, unsigned byte_count);
    // Whether device offset `offset` lies inside the device's window; offsets past 32 bits never do.
    static bool offset_inside(unsigned device, uint64_t offset);
    // Device offset k of `device` is bus address device_bus_base + k: the base of the device's reserved
    // range when it has one (the DDR), else of its window.
    static uint32_t device_bus_base(unsigned device);
    // One transfer split into accesses of the route's width, with one wait for the summed delay. Statuses:
    // 0, 5, 6, 8 from the device; 12 no route or unknown device; 13 an offset or last byte outside the
    // device's window.
    uint8_t device_transport(unsigned device, uint64_t offset, void* data, unsigned byte_count,
                             tlm::tlm_command command);

    std::unique_ptr<abstract_module_service> service;
    module_communication_monitor monitor;
};
