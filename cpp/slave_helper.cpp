/*
 * Passes a payload and its delay to the access() of the slave behind a port, in a direct call; the
 * variants differ only in how they pick the port.
 */
#include "cpp/slave_helper.h"

namespace slave_helper {

void access(sc_core::sc_port<memory_map_if>* port, tlm::tlm_generic_payload& payload,
            sc_core::sc_time& delay) {
    (*port)->access(payload, delay);
}

void indexed_access(sc_core::sc_port<memory_map_if>* ports, unsigned int index,
                    tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    // Selects a port of the array first; the arrow then goes through that port's own binding.
    ports[index]->access(payload, delay);
}

void indexed_access(sc_core::sc_port<memory_map_if, 0>* port, unsigned int index,
                    tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    (*port)[static_cast<int>(index)]->access(payload, delay);
}

void indexed_access(sc_core::sc_port<memory_map_if, 0>& port, unsigned int index,
                    tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    port[static_cast<int>(index)]->access(payload, delay);
}

}  // namespace slave_helper
