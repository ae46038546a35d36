#include "platform/image_receiver.h"

#include <sys/socket.h>

#include <cstring>

image_receiver::image_receiver(const char* name, socket_handle& sock)
    : sc_core::sc_prim_channel(name), m_sock(sock) {}

image_receiver::~image_receiver() { stop_receiving(); }

bool image_receiver::get_image(void* buffer, uint32_t width, uint32_t height) {
    const uint32_t size = width * height;
    if (size == 0) return true;
    if (m_sock == invalid_socket) {
        report_failed_read(m_sock, -1);
        return false;
    }
    m_image.resize(size);
    // What the client has sent already is taken at once: a client that sends ahead then gives the same run
    // every time, whatever the threads' timing. Only the rest is waited for, off the kernel's thread.
    uint32_t received = 0;
    int failed_with = 0;
    if (!receive_available(m_sock, m_image.data(), size, received, failed_with)) {
        report_failed_read(m_sock, failed_with);
        return false;
    }
    if (received == size) {
        std::memcpy(buffer, m_image.data(), size);
        return true;
    }
    const socket_handle sock = m_sock;
    m_worker = std::thread([this, sock, size, received] {
        m_complete = receive_exactly(sock, m_image.data() + received, size - received, m_failed_with);
        if (!m_stopping) async_request_update();
    });
    // Nothing else may be left to run while the client takes its time; the kernel then waits for this
    // channel's update instead of ending the run by starvation.
    async_attach_suspending();
    sc_core::wait(m_delivered);
    async_detach_suspending();
    m_worker.join();
    if (!m_complete) {
        report_failed_read(m_sock, m_failed_with);
        return false;
    }
    std::memcpy(buffer, m_image.data(), size);
    return true;
}

void image_receiver::update() { m_delivered.notify(sc_core::SC_ZERO_TIME); }

void image_receiver::end_of_simulation() { stop_receiving(); }

void image_receiver::stop_receiving() {
    m_stopping = true;
    if (!m_worker.joinable()) return;
    // Shutting the receiving side down ends a receive blocked in the worker (Linux wakes it with the end of
    // the stream). The process it was for never resumes, so the outcome is dropped without a message.
    if (m_sock != invalid_socket) ::shutdown(m_sock, SHUT_RD);
    m_worker.join();
}
