#pragma once

#include <systemc>
#include <tlm>

#include "cpp/memory_map_if.h"

// Forwarding of a payload to a memory-mapped port; the callee reads and updates `delay`.
namespace slave_helper {

void access(sc_core::sc_port<memory_map_if>* port, tlm::tlm_generic_payload& payload,
            sc_core::sc_time& delay);

// `ports` is the first element of an array of single-binding ports; the caller guarantees that `index` lies
// inside that array.
void indexed_access(sc_core::sc_port<memory_map_if>* ports, unsigned int index,
                    tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);

// One binding of a multi-port, as the kernel indexes it (it reports an index outside the bindings).
void indexed_access(sc_core::sc_port<memory_map_if, 0>* port, unsigned int index,
                    tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);
void indexed_access(sc_core::sc_port<memory_map_if, 0>& port, unsigned int index,
                    tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);

}  // namespace slave_helper
