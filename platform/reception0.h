#pragma once

#include <cstdint>
#include <memory>
#include <systemc>

#include "cpp/abstract_module.h"

class client_handler;

// First module of the image pipeline: takes 320 x 240 images of 8-bit pixels from the image client and writes
// each into one of two DDR buffers, alternately, so that the software works on one buffer while the next
// image arrives in the other. It tells software task 1 which buffer it is about to fill and waits for task 1
// when the next buffer is still in use. It starts on a word from software task 8.
class reception0 : public abstract_module {
public:
    SC_HAS_PROCESS(reception0);
    // The link to the image client is opened here, while the platform is built. `service` is the image
    // client's port on the loopback host.
    reception0(const sc_core::sc_module_name& name, double period_value, sc_core::sc_time_unit unit,
               unsigned id, unsigned char priority, bool verbose, const char* service = "5015");
    ~reception0() override;

    void thread();
    // Waits for task 1's acknowledgement of the buffer just written.
    void is_output_fifo_full();

private:
    uint32_t buffer_index = 0;
    uint32_t consumer_index = 0;
    std::unique_ptr<client_handler> link;
};
