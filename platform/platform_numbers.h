#pragma once

#include <cstdint>

// The numbers the parts of the platform agree on, named once: the component ids, the interconnects' slave
// ports, pic0's interrupt lines (and the FIFO windows that go with them), the registers of register file 3
// that the image modules read, and the image geometry. The configuration records and the embedded software
// use the same numbers.

// One numbering shared by the platform tables, the constructor arguments and the configuration records. The
// software tasks have no object in the simulator: hardware modules reach them by id through the module API.
namespace component_id {
enum : unsigned {
    task1 = 1,  // software task: reception0's buffers, filtering0's input buffers
    display0 = 2,
    register_file0 = 3,
    task4 = 4,  // software task: filtering0's output buffers
    filtering0 = 5,
    reception0 = 6,
    task7 = 7,  // software task: display0's line blocks
    task8 = 8,  // software task: reception0's start word
    soc_ddr = 9,
    zynq_ultrascale_apu0 = 10,
    zynq_ultrascale_interconnect0 = 11,
    processor_fifo5 = 12,
    msa_fifo_write3 = 13,
    msa_fifo_read0 = 14,
    processor_fifo_adapter1 = 15,
    register_adapter0 = 16,
    axi4_interconnect0 = 17,
    msa_fifo_read2 = 18,
    pic0 = 19,
    msa_fifo_write0 = 20,
    msa_fifo_write2 = 21,
    simulation_helper0 = 22,
    processor_fifo2 = 23,
    msa_fifo_write4 = 24,
    msa_fifo_read1 = 25,
    msa_fifo_read3 = 26,
    msa_fifo_write1 = 27,
};
constexpr unsigned count = 27;
}  // namespace component_id

// The slave port of each interconnect that a window's accesses leave by: the interconnect's address map and
// the netlist's binding of that port.
namespace zynq_ultrascale_interconnect0_port {
enum : unsigned {
    soc_ddr = 0,
    logic_side = 1,  // the SoC shell's bridge to axi4_interconnect0
};
}  // namespace zynq_ultrascale_interconnect0_port

namespace axi4_interconnect0_port {
enum : unsigned {
    processor_fifo_adapter1 = 0,
    register_adapter0 = 1,
    simulation_helper0 = 2,
    pic0 = 3,
};
}  // namespace axi4_interconnect0_port

// The inputs of the interrupt controller pic0, by the FIFO side that drives each. Interrupt line k and FIFO
// window k of processor_fifo_adapter1 (bus address 0xA4000000 + 16 k) belong to the same FIFO side. The other
// lines and windows are not connected.
namespace pic0_line {
enum : unsigned {
    msa_fifo_write1 = 0,
    msa_fifo_write0 = 1,
    msa_fifo_read0 = 2,
    msa_fifo_write2 = 3,
    msa_fifo_read1 = 4,
    processor_fifo2_write = 5,
    msa_fifo_write4 = 6,
    processor_fifo5_read = 8,
    processor_fifo5_write = 9,
    processor_fifo2_read = 10,
    msa_fifo_write3 = 17,
    msa_fifo_read2 = 18,
    msa_fifo_read3 = 19,
};
}  // namespace pic0_line

// The FIFO module behind each FIFO port of the image modules: a module writes into an msa_fifo_read through
// its module_write_ports and reads from an msa_fifo_write through its module_read_ports. The modules'
// routing records name, for each port, the software task at the FIFO's other end.
struct module_fifo_port {
    unsigned module;  // the image module's id
    bool writes;      // one of its module_write_ports (else one of its module_read_ports)
    unsigned port;    // the port's index
    unsigned fifo;    // the FIFO module's id
};

constexpr module_fifo_port module_fifo_ports[] = {
    {component_id::reception0, true, 0, component_id::msa_fifo_read1},
    {component_id::reception0, false, 0, component_id::msa_fifo_write2},
    {component_id::reception0, false, 1, component_id::msa_fifo_write1},
    {component_id::filtering0, true, 0, component_id::msa_fifo_read2},
    {component_id::filtering0, true, 1, component_id::msa_fifo_read3},
    {component_id::filtering0, false, 0, component_id::msa_fifo_write3},
    {component_id::filtering0, false, 1, component_id::msa_fifo_write4},
    {component_id::display0, true, 0, component_id::msa_fifo_read0},
    {component_id::display0, false, 0, component_id::msa_fifo_write0},
};

// The FIFO side behind each window of processor_fifo_adapter1, in the netlist's order of binding: window k is
// also the side's interrupt line, pic0's line k. An msa_fifo_write is written by the processor and read by a
// module, an msa_fifo_read the other way round; a processor_fifo has both sides.
struct processor_fifo_window {
    unsigned line;          // the window and the interrupt line (pic0_line)
    unsigned fifo;          // the FIFO module's id
    bool processor_writes;  // the side the processor writes (else the side it reads)
};

constexpr processor_fifo_window processor_fifo_windows[] = {
    {pic0_line::msa_fifo_write1, component_id::msa_fifo_write1, true},
    {pic0_line::msa_fifo_write0, component_id::msa_fifo_write0, true},
    {pic0_line::msa_fifo_read0, component_id::msa_fifo_read0, false},
    {pic0_line::msa_fifo_write2, component_id::msa_fifo_write2, true},
    {pic0_line::msa_fifo_read1, component_id::msa_fifo_read1, false},
    {pic0_line::processor_fifo2_write, component_id::processor_fifo2, true},
    {pic0_line::processor_fifo5_read, component_id::processor_fifo5, false},
    {pic0_line::processor_fifo5_write, component_id::processor_fifo5, true},
    {pic0_line::processor_fifo2_read, component_id::processor_fifo2, false},
    {pic0_line::msa_fifo_write3, component_id::msa_fifo_write3, true},
    {pic0_line::msa_fifo_read2, component_id::msa_fifo_read2, false},
    {pic0_line::msa_fifo_read3, component_id::msa_fifo_read3, false},
    {pic0_line::msa_fifo_write4, component_id::msa_fifo_write4, true},
};

// The registers of register file 3 (register_file0) that the software writes for the image modules.
namespace register_file3 {
enum : unsigned {
    filtering_input_base = 9,   // device offset in DDR of filtering0's input buffer 0
    display_first = 25,         // display0 reads registers 25 to 29 every frame
    display_record_count = 27,  // line records per block
    display_block_base = 29,    // device offset in DDR of display0's block 0
    display_last = 29,
    filtering_output_base = 30,  // device offset in DDR of filtering0's output buffer 0
};
}  // namespace register_file3

namespace image_geometry {
// The images reception0 takes from the image client: one byte per pixel, no header.
constexpr uint32_t received_width = 320;
constexpr uint32_t received_height = 240;
// The images filtering0 reads from and writes to DDR: one 32-bit word per pixel.
constexpr uint32_t filtered_width = 160;
constexpr uint32_t filtered_height = 120;
// Distance in bytes between buffer 0 and buffer 1 of a filtering0 side. It is the pixel count, not the 76800
// bytes that one image occupies, so the two buffers overlap; the embedded software lays its buffers out by
// this stride.
constexpr uint32_t filtered_buffer_stride = 19200;
}  // namespace image_geometry
