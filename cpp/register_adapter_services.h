#pragma once

#include <cstdint>
#include <systemc>
#include <tlm>

#include "cpp/memory_map_if.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"

class module_communication_monitor;

// Turns a bus access into one register access. The window base is the low word of the adapter's configured
// address range.
class register_adapter_services : public sc_core::sc_module, public memory_map_if {
public:
    register_adapter_services(const sc_core::sc_module_name& name, sc_core::sc_time latency,
                              module_communication_monitor* monitor,
                              sc_core::sc_port<register_read_if, 1>& read_port,
                              sc_core::sc_port<register_write_if, 1>& write_port);

    // One 32-bit register per access: a data length other than 4 or byte enables are refused with the
    // register slaves' usual reports and statuses. Every access, refused or not, adds the latency.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    static uint32_t get_register_id(unsigned long long offset) { return static_cast<uint32_t>(offset >> 2); }

private:
    void read(tlm::tlm_generic_payload& payload);
    void write(tlm::tlm_generic_payload& payload);
    uint32_t register_of(const tlm::tlm_generic_payload& payload) const;

    sc_core::sc_port<register_read_if, 1>& read_port;
    sc_core::sc_port<register_write_if, 1>& write_port;
    module_communication_monitor* monitor;
    sc_core::sc_time latency;
    uint32_t base;
};
