#pragma once

#include <cstdint>
#include <type_traits>

#include "cpp/FIFODefinitions.h"
#include "cpp/fifo_read_if.h"
#include "cpp/fifo_window.h"
#include "cpp/fifo_write_if.h"

class fifo_read_interconnect_adapter_services;
class fifo_write_interconnect_adapter_services;

// What follows from the FIFO side an adapter serves: the read side serves the software that reads the FIFO,
// the write side the software that writes it.
template <FIFODefinitions::InterfaceType Side>
struct fifo_adapter_side {
    static constexpr FIFODefinitions::InterfaceType side = Side;
    static constexpr bool read_side = Side == FIFODefinitions::READ_INTERFACE;
    using fifo_side_if = std::conditional_t<read_side, fifo_read_if, fifo_write_if>;
    static constexpr uint32_t count_register = read_side ? fifo_window::FIFO_USED : fifo_window::FIFO_FREE;
    // Only the read side traces the threshold and enable the software sets.
    static constexpr bool traces_settings = read_side;
};

// The rest of each side: its behaviour class, its report source and the lines its reports print (see the
// register map in cpp/fifo_window.h), its terminator.
struct fifo_read_adapter_side : fifo_adapter_side<FIFODefinitions::READ_INTERFACE> {
    using services = fifo_read_interconnect_adapter_services;
    static constexpr const char* source = "cpp/fifo_read_interconnect_adapter_services";
    struct lines {
        static constexpr int width_mismatch = 45;  // FIFO_DATA popped while the FIFO's words are not 4 bytes
        static constexpr int data_refused = 50;    // FIFO_DATA: the pop found the FIFO empty
        static constexpr int data_wrong_way = 83;  // FIFO_DATA written
        static constexpr int count_written = 87;   // FIFO_USED written
        static constexpr int enable_read = 63;     // FIFO_IRQ_ENABLE read
        static constexpr int bad_read = 67;        // read of an offset that is no register
        static constexpr int bad_write = 104;      // write of an offset that is no register
    };
    static fifo_side_if& terminator();
};

struct fifo_write_adapter_side : fifo_adapter_side<FIFODefinitions::WRITE_INTERFACE> {
    using services = fifo_write_interconnect_adapter_services;
    static constexpr const char* source = "cpp/fifo_write_interconnect_adapter_services";
    struct lines {
        static constexpr int width_mismatch = 77;  // FIFO_DATA pushed while the FIFO's words are not 4 bytes
        static constexpr int data_refused = 82;    // FIFO_DATA: the push found the FIFO full
        static constexpr int data_wrong_way = 44;  // FIFO_DATA read
        static constexpr int count_written = 87;   // FIFO_FREE written
        static constexpr int enable_read = 56;     // FIFO_IRQ_ENABLE read
        static constexpr int bad_read = 60;        // read of an offset that is no register
        static constexpr int bad_write = 99;       // write of an offset that is no register
    };
    static fifo_side_if& terminator();
};
