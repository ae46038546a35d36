#pragma once

#include <systemc>
#include <tlm>

// Memory-mapped access. The callee answers in the payload's response status and adds its latency to `delay`
// (annotated timing); the initiator waits the total.
class memory_map_if : public virtual sc_core::sc_interface {
public:
    virtual ~memory_map_if() = default;
    virtual void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) = 0;
};
