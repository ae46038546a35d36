#pragma once

#include <cstdint>

// Library status values (8-bit). The module API hands 0 to 3 to its callers; device transfers, the register
// terminators and the TLM conversions give the others.
constexpr uint8_t OMBRIX_OK = 0;
constexpr uint8_t OMBRIX_ERROR = 1;
constexpr uint8_t OMBRIX_FIFO_EMPTY = 2;
constexpr uint8_t OMBRIX_FIFO_FULL = 3;
constexpr uint8_t OMBRIX_ADDRESS_ERROR = 5;
constexpr uint8_t OMBRIX_GENERIC_ERROR = 6;
constexpr uint8_t OMBRIX_BURST_ERROR = 8;
constexpr uint8_t OMBRIX_UNKNOWN_DESTINATION = 12;
constexpr uint8_t OMBRIX_INVALID_OFFSET = 13;
