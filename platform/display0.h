#pragma once

#include <cstdint>
#include <memory>
#include <systemc>

#include "cpp/abstract_module.h"
#include "platform/client_socket_helper.h"

class client_handler;

// Last module of the image pipeline: for every frame it takes a block of line records that software task 7
// laid out in DDR, sends it to the image client, prints the frame rate measured in simulated time and sends
// the frame's duration. The blocks are double-buffered: it tells task 7 which block it wants next and reads
// the blocks' size and base offset from register file 3.
class display0 : public abstract_module {
public:
    SC_HAS_PROCESS(display0);
    // The link to the image client is opened here, while the platform is built. `service` is the image
    // client's port on the loopback host.
    display0(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
             unsigned id, unsigned char priority, bool verbose, const char* service = "5016");
    ~display0() override;

    void thread();
    // Input hand-shake with task 7.
    void is_input_fifo_empty();
    // Sends block `tail` of blocks of `count` records, block 0 starting at device offset `base`.
    void show_lines(uint32_t base, uint32_t count);
    // The current simulated time in picoseconds (the kernel's default resolution).
    uint64_t get_timer_value() const;

private:
    // What the sends of the current frame wait for, as a long wait's warning names it.
    wait_description sending() const;

    uint32_t head = 0;
    uint32_t tail = 0;
    // Frames begun since the start, the current one included.
    unsigned frames = 0;
    std::unique_ptr<client_handler> link;
};
