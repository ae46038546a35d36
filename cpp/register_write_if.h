#pragma once

#include <cstdint>
#include <systemc>

// Writes *value into one 32-bit register of a register file. Returns a library status (0 when done).
class register_write_if : public virtual sc_core::sc_interface {
public:
    virtual ~register_write_if() = default;
    virtual uint8_t RegisterWrite(uint32_t source_id, uint32_t register_id, const uint32_t* value) = 0;
};
