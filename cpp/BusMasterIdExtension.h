/*
 * Carries a bus master id along with a TLM transaction; the id starts as unknown_id(), and both
 * clone and copy_from preserve it.
 */
#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/ombrixlib_global.h"

namespace tlm_utility {

class BusMasterIdExtension : public tlm::tlm_extension<BusMasterIdExtension> {
public:
    tlm::tlm_extension_base* clone() const override { return new BusMasterIdExtension(*this); }
    void copy_from(const tlm::tlm_extension_base& other) override {
        id = static_cast<const BusMasterIdExtension&>(other).id;
    }

    uint32_t id = ombrixlib_global::unknown_id();
};

}  // namespace tlm_utility
