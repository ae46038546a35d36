#include "include/parvex/stream_handler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "include/parvex/avro_marshaller.h"
#include "include/parvex/int_bytes.h"
#include "include/parvex/spin_wait.h"
#include "include/parvex/stream_provider.h"

namespace parvex {

namespace {

using clock = std::chrono::steady_clock;

// A caller that reads the connection for an answer looks up at least this often: the end of the run
// (bound_answer_waits) may come meanwhile.
constexpr std::chrono::milliseconds kAnswerReadSlice(50);
// The reader thread reads only once no caller has come to wait for this long. While the link is busy callers
// come back within microseconds, and each one that found the reader thread on the connection would have to
// wait for its hand-over.
constexpr std::chrono::milliseconds kReaderQuiet(20);

// A peer that closes the link with our last message still unread (an exit, a crash) resets the connection
// instead of closing it: that is the peer closing the link too, no failure of the connection.
bool peer_gone(const boost::system::error_code& error) {
    return error == boost::asio::error::connection_reset || error == boost::asio::error::broken_pipe;
}

// Turns a deadline into a poll timeout: -1 waits without limit, 0 does not wait. Rounding up
// matters: with 0.3 ms left, truncation would give 0 and the caller would spin until the deadline,
// while this gives 1.
int poll_timeout(clock::time_point until) {
    if (until == clock::time_point::max()) return -1;
    const auto left = until - clock::now();
    if (left <= clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Needs a non-empty queue and m_read_mutex held. The mutex orders the queue itself, so the
// counter, which only guides the spinning in wait_turn, can be lowered with relaxed ordering.
template <typename Record>
void take_front(std::deque<Record>& queue, std::atomic<std::size_t>& ready, Record& record) {
    std::swap(record, queue.front());
    queue.pop_front();
    ready.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

// The socket pointers are null when a stream is not backed by a socket_streambuf; reading and
// writing then go through the plain stream calls. Without threads the link counts as stopped from
// the start, so read_request returns false at once.
stream_handler::stream_handler(bool start_threads, std::istream& in, std::ostream& out,
                               bool exit_on_read_error)
    : m_in(in),
      m_out(out),
      m_in_socket(dynamic_cast<stream_provider::socket_streambuf*>(in.rdbuf())),
      m_out_socket(dynamic_cast<stream_provider::socket_streambuf*>(out.rdbuf())),
      m_running(start_threads),
      m_exit_on_read_error(exit_on_read_error),
      m_warning_after(kDefaultWarningAfter),
      m_warning_repeat(kDefaultWarningRepeat) {
    // Started in the body, when the members set above are ready for the threads to use.
    if (start_threads) {
        m_writer = std::thread(&stream_handler::stream_writer, this);
        m_reader = std::thread(&stream_handler::stream_reader, this);
    }
}

stream_handler::~stream_handler() { stop(); }

void stream_handler::send_request(const tlm_request& request) {
    {
        // Listed before it is sent: another thread may read the answer before send_message
        // returns, and accept_response would end the link if it found no open request.
        std::lock_guard<std::mutex> lock(m_read_mutex);
        m_outstanding.push_back({bytes_to_int<uint32_t>(request.tag), false});
    }
    send_message(request);
}

void stream_handler::send_response(const tlm_response& response) {
    send_message(response);
    // Counted once written or queued for the writer, so that a wait for the answers also sees it in the queue.
    {
        std::lock_guard<std::mutex> lock(m_read_mutex);
        ++m_answers_sent;
    }
    m_answered_cv.notify_all();
}

template <typename Record>
void stream_handler::send_message(const Record& record) {
    std::unique_lock<std::mutex> lock(m_outgoing_mutex);
    // The queue must be empty too, or this message would overtake those queued earlier.
    if (!m_writing && m_outgoing.empty() && m_running) {
        // Nothing else is being written: write on this thread and save the writer's wake-up.
        m_writing = true;
        lock.unlock();
        bool written = false;
        // The shared buffer belongs to whoever set m_writing on this path, so it needs no lock;
        // clearing it keeps its storage for the next message.
        m_encoded.clear();
        try {
            encode_message(record, m_encoded);
            written = write_bytes(m_encoded);
        } catch (const std::exception& e) {
            halt(std::string("could not encode a message: ") + e.what());
        }
        lock.lock();
        m_writing = false;
        // Messages queued during this write could not be taken by the writer thread, whose
        // condition requires m_writing to be false, so it has to be woken now. After a failed
        // write halt has already woken it.
        const bool more = !m_outgoing.empty();
        lock.unlock();
        m_write_done_cv.notify_all();
        if (more && written) m_outgoing_cv.notify_one();
        return;
    }
    lock.unlock();
    // Encoded into a local buffer outside the lock, so that a long message does not hold up other
    // senders.
    std::vector<uint8_t> encoded;
    try {
        encode_message(record, encoded);
    } catch (const std::exception& e) {
        halt(std::string("could not encode a message: ") + e.what());
        return;
    }
    lock.lock();
    m_outgoing.push_back(std::move(encoded));
    lock.unlock();
    // If another thread is still writing, the writer goes back to sleep and is woken again when
    // that write ends.
    m_outgoing_cv.notify_one();
}

// A connection that could never be made was reported where the connect failed: a send or receive on it ends
// the link without a second report, which would only name the closed descriptor.
bool stream_handler::write_bytes(const std::vector<uint8_t>& bytes) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    bool written;
    if (m_out_socket) {
        written = m_out_socket->write_all(data, bytes.size());
    } else {
        m_out.write(data, static_cast<std::streamsize>(bytes.size()));
        m_out.flush();
        written = static_cast<bool>(m_out);
    }
    if (written) return true;
    if (m_out_socket && (!m_out_socket->is_open() || peer_gone(m_out_socket->error()))) {
        halt(std::string());
        return false;
    }
    halt("could not send a message: " +
         (m_out_socket ? m_out_socket->error().message() : std::string("the connection failed")));
    return false;
}

bool stream_handler::read_request(tlm_request& request) {
    if (!m_running) return false;
    std::unique_lock<std::mutex> lock(m_read_mutex);
    ++m_request_waiters;
    ++m_arrivals;
    bool got = false;
    while (m_running) {
        if (!m_requests.empty()) {
            take_front(m_requests, m_requests_ready, request);
            got = true;
            break;
        }
        if (!m_reading && !m_reading_stopped) {
            if (read_connection(lock, &request, nullptr, clock::time_point::max())) {
                got = true;
                break;
            }
            continue;
        }
        wait_turn(lock, wanted::request, clock::time_point::max());
    }
    --m_request_waiters;
    return got;
}

bool stream_handler::read_response(tlm_response& response) {
    const clock::time_point started = clock::now();
    std::unique_lock<std::mutex> lock(m_read_mutex);
    ++m_response_waiters;
    ++m_arrivals;
    bool got = false;
    for (;;) {
        // An answer that arrived before the link ended is still this caller's: a peer may answer and close.
        if (!m_responses.empty()) {
            take_front(m_responses, m_responses_ready, response);
            got = true;
            break;
        }
        if (!m_running) break;
        const clock::time_point now = clock::now();
        if (m_ending && now >= m_end_deadline) {
            outstanding_request* awaited = awaited_request();
            if (awaited == nullptr) break;
            awaited->abandoned = true;
            const uint32_t tag = awaited->tag;
            --m_response_waiters;
            lock.unlock();
            std::printf("WARNING: QEMU did not answer the request with tag %u before the end of the run\n",
                        tag);
            std::fflush(stdout);
            return false;
        }
        clock::time_point until = m_end_deadline;
        if (!m_ending) {
            until = std::max(started + m_warning_after, m_last_warning + m_warning_repeat);
            if (now >= until) {
                m_last_warning = now;
                const outstanding_request* awaited = awaited_request();
                if (awaited == nullptr) continue;
                const uint32_t tag = awaited->tag;
                lock.unlock();
                std::printf(
                    "WARNING: QEMU has not answered the request with tag %u for %.1f s; the simulator waits "
                    "for the answer as long as the link is open. To end the run, create a file named "
                    "\"sc_stop\" in the simulator's working directory.\n",
                    tag, std::chrono::duration<double>(now - started).count());
                std::fflush(stdout);
                lock.lock();
                continue;
            }
        }
        if (!m_reading && !m_reading_stopped) {
            if (read_connection(lock, nullptr, &response, std::min(until, now + kAnswerReadSlice))) {
                got = true;
                break;
            }
            continue;
        }
        wait_turn(lock, wanted::response, until);
    }
    --m_response_waiters;
    return got;
}

void stream_handler::wait_turn(std::unique_lock<std::mutex>& lock, wanted want, clock::time_point until) {
    const bool request = want == wanted::request;
    const std::atomic<std::size_t>& ready = request ? m_requests_ready : m_responses_ready;
    lock.unlock();
    spin_briefly([&] {
        return ready.load(std::memory_order_acquire) > 0 || !m_reading_now.load(std::memory_order_acquire) ||
               !m_running;
    });
    lock.lock();
    if ((request ? !m_requests.empty() : !m_responses.empty()) || (!m_reading && !m_reading_stopped) ||
        !m_running)
        return;
    // The end of the run may have come while the lock was let go: its wake-up is then missed, but not its
    // bound.
    if (!request && m_ending) until = std::min(until, m_end_deadline);
    int& sleepers = request ? m_request_sleepers : m_response_sleepers;
    std::condition_variable& cv = request ? m_request_cv : m_response_cv;
    ++sleepers;
    if (until == clock::time_point::max()) {
        cv.wait(lock);
    } else {
        cv.wait_until(lock, until);
    }
    --sleepers;
}

// Makes this thread the one reader. m_reading, set under the lock, gives it the decoder and input
// buffer alone, so the mutex need not be held while it blocks. Two null targets mark the reader
// thread. True means a message went straight into the caller's record.
bool stream_handler::read_connection(std::unique_lock<std::mutex>& lock, tlm_request* request_to,
                                     tlm_response* response_to, clock::time_point until) {
    m_reading = true;
    m_reading_now.store(true, std::memory_order_release);
    lock.unlock();
    const bool reader_thread = request_to == nullptr && response_to == nullptr;
    bool filled = false;
    while (m_running) {
        // A timeout can fall inside a message; the part already read stays in m_decoder, and the
        // next reader carries on from there.
        if (read_some(until, request_to, response_to, filled) != read_result::progress || filled) break;
        if (reader_thread) {
            // A caller has come: the connection is its to read.
            std::lock_guard<std::mutex> guard(m_read_mutex);
            if (m_request_waiters > 0 || m_response_waiters > 0) break;
        }
    }
    lock.lock();
    m_reading = false;
    m_reading_now.store(false, std::memory_order_release);
    // Sleepers of both kinds are woken, since the connection is free: one can become the next
    // reader while the others wait again.
    if (m_request_sleepers > 0) m_request_cv.notify_all();
    if (m_response_sleepers > 0) m_response_cv.notify_all();
    m_read_idle_cv.notify_all();
    return filled;
}

stream_handler::read_result stream_handler::read_some(clock::time_point until, tlm_request* request_to,
                                                      tlm_response* response_to, bool& filled) {
    using traits = std::istream::traits_type;
    std::streambuf& in = *m_in.rdbuf();
    if (m_in_socket && !m_in_socket->receive_now()) {
        const bool caller = request_to != nullptr || response_to != nullptr;
        const bool ready = caller && spin_briefly([this] { return m_in_socket->receive_now(); });
        if (!ready && !m_in_socket->wait_readable(poll_timeout(until))) return read_result::timed_out;
    }
    {
        // Once reading has stopped no byte is taken: a message is read whole or not at all.
        std::lock_guard<std::mutex> lock(m_read_mutex);
        if (m_reading_stopped) return read_result::ended;
        m_decoding = true;
    }
    struct decoding_done {
        stream_handler& handler;
        ~decoding_done() {
            {
                std::lock_guard<std::mutex> lock(handler.m_read_mutex);
                handler.m_decoding = false;
            }
            handler.m_read_idle_cv.notify_all();
        }
    } done{*this};
    if (traits::eq_int_type(in.sgetc(), traits::eof())) {
        end_of_input();
        return read_result::ended;
    }
    try {
        if (m_in_socket) {
            const auto* data = reinterpret_cast<const uint8_t*>(m_in_socket->received_data());
            m_in_socket->take(m_decoder.feed(data, data + m_in_socket->received_size()));
        } else {
            // Not past the message's end: the stream is not this decoder's to read ahead.
            uint8_t chunk[512];
            const std::streamsize n =
                in.sgetn(reinterpret_cast<char*>(chunk),
                         std::min<std::streamsize>({std::max<std::streamsize>(1, in.in_avail()),
                                                    static_cast<std::streamsize>(sizeof chunk),
                                                    static_cast<std::streamsize>(m_decoder.wanted())}));
            m_decoder.feed(chunk, chunk + n);
        }
    } catch (const std::exception& e) {
        const bool was_running = m_running;
        halt(was_running ? std::string("could not read a message: ") + e.what() : std::string());
        if (was_running && m_exit_on_read_error) std::exit(0);
        return read_result::ended;
    }
    if (m_decoder.complete()) {
        filled = deliver(request_to, response_to);
        m_decoder.next();
    }
    return read_result::progress;
}

void stream_handler::end_of_input() {
    // The peer closing between two messages ends the link quietly; inside a message it is an error.
    const bool was_running = m_running;
    std::string reason;
    // Tested first, so that a reset by the peer inside a message is still reported as an error.
    if (m_decoder.in_message()) {
        reason = "could not read a message: EOF reached";
    } else if (m_in_socket && m_in_socket->is_open() && m_in_socket->error() &&
               m_in_socket->error() != boost::asio::error::eof && !peer_gone(m_in_socket->error())) {
        reason = "the connection failed: " + m_in_socket->error().message();
    }
    halt(was_running ? reason : std::string());
    if (was_running && m_exit_on_read_error) std::exit(0);
}

bool stream_handler::deliver(tlm_request* request_to, tlm_response* response_to) {
    if (m_decoder.message_kind() == wire_decoder::kind::request) {
        std::unique_lock<std::mutex> lock(m_read_mutex);
        ++m_requests_read;
        if (request_to != nullptr && m_requests.empty()) {
            std::swap(*request_to, m_decoder.request());
            return true;
        }
        if (m_requests.size() >= kMaxQueuedRequests) {
            lock.unlock();
            halt("QEMU sent more than " + std::to_string(kMaxQueuedRequests) +
                 " requests without waiting for answers");
            return false;
        }
        m_requests.push_back(std::move(m_decoder.request()));
        m_requests_ready.fetch_add(1, std::memory_order_release);
        const bool wake = m_request_sleepers > 0;
        lock.unlock();
        if (wake) m_request_cv.notify_all();
        return false;
    }
    tlm_response& response = m_decoder.response();
    std::string error;
    std::string mismatch;
    bool keep = false;
    bool filled = false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_read_mutex);
        if (accept_response(bytes_to_int<uint32_t>(response.tag), keep, error, mismatch) && keep) {
            if (response_to != nullptr && m_responses.empty()) {
                std::swap(*response_to, response);
                filled = true;
            } else {
                m_responses.push_back(std::move(response));
                m_responses_ready.fetch_add(1, std::memory_order_release);
                wake = m_response_sleepers > 0;
            }
        }
    }
    if (!error.empty()) {
        halt(error);
        return false;
    }
    if (!mismatch.empty()) {
        std::printf("WARNING: %s\n", mismatch.c_str());
        std::fflush(stdout);
    }
    if (wake) m_response_cv.notify_all();
    return filled;
}

bool stream_handler::accept_response(uint32_t tag, bool& keep, std::string& error, std::string& mismatch) {
    // A request given up on at the end of the run may never be answered: an answer that carries the tag of a
    // later request passes it by.
    const auto answers_later = [this, tag] {
        return std::any_of(m_outstanding.begin() + 1, m_outstanding.end(),
                           [tag](const outstanding_request& r) { return !r.abandoned && r.tag == tag; });
    };
    while (!m_outstanding.empty() && m_outstanding.front().abandoned && m_outstanding.front().tag != tag &&
           answers_later()) {
        m_outstanding.pop_front();
    }
    // Taken by the next request instead, it would be a wrong answer to that one.
    if (m_outstanding.empty()) {
        error = "QEMU sent a response with tag " + std::to_string(tag) + " while no request was open";
        return false;
    }
    // Answers come in the order of the requests; the tag is not what matches them.
    const outstanding_request answered = m_outstanding.front();
    m_outstanding.pop_front();
    if (answered.tag != tag && !m_tag_mismatch_reported) {
        m_tag_mismatch_reported = true;
        mismatch = "QEMU sent a response with tag " + std::to_string(tag) + " to the request with tag " +
                   std::to_string(answered.tag) +
                   ": it is taken as that request's answer, as answers come in the order of the requests "
                   "(further such answers are not reported)";
    }
    keep = !answered.abandoned;
    return true;
}

// The oldest request still waited for, or null. The pointer is good only while m_read_mutex is
// held, which is why callers copy the tag before unlocking.
stream_handler::outstanding_request* stream_handler::awaited_request() {
    for (outstanding_request& entry : m_outstanding) {
        if (!entry.abandoned) return &entry;
    }
    return nullptr;
}

void stream_handler::bound_answer_waits() {
    {
        std::lock_guard<std::mutex> lock(m_read_mutex);
        // A repeated call does not move the deadline.
        if (m_ending) return;
        m_ending = true;
        m_end_deadline = clock::now() + kEndAnswerBound;
    }
    m_response_cv.notify_all();
}

void stream_handler::stop_reading() {
    std::unique_lock<std::mutex> lock(m_read_mutex);
    m_reading_stopped = true;
    m_read_idle_cv.wait(lock, [this] { return !m_decoding; });
}

bool stream_handler::wait_requests_answered(clock::time_point until) {
    {
        std::unique_lock<std::mutex> lock(m_read_mutex);
        if (!m_answered_cv.wait_until(lock, until,
                                      [this] { return m_answers_sent >= m_requests_read || !m_running; }))
            return false;
    }
    // Written, not only queued: the writer thread drops what is still queued when the link stops.
    std::unique_lock<std::mutex> lock(m_outgoing_mutex);
    return m_write_done_cv.wait_until(lock, until,
                                      [this] { return (m_outgoing.empty() && !m_writing) || !m_running; });
}

void stream_handler::set_answer_warning(std::chrono::milliseconds after, std::chrono::milliseconds repeat) {
    std::lock_guard<std::mutex> lock(m_read_mutex);
    m_warning_after = after;
    m_warning_repeat = repeat;
}

// halt calls the listener with m_reason_mutex held, so the listener must not call back into
// stop_reason, set_end_listener or stop: the mutex is not recursive. A listener set after the link
// has stopped is not called.
void stream_handler::set_end_listener(std::function<void(bool error)> listener) {
    std::lock_guard<std::mutex> lock(m_reason_mutex);
    m_end_listener = std::move(listener);
}

std::string stream_handler::stop_reason() const {
    std::lock_guard<std::mutex> lock(m_reason_mutex);
    return m_stop_reason;
}

// Works on the stream directly, past the queues, locks and decoder, so nothing else may be using
// the stream meanwhile; the same goes for unmarshal.
void stream_handler::marshal(const tlm_transport& message) {
    avro_marshaller<tlm_transport>().marshal(message, m_out);
}

void stream_handler::unmarshal(tlm_transport& message) {
    avro_marshaller<tlm_transport>().unmarshal(message, m_in);
}

void stream_handler::stream_writer() {
    for (;;) {
        std::vector<uint8_t> encoded;
        {
            std::unique_lock<std::mutex> lock(m_outgoing_mutex);
            m_outgoing_cv.wait(lock, [this] { return (!m_outgoing.empty() && !m_writing) || !m_running; });
            if (!m_running) return;
            encoded = std::move(m_outgoing.front());
            m_outgoing.pop_front();
            m_writing = true;
        }
        const bool written = write_bytes(encoded);
        {
            std::lock_guard<std::mutex> lock(m_outgoing_mutex);
            m_writing = false;
        }
        m_write_done_cv.notify_all();
        if (!written) return;
    }
}

void stream_handler::stream_reader() {
    std::unique_lock<std::mutex> lock(m_read_mutex);
    while (m_running) {
        // No caller is woken for this thread: it looks again after every quiet interval.
        const uint64_t arrivals = m_arrivals;
        m_reader_cv.wait_for(lock, kReaderQuiet);
        if (!m_running) break;
        if (m_reading || m_reading_stopped || m_request_waiters > 0 || m_response_waiters > 0 ||
            m_arrivals != arrivals)
            continue;
        read_connection(lock, nullptr, nullptr, clock::time_point::max());
    }
}

// Only the call that finds the link running records a reason and tells the listener; later ones
// just repeat the shutdown and wake-ups. An empty reason is a quiet end, and by_link is false when
// this side stops. Callers must hold none of the read, outgoing and reason mutexes, since they are
// taken here.
void stream_handler::halt(const std::string& reason, bool by_link) {
    {
        // The reason is recorded and shown, and the listener told, before the link is seen stopped, so that
        // whoever sees it stopped also finds why.
        std::lock_guard<std::mutex> lock(m_reason_mutex);
        if (m_running && !reason.empty()) {
            m_stop_reason = reason;
            std::printf("ERROR: transport to QEMU stopped: %s\n", reason.c_str());
            std::fflush(stdout);
        }
        if (m_running && by_link && m_end_listener) m_end_listener(!reason.empty());
        m_running = false;
    }
    // The peer must notice, and a thread blocked on the socket must return.
    if (m_in_socket) m_in_socket->shutdown_connection();
    wake_all();
}

// Each flag change is published under the queue's mutex, so a waiter between its check and its wait cannot
// miss the wake-up.
void stream_handler::wake_all() {
    { std::lock_guard<std::mutex> lock(m_read_mutex); }
    m_answered_cv.notify_all();
    m_request_cv.notify_all();
    m_response_cv.notify_all();
    m_reader_cv.notify_all();
    { std::lock_guard<std::mutex> lock(m_outgoing_mutex); }
    m_outgoing_cv.notify_all();
    m_write_done_cv.notify_all();
}

void stream_handler::stop() {
    // Comes first: the threads leave their loops only once m_running is false and they have been
    // woken.
    halt("", false);
    join_threads();
    // A caller may still be reading or writing on its own thread: the connection must not be closed under
    // it (the shutdown in halt makes it return at once).
    {
        std::unique_lock<std::mutex> lock(m_read_mutex);
        m_read_idle_cv.wait(lock, [this] { return !m_reading; });
    }
    std::unique_lock<std::mutex> lock(m_outgoing_mutex);
    m_write_done_cv.wait(lock, [this] { return !m_writing; });
}

void stream_handler::join_threads() {
    // Two threads may call stop together; the mutex lets the second find the threads no longer
    // joinable. A thread cannot join itself, so one of the two running this code skips its own
    // entry.
    std::lock_guard<std::mutex> lock(m_join_mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread* t : {&m_writer, &m_reader}) {
        if (t->joinable() && t->get_id() != self) t->join();
    }
}

}  // namespace parvex
