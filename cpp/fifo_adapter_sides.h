#pragma once

#include <cstdint>
#include <type_traits>

#include "cpp/FIFODefinitions.h"
#include "cpp/fifo_read_if.h"
#include "cpp/fifo_window.h"
#include "cpp/fifo_write_if.h"

class fifo_read_interconnect_adapter_services;
class fifo_write_interconnect_adapter_services;

// The lines that one side's reports print (see the register map in cpp/fifo_window.h).
struct fifo_adapter_report_lines {
    int width_mismatch;  // FIFO_DATA served while the FIFO's words are not 4 bytes wide
    int data_refused;    // FIFO_DATA: the pop found the FIFO empty, the push found it full
    int data_wrong_way;  // FIFO_DATA accessed the other way (written on the read side, read on the write
                         // side)
    int count_written;   // FIFO_USED / FIFO_FREE written
    int enable_read;     // FIFO_IRQ_ENABLE read
    int bad_read;        // read of an offset that is no register
    int bad_write;       // write of an offset that is no register
};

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

// The rest of each side: its behaviour class, its report source and lines, its terminator.
struct fifo_read_adapter_side : fifo_adapter_side<FIFODefinitions::READ_INTERFACE> {
    using services = fifo_read_interconnect_adapter_services;
    static constexpr const char* source = "cpp/fifo_read_interconnect_adapter_services";
    static constexpr fifo_adapter_report_lines lines = {45, 50, 83, 87, 63, 67, 104};
    static fifo_side_if& terminator();
};

struct fifo_write_adapter_side : fifo_adapter_side<FIFODefinitions::WRITE_INTERFACE> {
    using services = fifo_write_interconnect_adapter_services;
    static constexpr const char* source = "cpp/fifo_write_interconnect_adapter_services";
    static constexpr fifo_adapter_report_lines lines = {77, 82, 44, 87, 56, 60, 99};
    static fifo_side_if& terminator();
};
