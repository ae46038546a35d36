/*
 * Wraps a bus access in a tagged request that carries a pointer to the caller's payload, which
 * must therefore outlive the initiate_request call.
 */
#include "cpp/parvex_slave_interface.h"

#include "include/parvex/TLMuTag.h"

parvex_slave_interface::parvex_slave_interface(parvex::IParvex<parvex::tlm2_b_transport_arguments>* manager)
    : manager(manager) {}

void parvex_slave_interface::access(tlm::tlm_generic_payload& payload, sc_core::sc_time&) {
    parvex::tlm2_b_transport_arguments arguments;
    arguments.payload = &payload;
    arguments.tag = parvexu::TLMU_BUS_ACCESS;
    manager->initiate_request(arguments);
}
