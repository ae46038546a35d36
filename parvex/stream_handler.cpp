#include "include/parvex/stream_handler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "include/parvex/avro_marshaller.h"
#include "include/parvex/int_bytes.h"
#include "include/parvex/stream_provider.h"

namespace parvex {

namespace {

// Before a waiter sleeps it stays runnable for a short while, yielding its processor on every turn. A thread
// woken on another, idle processor starts tens of microseconds late on a virtual host, longer than a whole
// loopback round trip; a waiter that stays runnable needs no such wake-up, and yielding lets the peer that
// this thread's last send woke run here at once (a busy spin would keep it off this processor).
template <typename Ready>
void yield_briefly(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (!ready() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

}  // namespace

stream_handler::stream_handler(bool start_threads, std::istream& in, std::ostream& out,
                               bool exit_on_read_error)
    : m_in(in),
      m_out(out),
      m_running(start_threads),
      m_exit_on_read_error(exit_on_read_error),
      m_warning_after(kDefaultWarningAfter),
      m_warning_repeat(kDefaultWarningRepeat) {
    if (start_threads) {
        m_writer = std::thread(&stream_handler::stream_writer, this);
        m_reader = std::thread(&stream_handler::stream_reader, this);
    }
}

stream_handler::~stream_handler() { stop(); }

void stream_handler::send_request(const tlm_request& request) {
    {
        std::lock_guard<std::mutex> lock(m_response_mutex);
        m_outstanding.push_back({bytes_to_int<uint32_t>(request.tag), false});
    }
    tlm_transport message;
    message.message.set_tlm_request(request);
    queue_outgoing(std::move(message));
}

void stream_handler::send_response(const tlm_response& response) {
    tlm_transport message;
    message.message.set_tlm_response(response);
    queue_outgoing(std::move(message));
}

void stream_handler::queue_outgoing(tlm_transport&& message) {
    std::unique_lock<std::mutex> lock(m_outgoing_mutex);
    if (!m_writing && m_outgoing.empty() && m_running) {
        // Nothing else is being written: write on this thread and save the writer's wake-up.
        m_writing = true;
        lock.unlock();
        const bool written = write_message(message);
        lock.lock();
        m_writing = false;
        const bool more = !m_outgoing.empty();
        lock.unlock();
        m_write_done_cv.notify_all();
        if (more && written) m_outgoing_cv.notify_one();
        return;
    }
    m_outgoing.push_back(std::move(message));
    lock.unlock();
    m_outgoing_cv.notify_one();
}

// A connection that could never be made was reported where the connect failed: a send or receive on it ends
// the link without a second report, which would only name the closed descriptor.
bool stream_handler::write_message(const tlm_transport& message) {
    try {
        marshal(message);
    } catch (const std::exception& e) {
        halt(std::string("could not encode a message: ") + e.what());
        return false;
    }
    if (!m_out) {
        std::string detail = "the connection failed";
        if (auto* socket = dynamic_cast<stream_provider::socket_streambuf*>(m_out.rdbuf())) {
            if (!socket->is_open()) {
                halt(std::string());
                return false;
            }
            detail = socket->error().message();
        }
        halt("could not send a message: " + detail);
        return false;
    }
    return true;
}

bool stream_handler::read_request(tlm_request& request) {
    if (!m_running) return false;
    yield_briefly([this] { return m_requests_ready.load(std::memory_order_acquire) > 0 || !m_running; });
    std::unique_lock<std::mutex> lock(m_request_mutex);
    m_request_cv.wait(lock, [this] { return !m_requests.empty() || !m_running; });
    if (!m_running) return false;
    request = std::move(m_requests.front());
    m_requests.pop_front();
    m_requests_ready.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

bool stream_handler::read_response(tlm_response& response) {
    using clock = std::chrono::steady_clock;
    yield_briefly([this] { return m_responses_ready.load(std::memory_order_acquire) > 0 || !m_running; });
    const clock::time_point started = clock::now();
    std::unique_lock<std::mutex> lock(m_response_mutex);
    for (;;) {
        // An answer that arrived before the link ended is still this caller's: a peer may answer and close.
        if (!m_responses.empty()) {
            response = std::move(m_responses.front());
            m_responses.pop_front();
            m_responses_ready.fetch_sub(1, std::memory_order_relaxed);
            return true;
        }
        if (!m_running) return false;
        const clock::time_point now = clock::now();
        if (m_ending && now >= m_end_deadline) {
            outstanding_request* awaited = awaited_request();
            if (awaited == nullptr) return false;
            awaited->abandoned = true;
            const uint32_t tag = awaited->tag;
            lock.unlock();
            std::printf("WARNING: QEMU did not answer the request with tag %u before the end of the run\n",
                        tag);
            std::fflush(stdout);
            return false;
        }
        if (m_ending) {
            m_response_cv.wait_until(lock, m_end_deadline);
            continue;
        }
        const clock::time_point warn_at =
            std::max(started + m_warning_after, m_last_warning + m_warning_repeat);
        if (now < warn_at) {
            m_response_cv.wait_until(lock, warn_at);
            continue;
        }
        m_last_warning = now;
        const outstanding_request* awaited = awaited_request();
        if (awaited == nullptr) continue;
        const uint32_t tag = awaited->tag;
        lock.unlock();
        std::printf(
            "WARNING: QEMU has not answered the request with tag %u for %.1f s; the simulator waits for the "
            "answer as long as the link is open. To end the run, create a file named \"sc_stop\" in the "
            "simulator's working directory.\n",
            tag, std::chrono::duration<double>(now - started).count());
        std::fflush(stdout);
        lock.lock();
    }
}

stream_handler::outstanding_request* stream_handler::awaited_request() {
    for (outstanding_request& entry : m_outstanding) {
        if (!entry.abandoned) return &entry;
    }
    return nullptr;
}

void stream_handler::bound_answer_waits() {
    {
        std::lock_guard<std::mutex> lock(m_response_mutex);
        if (m_ending) return;
        m_ending = true;
        m_end_deadline = std::chrono::steady_clock::now() + kEndAnswerBound;
    }
    m_response_cv.notify_all();
}

void stream_handler::set_answer_warning(std::chrono::milliseconds after, std::chrono::milliseconds repeat) {
    std::lock_guard<std::mutex> lock(m_response_mutex);
    m_warning_after = after;
    m_warning_repeat = repeat;
}

std::string stream_handler::stop_reason() const {
    std::lock_guard<std::mutex> lock(m_reason_mutex);
    return m_stop_reason;
}

void stream_handler::marshal(const tlm_transport& message) {
    avro_marshaller<tlm_transport>().marshal(message, m_out);
}

void stream_handler::unmarshal(tlm_transport& message) {
    avro_marshaller<tlm_transport>().unmarshal(message, m_in);
}

void stream_handler::stream_writer() {
    for (;;) {
        tlm_transport message;
        {
            std::unique_lock<std::mutex> lock(m_outgoing_mutex);
            m_outgoing_cv.wait(lock, [this] { return (!m_outgoing.empty() && !m_writing) || !m_running; });
            if (!m_running) return;
            message = std::move(m_outgoing.front());
            m_outgoing.pop_front();
            m_writing = true;
        }
        const bool written = write_message(message);
        {
            std::lock_guard<std::mutex> lock(m_outgoing_mutex);
            m_writing = false;
        }
        if (!written) return;
    }
}

void stream_handler::stream_reader() {
    using traits = std::istream::traits_type;
    bool read_failed = false;
    while (m_running) {
        // The peer closing between two messages ends the link quietly; inside a message it is an error.
        if (traits::eq_int_type(m_in.rdbuf()->sgetc(), traits::eof())) {
            read_failed = m_running;
            std::string reason;
            auto* socket = dynamic_cast<stream_provider::socket_streambuf*>(m_in.rdbuf());
            if (socket && socket->is_open() && socket->error() &&
                socket->error() != boost::asio::error::eof) {
                reason = "the connection failed: " + socket->error().message();
            }
            halt(m_running ? reason : std::string());
            break;
        }
        tlm_transport message;
        try {
            unmarshal(message);
        } catch (const std::exception& e) {
            read_failed = m_running;
            halt(m_running ? std::string("could not read a message: ") + e.what() : std::string());
            break;
        }
        if (const tlm_response* response = message.message.response_ptr()) {
            take_response(tlm_response(*response));
        } else {
            take_request(tlm_request(*message.message.request_ptr()));
        }
    }
    if (read_failed && m_exit_on_read_error) std::exit(0);
}

void stream_handler::take_request(tlm_request&& request) {
    {
        std::unique_lock<std::mutex> lock(m_request_mutex);
        if (m_requests.size() < kMaxQueuedRequests) {
            m_requests.push_back(std::move(request));
            m_requests_ready.fetch_add(1, std::memory_order_release);
            lock.unlock();
            m_request_cv.notify_one();
            return;
        }
    }
    halt("QEMU sent more than " + std::to_string(kMaxQueuedRequests) +
         " requests without waiting for answers");
}

void stream_handler::take_response(tlm_response&& response) {
    const uint32_t tag = bytes_to_int<uint32_t>(response.tag);
    std::string error;
    bool delivered = false;
    {
        std::lock_guard<std::mutex> lock(m_response_mutex);
        // A request given up on at the end of the run may never be answered: an answer with another tag
        // passes it by.
        while (!m_outstanding.empty() && m_outstanding.front().abandoned &&
               m_outstanding.front().tag != tag) {
            m_outstanding.pop_front();
        }
        if (m_outstanding.empty()) {
            error = "QEMU sent a response with tag " + std::to_string(tag) + " while no request was open";
        } else {
            const outstanding_request answered = m_outstanding.front();
            m_outstanding.pop_front();
            if (answered.tag != tag) {
                error = "QEMU sent a response with tag " + std::to_string(tag) + " to the request with tag " +
                        std::to_string(answered.tag);
            } else if (!answered.abandoned) {
                m_responses.push_back(std::move(response));
                m_responses_ready.fetch_add(1, std::memory_order_release);
                delivered = true;
            }
        }
    }
    if (delivered) m_response_cv.notify_one();
    if (!error.empty()) halt(error);
}

void stream_handler::halt(const std::string& reason) {
    const bool was_running = m_running.exchange(false);
    if (was_running && !reason.empty()) {
        {
            std::lock_guard<std::mutex> lock(m_reason_mutex);
            m_stop_reason = reason;
        }
        std::printf("ERROR: transport to QEMU stopped: %s\n", reason.c_str());
        std::fflush(stdout);
    }
    // The peer must notice, and a thread blocked on the socket must return.
    if (auto* socket = dynamic_cast<stream_provider::socket_streambuf*>(m_in.rdbuf()))
        socket->shutdown_connection();
    wake_all();
}

// Each flag change is published under the queue's mutex, so a waiter between its check and its wait cannot
// miss the wake-up.
void stream_handler::wake_all() {
    { std::lock_guard<std::mutex> lock(m_request_mutex); }
    m_request_cv.notify_all();
    { std::lock_guard<std::mutex> lock(m_response_mutex); }
    m_response_cv.notify_all();
    { std::lock_guard<std::mutex> lock(m_outgoing_mutex); }
    m_outgoing_cv.notify_all();
}

void stream_handler::stop() {
    halt("");
    join_threads();
    // A caller may still be writing on its own thread: the connection must not be closed under that write
    // (the shutdown in halt makes it return at once).
    std::unique_lock<std::mutex> lock(m_outgoing_mutex);
    m_write_done_cv.wait(lock, [this] { return !m_writing; });
}

void stream_handler::join_threads() {
    std::lock_guard<std::mutex> lock(m_join_mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread* t : {&m_writer, &m_reader}) {
        if (t->joinable() && t->get_id() != self) t->join();
    }
}

}  // namespace parvex
