#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/parvex/tlm_transport.h"

namespace transport_test {

// "00 0a ff" -> bytes; spaces and '|' are ignored.
std::vector<uint8_t> hex(const std::string& text);
std::string to_hex(const std::vector<uint8_t>& bytes);
std::string to_hex(const std::string& bytes);

parvex::tlm_request make_request(parvex::TLM_COMMAND command, uint64_t address,
                                 std::vector<uint8_t> byte_enable, std::vector<uint8_t> data, uint32_t tag);
parvex::tlm_response make_response(parvex::TLM_STATUS status, std::vector<uint8_t> data, uint32_t tag);

parvex::tlm_transport wrap(const parvex::tlm_request& request);
parvex::tlm_transport wrap(const parvex::tlm_response& response);

// The bytes the marshaller writes for one message.
std::string marshal_to_string(const parvex::tlm_transport& message);

// Field-by-field description, for readable failure messages and comparisons.
std::string describe(const parvex::tlm_transport& message);

}  // namespace transport_test
