/*
 * Carries side information about a transaction in payload extensions and converts between TLM
 * responses and one-byte status codes. Setters go through one helper that finds or attaches the
 * extension, then write their field. Getters only look the extension up and never attach one, so
 * reading leaves the payload unchanged.
 */
#include "cpp/tlm_utility.h"

#include "cpp/ombrix_status.h"

namespace tlm_utility {

namespace {

// The payload's extension of type T, attached with every field unknown when it has none.
template <typename T>
T* obtain(tlm::tlm_generic_payload* payload) {
    // Reusing an attached extension keeps the fields that earlier setters wrote; a fresh one here
    // would lose them.
    T* extension = payload->get_extension<T>();
    if (extension == nullptr) {
        extension = new T();
        payload->set_extension(extension);
    }
    return extension;
}

}  // namespace

uint8_t TLM2OmbrixStatus(tlm::tlm_response_status status) {
    switch (status) {
        case tlm::TLM_OK_RESPONSE:
            return OMBRIX_OK;
        case tlm::TLM_ADDRESS_ERROR_RESPONSE:
            return OMBRIX_ADDRESS_ERROR;
        case tlm::TLM_BURST_ERROR_RESPONSE:
            return OMBRIX_BURST_ERROR;
        // Byte-enable, command, incomplete and generic responses all end here, so the exact cause
        // is lost.
        default:
            return OMBRIX_GENERIC_ERROR;
    }
}

tlm::tlm_response_status Ombrix2TLMStatus(uint8_t status) {
    // Not the inverse of TLM2OmbrixStatus: an address error becomes 5 there and comes back as a
    // generic error.
    return status == OMBRIX_OK ? tlm::TLM_OK_RESPONSE : tlm::TLM_GENERIC_ERROR_RESPONSE;
}

// The presence of the extension is the whole flag, so a second call changes nothing.
void set_debug_transaction(tlm::tlm_generic_payload* payload) { obtain<DebugExtension>(payload); }

bool is_debug_transaction(const tlm::tlm_generic_payload* payload) {
    return payload->get_extension<DebugExtension>() != nullptr;
}

uint32_t get_source_id(const tlm::tlm_generic_payload* payload) {
    const IdExtension* extension = payload->get_extension<IdExtension>();
    return extension != nullptr ? extension->source_id : ombrixlib_global::unknown_id();
}

void set_source_id(tlm::tlm_generic_payload* payload, uint32_t id) {
    // Source and destination share one IdExtension. If this call creates it, the destination stays
    // unknown until set_destination_id runs, and get_destination_id answers the same as without an
    // extension.
    obtain<IdExtension>(payload)->source_id = id;
}

uint32_t get_destination_id(const tlm::tlm_generic_payload* payload) {
    const IdExtension* extension = payload->get_extension<IdExtension>();
    return extension != nullptr ? extension->destination_id : ombrixlib_global::unknown_id();
}

void set_destination_id(tlm::tlm_generic_payload* payload, uint32_t id) {
    obtain<IdExtension>(payload)->destination_id = id;
}

uint8_t get_priority(const tlm::tlm_generic_payload* payload) {
    const PriorityExtension* extension = payload->get_extension<PriorityExtension>();
    // A priority explicitly set to 0xFF cannot be told from a missing one.
    return extension != nullptr ? extension->priority
                                : static_cast<uint8_t>(ombrixlib_global::unknown_priority());
}

void set_priority(tlm::tlm_generic_payload* payload, uint8_t priority) {
    obtain<PriorityExtension>(payload)->priority = priority;
}

uint32_t TLMGetBusMasterID(const tlm::tlm_generic_payload* payload) {
    const BusMasterIdExtension* extension = payload->get_extension<BusMasterIdExtension>();
    return extension != nullptr ? extension->id : ombrixlib_global::unknown_id();
}

void TLMSetBusMasterID(tlm::tlm_generic_payload* payload, uint32_t id) {
    obtain<BusMasterIdExtension>(payload)->id = id;
}

uint32_t TLMGetBridgedBusMasterID(const tlm::tlm_generic_payload* payload) {
    const BridgedBusMasterIdExtension* extension = payload->get_extension<BridgedBusMasterIdExtension>();
    return extension != nullptr ? extension->id : ombrixlib_global::unknown_id();
}

void TLMSetBridgedBusMasterID(tlm::tlm_generic_payload* payload, uint32_t id) {
    // Kept in its own extension type, so it can stand beside the plain bus master id without
    // overwriting it.
    obtain<BridgedBusMasterIdExtension>(payload)->id = id;
}

}  // namespace tlm_utility
