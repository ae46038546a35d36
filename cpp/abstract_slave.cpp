/*
 * Gives memory-mapped slaves their address window, payload offsets, latency waits and a way to
 * stop the run. The window comes from the service object built in the constructor, and get_offset
 * goes through the virtual get_base_address, so an overridden base also shifts offsets.
 */
#include "cpp/abstract_slave.h"

#include <string>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/abstract_slave_service.h"
#include "cpp/run_stop.h"

abstract_slave::abstract_slave(const sc_core::sc_module_name& name, sc_core::sc_time latency, unsigned id,
                               bool verbose)
    : sc_core::sc_module(name),
      id(id),
      verbose(verbose),
      latency(latency),
      service(new abstract_slave_service(std::string(static_cast<const char*>(name)))) {}

abstract_slave::~abstract_slave() = default;

uint32_t abstract_slave::get_base_address() const { return service->get_base_address(); }

uint32_t abstract_slave::get_offset(const tlm::tlm_generic_payload& payload) const {
    // With base 0xA4000000, address 0xA4000010 gives offset 0x10. No upper bound is checked here.
    return static_cast<uint32_t>(payload.get_address()) - get_base_address();
}

uint32_t abstract_slave::get_size() const { return service->get_size(); }

// A latency of 10 ns and n = 3 suspend the calling thread for 30 ns.
void abstract_slave::hw_compute_latency(int n) { wait(latency * static_cast<double>(n)); }

void abstract_slave::sc_stop() {
    OmbrixPrintWarning(
        name(), "This module has requested the END OF THE SIMULATION\nWaiting for SystemC to terminate...");
    // Like every stop, it also releases the threads that wait on the processor peer.
    stop_run(stop_cause::failure);
}
