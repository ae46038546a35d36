#pragma once

#include <cstdint>

// The operation selector of a transport message between the simulator and the processor simulator. A 32-bit
// value on the wire (least significant byte first); the manager's callback table has one slot per value.
namespace parvexu {

enum TLMuTag : uint32_t {
    TLMU_BUS_ACCESS = 0,
    TLMU_IRQ = 1,
    TLMU_SYNC = 2,
    TLMU_WAIT_FOR_CONNECTION = 3,
    TLMU_START_OF_SIMULATION = 4,
    TLMU_END_OF_SIMULATION = 5,
    TLMU_SW_EVENT = 6,
    TLMU_TIMESTAMP = 7,
    TLMU_APPLICATION_START_OFFSET = 8,
};

// Number of tags, the size of the manager's callback table.
constexpr unsigned TLMU_TAG_COUNT = 9;

}  // namespace parvexu
