#pragma once

#include <cstdint>
#include <tlm>

#include "cpp/BridgedBusMasterIdExtension.h"
#include "cpp/BusMasterIdExtension.h"
#include "cpp/DebugExtension.h"
#include "cpp/IdExtension.h"
#include "cpp/PriorityExtension.h"

// Payload extensions and status conversions. The getters never fail: on a payload without the extension they
// answer the registry's unknown value (0xFFFFFFFF, priority 0xFF). A setter creates a missing extension with
// every field unknown and attaches it with the plain set_extension: the payload owns and frees it.
namespace tlm_utility {

// OK -> 0, address error -> 5, burst error -> 8, any other response -> 6.
uint8_t TLM2OmbrixStatus(tlm::tlm_response_status status);
// 0 -> OK, anything else -> generic error.
tlm::tlm_response_status Ombrix2TLMStatus(uint8_t status);

void set_debug_transaction(tlm::tlm_generic_payload* payload);
bool is_debug_transaction(const tlm::tlm_generic_payload* payload);

uint32_t get_source_id(const tlm::tlm_generic_payload* payload);
void set_source_id(tlm::tlm_generic_payload* payload, uint32_t id);
uint32_t get_destination_id(const tlm::tlm_generic_payload* payload);
void set_destination_id(tlm::tlm_generic_payload* payload, uint32_t id);

uint8_t get_priority(const tlm::tlm_generic_payload* payload);
void set_priority(tlm::tlm_generic_payload* payload, uint8_t priority);

uint32_t TLMGetBusMasterID(const tlm::tlm_generic_payload* payload);
void TLMSetBusMasterID(tlm::tlm_generic_payload* payload, uint32_t id);
uint32_t TLMGetBridgedBusMasterID(const tlm::tlm_generic_payload* payload);
void TLMSetBridgedBusMasterID(tlm::tlm_generic_payload* payload, uint32_t id);

}  // namespace tlm_utility
