#pragma once

#include <cstdint>
#include <memory>
#include <systemc>
#include <tlm>

#include "cpp/memory_map_if.h"

class abstract_slave_service;

// Base of the behaviour modules of memory-mapped slaves: the window from the configuration, the offset of a
// payload inside it, a latency wait and a stop. Derived classes implement `access`.
class abstract_slave : public sc_core::sc_module, public memory_map_if {
public:
    // The window is looked up under the constructor name (never the hierarchical name): a behaviour module
    // "pic0_services" built inside "pic0" finds "pic0_services_range", else "pic0_range".
    abstract_slave(const sc_core::sc_module_name& name, sc_core::sc_time latency, unsigned id, bool verbose);
    ~abstract_slave() override;

    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override = 0;
    virtual uint32_t get_base_address() const;
    // Low 32 bits of the payload address minus the (possibly overridden) base, wrapping in 32 bits.
    virtual uint32_t get_offset(const tlm::tlm_generic_payload& payload) const;

    uint32_t get_size() const;
    // Waits `n` latency units; only from a thread process.
    void hw_compute_latency(int n);
    // Warns and requests the end of the simulation, then returns to the caller.
    void sc_stop();

protected:
    uint32_t id;
    bool verbose;
    sc_core::sc_time latency;
    std::unique_ptr<abstract_slave_service> service;
};
