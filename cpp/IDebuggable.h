#pragma once

#include <cstdint>

// A memory that a program loader or a debugger may access outside the simulated bus (no timing, no side
// effects on the model's traffic). A memory model that wants to be loaded implements it.
class IDebuggable {
public:
    virtual ~IDebuggable() = default;
    // Copies `length` bytes at `address` into `data`; -1 when the memory cannot be read there.
    virtual int read(uint32_t address, uint8_t* data, unsigned length) = 0;
    // Number of bytes the memory holds, at the addresses 0 to size() - 1.
    virtual uint64_t size() const = 0;
    // Stores `length` (1, 2 or 4) bytes at `address`, in the order they lie at `data`; -1 when the memory
    // cannot be written there, any other value on success.
    virtual int write(uint32_t address, const uint8_t* data, unsigned length) = 0;
};
