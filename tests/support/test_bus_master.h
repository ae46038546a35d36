#pragma once

#include <cstdint>
#include <optional>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/memory_map_if.h"

namespace test_support {

// One bus access to issue.
struct BusAccess {
    tlm::tlm_command command = tlm::TLM_READ_COMMAND;
    uint64_t address = 0;
    // Bytes to write; for a read the buffer of `length` bytes starts as `data` padded with zeros.
    std::vector<unsigned char> data;
    unsigned int length = 4;
    std::optional<uint32_t> source_id;               // IdExtension source id, when set
    std::optional<uint32_t> destination_id;          // IdExtension destination id, when set
    bool debug = false;                              // attach the DebugExtension
    std::vector<unsigned char> byte_enables;         // non-empty: set as the payload's byte enables
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;  // annotated delay handed to access
    sc_core::sc_time at = sc_core::SC_ZERO_TIME;     // script only: wait until this absolute time first
};

// What came back.
struct BusResult {
    tlm::tlm_response_status status = tlm::TLM_INCOMPLETE_RESPONSE;
    std::vector<unsigned char> data;  // the payload's data after the call
    sc_core::sc_time delay;           // the delay as the callee returned it
    sc_core::sc_time start;           // simulated time of the call
    sc_core::sc_time end;             // after waiting the returned delay

    // The first four data bytes in host order (0 when fewer).
    uint32_t word() const;
};

// A bus master like the processor side: builds a fresh payload per access with the response preset to
// TLM_INCOMPLETE_RESPONSE, no byte enables unless asked, streaming width = length, calls `access` on
// `port`, waits the returned delay and records the result.
//
// Use transact()/read()/write() from a SystemC thread of the test, or fill `script` before the simulation
// starts: the master's own thread then runs it in order (each entry first waits until its `at`).
class TestBusMaster : public sc_core::sc_module {
public:
    sc_core::sc_port<memory_map_if> port;
    std::vector<BusAccess> script;

    explicit TestBusMaster(const sc_core::sc_module_name& name);

    BusResult transact(const BusAccess& access);
    BusResult read(uint64_t address, unsigned int length = 4);
    BusResult write(uint64_t address, uint32_t value);
    BusResult write(uint64_t address, const std::vector<unsigned char>& bytes);

    // Every result, scripted or not, in order.
    const std::vector<BusResult>& results() const { return m_results; }

private:
    void run_script();

    std::vector<BusResult> m_results;
};

}  // namespace test_support
