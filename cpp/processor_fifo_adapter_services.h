#pragma once

#include <map>
#include <systemc>
#include <tlm>

#include "cpp/address_range.h"
#include "cpp/fifo_spec.h"
#include "cpp/memory_map_if.h"

// Behaviour of the processor FIFO adapter: cuts its bus window into 16-byte windows, window n at offsets
// 16n to 16n + 15 from the base, and forwards each access to port n with the base stripped from the address.
// The forwarded payload is a fresh one carrying none of the caller's extensions (source id, debug mark).
// Only 32 ports exist: an access at or past window 32 (or below the base) is refused with an address error.
class processor_fifo_adapter_services : public sc_core::sc_module, public memory_map_if {
public:
    static constexpr unsigned int window_count = 32;

    // The window and the FIFO map are the records named after the structural module; an adapter whose
    // name is missing from "processor_fifo_adapters" ends the process (exit code -1).
    processor_fifo_adapter_services(const sc_core::sc_module_name& name,
                                    sc_core::sc_port<memory_map_if> (&ports)[window_count]);

    // Unbound ports go to the shared memory-map terminator, without a message.
    void before_end_of_elaboration() override;
    // The delay passes to the FIFO side by reference and comes back with what it added.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    void create_transaction(const tlm::tlm_generic_payload& source, tlm::tlm_generic_payload& target) const;
    bool has_fifo_spec(unsigned int window) const;

    // The line of the adapter's own report of an access past its windows: the line of its definition, just
    // above `access`.
    struct report_lines {
        static const int outside_windows;
    };

private:
    address_range m_range;
    std::map<int, fifo_spec> m_fifos;
    sc_core::sc_port<memory_map_if>* m_ports;
    int m_window_shift;
};
