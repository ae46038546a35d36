#pragma once

#include <cstdint>

namespace tlm {
class tlm_generic_payload;
}

namespace parvex {

// What the tag callbacks receive: the transaction and the operation selector. Owns nothing.
struct tlm2_b_transport_arguments {
    tlm::tlm_generic_payload* payload = nullptr;
    uint32_t tag = 0;
};

}  // namespace parvex
