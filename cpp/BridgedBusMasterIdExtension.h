#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/ombrixlib_global.h"

namespace tlm_utility {

// The bus master id as seen behind a bridge.
class BridgedBusMasterIdExtension : public tlm::tlm_extension<BridgedBusMasterIdExtension> {
public:
    tlm::tlm_extension_base* clone() const override { return new BridgedBusMasterIdExtension(*this); }
    void copy_from(const tlm::tlm_extension_base& other) override {
        id = static_cast<const BridgedBusMasterIdExtension&>(other).id;
    }

    uint32_t id = ombrixlib_global::unknown_id();
};

}  // namespace tlm_utility
