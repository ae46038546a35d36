#pragma once

#include <tlm>

namespace tlm_utility {

// Its presence marks a debug transaction: interconnects then skip timing and monitoring.
class DebugExtension : public tlm::tlm_extension<DebugExtension> {
public:
    tlm::tlm_extension_base* clone() const override { return new DebugExtension(*this); }
    void copy_from(const tlm::tlm_extension_base&) override {}
};

}  // namespace tlm_utility
