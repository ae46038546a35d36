#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "include/parvex/stream_provider.h"
#include "include/parvex/tlm_transport.h"
#include "include/parvex/wire_codec.h"

namespace parvex {

// Turns the connection's two streams into four blocking operations. A message to send is encoded and written
// at once on the caller's thread when no other message is on its way, else queued for the writer thread,
// which sends queued messages one by one.
//
// A caller that waits for a message reads the connection itself when nobody else is reading it, so that a
// message for it needs no hand-over between threads; what it reads for others (a peer request that arrives
// while it waits for an answer, or the reverse) it queues for them, so that a message nobody has asked for
// yet never holds back one a caller is waiting for. While a caller reads, the others wait for their message
// or for their turn to read. When nobody has waited for a while, the reader thread reads, so that peer
// requests, answers and the peer's close are taken also then. The decoding of a message goes on where the
// last reader stopped, so a caller can give up its turn in the middle of a message.
//
// Answers are matched to the simulator's own requests in order: each response answers the oldest request sent
// and not yet answered, whatever its tag (the first one whose tag differs is reported once). A response while
// no request is open is a protocol error that stops the link.
//
// An answer is waited for as long as the link is open: a processor paused in a debugger holds the run, it
// does not fail it. A wait that goes on is reported (which request, and how to end the run), and the end of
// the run bounds every wait (bound_answer_waits).
class stream_handler {
public:
    // When a wait for an answer is first reported, and how often reports may follow (across all waits).
    static constexpr std::chrono::milliseconds kDefaultWarningAfter{10000};
    static constexpr std::chrono::milliseconds kDefaultWarningRepeat{60000};
    // Once the run is ending, how long answers are still waited for, in all.
    static constexpr std::chrono::milliseconds kEndAnswerBound{1000};
    // Requests the peer may have sent and nobody has taken yet; the peer sends its next request only after it
    // has the answer to the last, so more is a protocol error (and a bound on what it can make us store).
    static constexpr std::size_t kMaxQueuedRequests = 64;

    stream_handler(bool start_threads, std::istream& in, std::ostream& out, bool exit_on_read_error);
    // Stops and joins both threads. Queued outgoing messages are dropped unsent.
    virtual ~stream_handler();

    stream_handler(const stream_handler&) = delete;
    stream_handler& operator=(const stream_handler&) = delete;

    // Send a message: written at once when the link is idle, else queued; a failed write stops the link. A
    // request becomes the open request that the next answer must match.
    virtual void send_request(const tlm_request& request);
    virtual void send_response(const tlm_response& response);
    // True with the next request of the peer; false when the handler is or becomes stopped (the record is
    // then left as it was).
    virtual bool read_request(tlm_request& request);
    // True with the answer to the oldest request sent and not yet answered, also when it arrived just before
    // the link ended. False, with the record left as it was, when the handler is or becomes stopped without
    // that answer, or when the run is ending and the answer did not come in time (see bound_answer_waits).
    // A request given up on at the end may still be answered (the answer is dropped) or never (the answer to
    // a later request passes it by).
    virtual bool read_response(tlm_response& response);
    // The run is ending: from now on every wait for an answer, current or later, ends at the latest
    // kEndAnswerBound after the first call, so that the end of the simulation can still be exchanged with a
    // peer that answers and cannot be held by one that does not. The link stays open. Any thread.
    void bound_answer_waits();
    // No message is read any more (the link stays open): returns once none is being read, so that the
    // requests read so far are all there will be. Any thread but one reading the link.
    void stop_reading();
    // Waits, at most until `until`, until every request read from the peer has been answered and the answers
    // are written; true when they are (or the link has ended, so that no answer can go any more).
    bool wait_requests_answered(std::chrono::steady_clock::time_point until);

    // Ends the link: the threads and every waiting caller leave, the socket (when the streams are a socket)
    // is shut down so that a blocked receive returns, and both threads are joined. No restart.
    void stop();
    bool running() const { return m_running; }
    // When a long wait is first reported, and the least time between two reports.
    void set_answer_warning(std::chrono::milliseconds after, std::chrono::milliseconds repeat);
    // Why the link stopped by itself (decode, protocol or send error); empty while running, after stop() and
    // after the peer closed the connection between two messages.
    std::string stop_reason() const;
    // Told once, on the thread that finds it, when the link ends by itself: `error` when a decode, protocol
    // or send error ended it (stop_reason() is set then), not when the peer closed it or the connection was
    // never made. Not told for stop(). It runs with a lock of the handler held and must not call back.
    void set_end_listener(std::function<void(bool error)> listener);

    void marshal(const tlm_transport& message);
    void unmarshal(tlm_transport& message);

private:
    using clock = std::chrono::steady_clock;

    struct outstanding_request {
        uint32_t tag;
        bool abandoned;  // its caller gave up waiting at the end of the run; the answer is dropped
    };

    enum class wanted { request, response };
    enum class read_result { progress, timed_out, ended };

    void stream_writer();
    void stream_reader();
    // Encodes and writes on the calling thread when nothing else is being written or waits to be, else
    // queues for the writer thread; messages leave in the order they were sent. An encoding or write failure
    // stops the link.
    template <typename Record>
    void send_message(const Record& record);
    bool write_bytes(const std::vector<uint8_t>& bytes);

    // Reads the connection, which this thread must have claimed (m_reading), until a message for the caller
    // has come (a request for `request_to`, an answer for `response_to`; both null for the reader thread,
    // which stops once a caller waits), `until` has passed, or the link has ended; then gives it up. Called
    // and returns with `lock` on m_read_mutex held. True when the caller's record was filled.
    bool read_connection(std::unique_lock<std::mutex>& lock, tlm_request* request_to,
                         tlm_response* response_to, clock::time_point until);
    // Waits for bytes at most until `until` (a caller spins a little first) and decodes what came; a whole
    // message goes to its taker (deliver). Without m_read_mutex.
    read_result read_some(clock::time_point until, tlm_request* request_to, tlm_response* response_to,
                          bool& filled);
    // The decoder's message, straight to the caller's record when it is of the caller's kind (nothing of that
    // kind is queued then: only the reader of the moment queues), else to its queue. True when the record
    // was filled.
    bool deliver(tlm_request* request_to, tlm_response* response_to);
    // Takes an answer as the one to the oldest open request; false with `error` set when no request is open.
    // Sets `keep` when its caller still waits for it (the request was not given up on), and `mismatch` to
    // the warning for the first answer of the link whose tag is not its request's. Under m_read_mutex.
    bool accept_response(uint32_t tag, bool& keep, std::string& error, std::string& mismatch);
    void end_of_input();
    // A caller that finds the connection taken waits, spinning a little first, for its message, its turn to
    // read, the stop or `until`.
    void wait_turn(std::unique_lock<std::mutex>& lock, wanted want, clock::time_point until);
    // The oldest request sent and neither answered nor given up on: the caller's own, since callers are one
    // at a time. Null when there is none. Under m_read_mutex.
    outstanding_request* awaited_request();
    // Stops the link, from inside (`by_link`: the threads, a caller that met the link's end) or by stop();
    // prints `reason` when it is not empty.
    void halt(const std::string& reason, bool by_link = true);
    void wake_all();
    void join_threads();

    std::istream& m_in;
    std::ostream& m_out;
    // The connection's socket stream buffers, when the streams are a socket: read and written directly.
    stream_provider::socket_streambuf* const m_in_socket;
    stream_provider::socket_streambuf* const m_out_socket;
    std::atomic<bool> m_running;
    const bool m_exit_on_read_error;

    // The read side: who reads the connection, who waits, what came for whom.
    std::mutex m_read_mutex;
    std::condition_variable m_request_cv;    // callers of read_request that sleep
    std::condition_variable m_response_cv;   // callers of read_response that sleep
    std::condition_variable m_reader_cv;     // the reader thread between its looks; stop
    std::condition_variable m_read_idle_cv;  // nobody reads any more (stop waits for it)
    bool m_reading = false;                  // a thread reads the connection
    bool m_decoding = false;         // of that reading, a thread takes bytes of the connection right now
    bool m_reading_stopped = false;  // stop_reading() was called: no byte is taken any more
    uint64_t m_requests_read = 0;    // requests of the peer read, ever
    uint64_t m_answers_sent = 0;     // answers handed to send_response, ever
    std::condition_variable m_answered_cv;                // m_answers_sent grew; the link ended
    std::atomic<bool> m_reading_now{false};               // m_reading, for waiters that look without the lock
    int m_request_waiters = 0, m_response_waiters = 0;    // callers inside read_request, read_response
    int m_request_sleepers = 0, m_response_sleepers = 0;  // of those, the ones asleep on their condition
    uint64_t m_arrivals = 0;  // callers that came to wait, ever; the reader thread reads only after a quiet
    std::deque<tlm_request> m_requests;
    std::atomic<std::size_t> m_requests_ready{
        0};  // size of m_requests, for waiters that look without the lock
    std::deque<tlm_response> m_responses;
    std::atomic<std::size_t> m_responses_ready{0};
    std::deque<outstanding_request> m_outstanding;
    bool m_tag_mismatch_reported = false;
    std::chrono::milliseconds m_warning_after;
    std::chrono::milliseconds m_warning_repeat;
    clock::time_point m_last_warning = clock::time_point::min();
    bool m_ending = false;  // bound_answer_waits was called; answers are awaited until m_end_deadline
    clock::time_point m_end_deadline;
    // Whoever holds m_reading uses it.
    wire_decoder m_decoder;

    std::mutex m_outgoing_mutex;
    std::condition_variable m_outgoing_cv;
    std::deque<std::vector<uint8_t>> m_outgoing;  // encoded messages
    std::vector<uint8_t> m_encoded;               // the message being written on a caller's thread
    bool m_writing = false;                       // a thread is writing a message
    std::condition_variable m_write_done_cv;      // m_writing went false (stop waits for a caller's write)

    mutable std::mutex m_reason_mutex;
    std::string m_stop_reason;
    std::function<void(bool)> m_end_listener;

    std::mutex m_join_mutex;
    std::thread m_writer;
    std::thread m_reader;
};

}  // namespace parvex
