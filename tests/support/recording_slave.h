#pragma once

#include <cstdint>
#include <map>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/memory_map_if.h"

namespace test_support {

// One access as the slave saw it on entry.
struct SlaveAccess {
    uint64_t address;
    unsigned int length;
    tlm::tlm_command command;
    uint32_t source_id;       // tlm_utility getters: 0xFFFFFFFF when absent
    uint32_t destination_id;  // 0xFFFFFFFF when absent
    uint8_t priority;         // 0xFF when absent
    bool debug;
    bool byte_enables;                // a byte-enable pointer was set
    sc_core::sc_time delay;           // the delay handed in
    sc_core::sc_time time;            // simulated time of the call
    std::vector<unsigned char> data;  // write: the bytes written; read: the bytes answered
};

// A memory_map_if target that records every access and answers from a sparse byte memory (unwritten bytes
// read as `fill`). It is a plain interface object: bind ports or exports to it at any time of elaboration.
// Writes store their bytes, reads copy them out; both add `added_delay` to the delay and answer `status`,
// except access number `fail_at` (0-based), which answers `fail_status` and moves no data.
class RecordingSlave : public memory_map_if {
public:
    tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
    sc_core::sc_time added_delay = sc_core::SC_ZERO_TIME;
    int fail_at = -1;
    tlm::tlm_response_status fail_status = tlm::TLM_GENERIC_ERROR_RESPONSE;
    unsigned char fill = 0;
    std::map<uint64_t, unsigned char> memory;

    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    const std::vector<SlaveAccess>& accesses() const { return m_accesses; }
    void clear() { m_accesses.clear(); }

    // Little helpers on `memory` (host byte order).
    void poke32(uint64_t address, uint32_t value);
    uint32_t peek32(uint64_t address) const;

private:
    std::vector<SlaveAccess> m_accesses;
};

}  // namespace test_support
