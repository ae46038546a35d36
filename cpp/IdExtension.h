/*
 * Attaches a source and a destination id to a TLM transaction, both starting as the unknown id.
 */
#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/ombrixlib_global.h"

namespace tlm_utility {

// Who issued a transaction and whom it is meant for.
class IdExtension : public tlm::tlm_extension<IdExtension> {
public:
    tlm::tlm_extension_base* clone() const override { return new IdExtension(*this); }
    void copy_from(const tlm::tlm_extension_base& other) override {
        // The cast is unchecked, because TLM copies an extension into one of the same type.
        const IdExtension& from = static_cast<const IdExtension&>(other);
        source_id = from.source_id;
        destination_id = from.destination_id;
    }

    uint32_t source_id = ombrixlib_global::unknown_id();
    uint32_t destination_id = ombrixlib_global::unknown_id();
};

}  // namespace tlm_utility
