#pragma once

#include <atomic>
#include <cstdint>
#include <systemc>
#include <thread>
#include <vector>

#include "platform/client_socket_helper.h"

// Receives images for a SystemC thread process without holding the kernel: the receive runs on an operating
// system thread of its own, and the complete image, or the failure, reaches the kernel's thread in an update
// phase. While a receive is outstanding the kernel waits for it instead of ending by starvation, and stop
// requests still reach the kernel. Must be created during elaboration, like every primitive channel.
class image_receiver : public sc_core::sc_prim_channel {
public:
    // `sock` is the link's socket, which must outlive this object; a failed receive closes it.
    image_receiver(const char* name, socket_handle& sock);
    ~image_receiver() override;

    image_receiver(const image_receiver&) = delete;
    image_receiver& operator=(const image_receiver&) = delete;

    // get_image_by_socket for a SystemC thread process, with the same results and messages: the process waits
    // for the image while the other processes run, and no simulated time passes unless they advance it.
    bool get_image(void* buffer, uint32_t width, uint32_t height);

protected:
    void update() override;
    // Ends an outstanding receive and joins its thread.
    void end_of_simulation() override;

private:
    void stop_receiving();

    socket_handle& m_sock;
    std::thread m_worker;
    std::atomic<bool> m_stopping{false};
    // Written by the worker; read by the kernel's thread once the worker is joined.
    std::vector<unsigned char> m_image;
    bool m_complete = false;
    int m_failed_with = 0;
    sc_core::sc_event m_delivered;
};
