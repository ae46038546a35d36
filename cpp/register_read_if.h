#pragma once

#include <cstdint>
#include <systemc>

// Reads one 32-bit register of a register file into *value. Returns a library status (0 when done).
class register_read_if : public virtual sc_core::sc_interface {
public:
    virtual ~register_read_if() = default;
    virtual uint8_t RegisterRead(uint32_t source_id, uint32_t register_id, uint32_t* value) = 0;
};
