#pragma once

#include <systemc>
#include <tlm>

#include "cpp/memory_map_if.h"
#include "include/parvex/IParvex.h"
#include "include/parvex/tlm2_b_transport_arguments.h"

// The processor's DDR memory as the SoC sees it: every access is forwarded to the processor simulator, which
// holds the memory, as a bus access request, and answered from its reply. The calling process, and with it
// the whole kernel, waits for the reply; the access takes no simulated time.
class parvex_slave_interface : public memory_map_if {
public:
    // `manager` is not owned and must outlive every access.
    explicit parvex_slave_interface(parvex::IParvex<parvex::tlm2_b_transport_arguments>* manager);
    ~parvex_slave_interface() override = default;

    // The address goes out as the SoC presents it. The reply sets the response status; read data is copied
    // into the payload. Without a reply (link gone) the access fails with the generic error.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

private:
    parvex::IParvex<parvex::tlm2_b_transport_arguments>* manager;
};
