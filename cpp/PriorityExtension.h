/*
 * Carries a one-byte priority along with a TLM payload as an extension, which payload copies can
 * duplicate through clone and copy_from.
 */
#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/ombrixlib_global.h"

namespace tlm_utility {

// Priority of the issuing module.
class PriorityExtension : public tlm::tlm_extension<PriorityExtension> {
public:
    tlm::tlm_extension_base* clone() const override { return new PriorityExtension(*this); }
    void copy_from(const tlm::tlm_extension_base& other) override {
        priority = static_cast<const PriorityExtension&>(other).priority;
    }

    // Until it is set, holds the library's unknown marker cut to eight bits.
    uint8_t priority = static_cast<uint8_t>(ombrixlib_global::unknown_priority());
};

}  // namespace tlm_utility
