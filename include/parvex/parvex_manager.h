#pragma once

#include <atomic>
#include <boost/function.hpp>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tlm>
#include <vector>

#include "include/parvex/IParvex.h"
#include "include/parvex/int_bytes.h"
#include "include/parvex/stream_handler.h"
#include "include/parvex/stream_provider.h"
#include "include/parvex/tlm2/tlm2_request_converter.h"
#include "include/parvex/tlm2/tlm2_response_converter.h"
#include "include/parvex/tlm2_b_transport_arguments.h"

namespace parvex {

// The transport as TLM-2 transactions: serves the peer's tagged requests through the registered callbacks and
// carries the simulator's own requests to the peer and their answers back.
template <typename BINDING_T, typename REQUEST_CONVERTER_T, typename RESPONSE_CONVERTER_T>
class parvex_manager : public IParvex<BINDING_T> {
public:
    using callback_type = typename IParvex<BINDING_T>::callback_type;

    // Connects (client) or waits for the peer (server, listening on `listen_address`) before it returns; the
    // handler's threads run from here on. Every tag slot starts on the default callback.
    parvex_manager(const std::string& host, const std::string& port, bool server, unsigned max_tag,
                   const std::string& listen_address = "127.0.0.1");
    ~parvex_manager() override;

    parvex_manager(const parvex_manager&) = delete;
    parvex_manager& operator=(const parvex_manager&) = delete;

    void start() override { m_running = true; }
    // Ends the link: the handler's threads are joined, then the connection closed. No restart.
    void stop() override;
    // Under m_mutex: at most one simulator-initiated exchange at a time. The answer is waited for as long as
    // the link is open; without one (link gone, handler stopped, the run ended first) the payload ends with
    // TLM_GENERIC_ERROR_RESPONSE and its data unchanged.
    void initiate_request(BINDING_T& argument) override;
    // The tag must lie inside the table (asserted). An empty callback empties the slot.
    void register_tag_cb(callback_type callback, unsigned tag) override;
    // Serves at most one peer request; returns whether the transport still runs. A request whose tag lies
    // outside the table is answered with ERROR (its data sent back) without a callback.
    bool response_to_request(BINDING_T& argument) override;

    void set_answer_warning(std::chrono::milliseconds after, std::chrono::milliseconds repeat) {
        m_handler.set_answer_warning(after, repeat);
    }
    bool running() const { return m_running; }
    // Whether the connection is open: after construction, whether it was made at all.
    bool connected() const { return m_provider.is_connected(); }

private:
    void unimplemented(BINDING_T& argument);

    const unsigned m_max_tag;
    std::vector<callback_type> m_callbacks;
    std::atomic<bool> m_running;
    stream_provider m_provider;

public:
    // The APU services send their own simulator-initiated messages through these, holding m_mutex from
    // send_request to read_response as initiate_request does.
    stream_handler m_handler;

private:
    REQUEST_CONVERTER_T m_request_converter;
    RESPONSE_CONVERTER_T m_response_converter;
    // Reused from exchange to exchange, so that their storage is too: the peer's request and its answer
    // (response thread only), the simulator's request and the peer's answer (under m_mutex).
    typename REQUEST_CONVERTER_T::parvex_type m_peer_request{};
    typename RESPONSE_CONVERTER_T::parvex_type m_peer_answer{};
    typename REQUEST_CONVERTER_T::parvex_type m_own_request{};
    typename RESPONSE_CONVERTER_T::parvex_type m_own_answer{};

public:
    std::mutex m_mutex;
};

template <typename B, typename Q, typename R>
parvex_manager<B, Q, R>::parvex_manager(const std::string& host, const std::string& port, bool server,
                                        unsigned max_tag, const std::string& listen_address)
    : m_max_tag(max_tag),
      m_running(false),
      m_provider(host, port, server, listen_address),
      m_handler(true, m_provider.input_stream, m_provider.output_stream, false) {
    m_callbacks.reserve(m_max_tag);
    for (unsigned i = 0; i < m_max_tag; ++i) {
        m_callbacks.emplace_back([this](B& argument) { unimplemented(argument); });
    }
}

template <typename B, typename Q, typename R>
parvex_manager<B, Q, R>::~parvex_manager() {
    stop();
}

template <typename B, typename Q, typename R>
void parvex_manager<B, Q, R>::stop() {
    m_running = false;
    // Joining before closing: the reader must be out of its receive before the descriptor goes away.
    m_handler.stop();
    m_provider.close();
}

template <typename B, typename Q, typename R>
void parvex_manager<B, Q, R>::unimplemented(B&) {
    std::printf("unimplemented!\n");
}

template <typename B, typename Q, typename R>
void parvex_manager<B, Q, R>::register_tag_cb(callback_type callback, unsigned tag) {
    // The condition's text, as written, is the assertion's message.
    // clang-format off
    assert(tag<m_max_tag);
    // clang-format on
    m_callbacks[tag] = std::move(callback);
}

template <typename B, typename Q, typename R>
void parvex_manager<B, Q, R>::initiate_request(B& argument) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_request_converter.to_parvex(argument, m_own_request);
    m_handler.send_request(m_own_request);
    if (!m_handler.read_response(m_own_answer)) {
        argument.payload->set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
        return;
    }
    m_response_converter.to_binding(m_own_answer, argument);
}

template <typename B, typename Q, typename R>
bool parvex_manager<B, Q, R>::response_to_request(B& argument) {
    if (!m_running) return false;
    typename Q::parvex_type& request = m_peer_request;
    const bool received = m_handler.read_request(request);
    // Converted also when nothing came: the zeroed request then leaves a read at 0 without buffers.
    if (!received) clear_keeping_storage(request);
    m_request_converter.to_binding(request, argument);
    struct release_buffers {
        Q& converter;
        B& argument;
        ~release_buffers() { converter.invalidate_binding(argument); }
    } release{m_request_converter, argument};
    // Only ever cleared here: a stop() from another thread meanwhile must not be undone.
    if (!received) m_running = false;
    if (!m_running) return false;

    if (argument.tag >= m_max_tag) {
        std::printf("WARNING: QEMU request with unknown tag %u answered with ERROR\n", argument.tag);
        std::fflush(stdout);
        m_response_converter.to_parvex(argument, m_peer_answer);
        m_peer_answer.status = TLM_STATUS::ERROR;
        m_handler.send_response(m_peer_answer);
        return m_running;
    }
    const callback_type& callback = m_callbacks[argument.tag];
    if (!callback) throw boost::bad_function_call();
    callback(argument);
    if (m_running) {
        m_response_converter.to_parvex(argument, m_peer_answer);
        m_handler.send_response(m_peer_answer);
    }
    return m_running;
}

using tlm2_parvex_manager =
    parvex_manager<tlm2_b_transport_arguments, tlm2_request_converter, tlm2_response_converter>;

extern template class parvex_manager<tlm2_b_transport_arguments, tlm2_request_converter,
                                     tlm2_response_converter>;

}  // namespace parvex
