// The transport manager against the processor-peer stand-in (python3-avro), and the TLM-2 converters.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/function.hpp>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tlm>
#include <vector>

#include "include/parvex/int_bytes.h"
#include "include/parvex/parvex_manager.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/process_runner.h"
#include "tests/support/processor_peer.h"
#include "tests/support/prompt.h"
#include "tests/support/stdout_tap.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"
#include "tests/transport/transport_test_util.h"

using parvex::tlm2_b_transport_arguments;
using parvex::TLM_COMMAND;
using parvex::TLM_STATUS;
using processor_peer::peer_process;
using test_support::kPromptSeconds;
using test_support::seconds_since;
using test_support::TempDir;
using transport_test::make_request;
using transport_test::make_response;

namespace {

using manager = parvex::tlm2_parvex_manager;
using clock_type = std::chrono::steady_clock;

// Waits (bounded) until the stand-in has logged a message that came in with this kind and tag.
bool saw_incoming(const peer_process& peer, const std::string& kind, uint32_t tag,
                  std::chrono::milliseconds bound) {
    // The tag is handed on as an int, so this helper suits small tags such as the 0 used below.
    // The result is false when no such message is logged within the bound.
    return peer.wait_for(
        [&](const nlohmann::json& e) {
            return processor_peer::is_message(e, "in", kind, static_cast<int>(tag));
        },
        bound);
}

// One simulator-initiated sim_access through the manager.
struct sim_access {
    // The payload points into data and arguments points at the payload, so an instance must stay
    // in place and outlive the initiate_request call that uses it. The tests read the status from
    // payload and the bytes from data afterwards.
    tlm::tlm_generic_payload payload;
    std::vector<unsigned char> data;
    tlm2_b_transport_arguments arguments;

    // For a write, bytes are what is sent. For a read they only give the length and a recognisable
    // pattern, which shows afterwards whether an answer was copied in.
    sim_access(tlm::tlm_command command, uint64_t address, std::vector<unsigned char> bytes, uint32_t tag = 0)
        : data(std::move(bytes)) {
        payload.set_command(command);
        payload.set_address(address);
        payload.set_data_ptr(data.data());
        payload.set_data_length(static_cast<unsigned>(data.size()));
        // Starts as incomplete, so an OK or error status seen after the call was put there by the
        // manager.
        payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
        arguments.payload = &payload;
        arguments.tag = tag;
    }
};

// Serves peer requests on this thread until the transport stops.
int serve_until_stopped(manager& m) {
    // One payload is reused for every request: response_to_request fills it from the incoming
    // message and detaches the buffers again before it returns. A call that returns false served
    // nothing and is not counted.
    tlm::tlm_generic_payload payload;
    tlm2_b_transport_arguments arguments{&payload, 0};
    int served = 0;
    while (m.response_to_request(arguments)) ++served;
    return served;
}

}  // namespace

// Peer requests reach their callbacks and the payload's outcome goes back: read data, a write's echo, an
// incomplete status as ERROR, the default callback's message.
TEST(TransportManager, PeerRequestsAnsweredThroughCallbacks) {
    TempDir dir;
    // The sync carries its 1000 ns as eight little-endian bytes: 1000 is 0x3E8, hence e8 03 and
    // six zeros. It arrives with tag 2, whose callback leaves the status incomplete, so ERROR is
    // expected. Tag 1 gets no callback below and therefore reaches the default one.
    peer_process peer(dir, R"([
        {"op": "read", "address": "0xA4000000", "length": 4,
         "expect": {"status": "OK", "data": "78563412", "tag": 0}},
        {"op": "write", "address": "0x10000000", "data": "01020304", "byte_enable": "ff00ff00",
         "expect": {"status": "OK", "data": "01020304"}},
        {"op": "sync", "ns": 1000, "expect": {"status": "ERROR", "data": "e803000000000000", "tag": 2}},
        {"op": "request", "tag": 1, "data": "0a0b0c0d", "expect": {"data": "0a0b0c0d", "tag": 1}},
        {"op": "close"}])");
    testing::internal::CaptureStdout();
    std::vector<std::string> seen;
    {
        // The false makes the manager connect to the peer's port instead of listening. The 9 is
        // the size of the callback table, so tags 0 to 8 are valid. The inner block destroys the
        // manager before the captured output is read.
        manager m("127.0.0.1", peer.port(), false, 9);
        m.register_tag_cb(
            [&](tlm2_b_transport_arguments& a) {
                tlm::tlm_generic_payload& p = *a.payload;
                if (p.is_read()) {
                    // A request without byte enables must show up as length 0 with a null pointer,
                    // not as a pointer to an empty buffer.
                    seen.push_back("read " + std::to_string(p.get_address()) + " be " +
                                   std::to_string(p.get_byte_enable_length()) +
                                   (p.get_byte_enable_ptr() == nullptr ? " null" : " set"));
                    // Bytes in memory order: as a little-endian word this is 0x12345678, and the
                    // script expects the same order in its hex text 78563412.
                    const unsigned char value[4] = {0x78, 0x56, 0x34, 0x12};
                    // A failing ASSERT in a lambda leaves only the lambda. The copy is then
                    // skipped, so four bytes are not written into a buffer of another size.
                    ASSERT_EQ(p.get_data_length(), 4u);
                    std::memcpy(p.get_data_ptr(), value, 4);
                } else {
                    seen.push_back("write " + std::to_string(p.get_address()) + " be " +
                                   std::to_string(p.get_byte_enable_length()));
                }
                p.set_response_status(tlm::TLM_OK_RESPONSE);
            },
            0);
        m.register_tag_cb(
            [&](tlm2_b_transport_arguments& a) {
                a.payload->set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
            },
            2);
        m.start();
        // Read, write, sync and the tag 1 request make four. The close ends the loop and is not
        // counted.
        EXPECT_EQ(serve_until_stopped(m), 4);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const test_support::ProcessResult& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    // Addresses are printed in decimal: 0xA4000000 is 2751463424 and 0x10000000 is 268435456. The
    // callbacks run on the thread that calls response_to_request, so seen needs no lock.
    EXPECT_EQ(seen, (std::vector<std::string>{"read 2751463424 be 0 null", "write 268435456 be 4"}));
    EXPECT_EQ(out, "unimplemented!\n");
}

// While the peer's own request is open, the simulator's requests are answered (full duplex, no deadlock).
TEST(TransportManager, SimulatorRequestWhilePeerRequestIsOpen) {
    TempDir dir;
    peer_process peer(dir, R"([
        {"op": "sync", "ns": 1000, "expect": {"status": "OK"}}, {"op": "close"}])");
    std::vector<unsigned char> read_back;
    tlm::tlm_response_status write_status = tlm::TLM_INCOMPLETE_RESPONSE;
    {
        manager m("127.0.0.1", peer.port(), false, 9);
        m.register_tag_cb(
            [&](tlm2_b_transport_arguments& a) {
                // Both accesses run inside the callback, so the peer's sync stays unanswered until
                // they finish. If initiate_request needed the serving thread to take in its
                // answer, this would hang, because that thread is the one waiting here.
                sim_access write_access(tlm::TLM_WRITE_COMMAND, 0x10000000, {0xEF, 0xBE, 0xAD, 0xDE});
                m.initiate_request(write_access.arguments);
                write_status = write_access.payload.get_response_status();
                sim_access read_access(tlm::TLM_READ_COMMAND, 0x10000000, {0, 0, 0, 0});
                m.initiate_request(read_access.arguments);
                // On a failed read, read_back stays empty and the comparison at the end fails.
                if (read_access.payload.is_response_ok()) read_back = read_access.data;
                a.payload->set_response_status(tlm::TLM_OK_RESPONSE);
            },
            2);
        m.start();
        EXPECT_EQ(serve_until_stopped(m), 1);
    }
    const test_support::ProcessResult& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
    EXPECT_EQ(write_status, tlm::TLM_OK_RESPONSE);
    EXPECT_EQ(read_back, (std::vector<unsigned char>{0xEF, 0xBE, 0xAD, 0xDE}));
}

// Answers that do not fit the request: the payload says so, its data stays. An answer with another tag is
// still the answer, taken in order, with a warning.
TEST(TransportManager, FaultyAnswers) {
    struct Case {
        const char* name;
        std::vector<std::string> knobs;
        tlm::tlm_command command;
        tlm::tlm_response_status status;
        // False only for the case where the peer closes the connection; a bad length, status or
        // tag spoils one exchange and leaves the transport running.
        bool link_survives;
        // The default equals the bytes each request starts with, meaning that nothing was copied
        // into the payload. Cases whose answer is accepted list the four zeros read from the peer.
        std::vector<unsigned char> data_after = {0x11, 0x22, 0x33, 0x44};
        const char* printed = "";
    };
    const char* const wrong_tag =
        "WARNING: QEMU sent a response with tag 99 to the request with tag 0: it is taken as that request's "
        "answer, as answers come in the order of the requests (further such answers are not reported)\n";
    // Each request is 4 bytes long, so a length delta of 4 yields an 8-byte answer and -2 yields a
    // 2-byte one. A read needs the exact length, so both fail with a burst error and leave the
    // data alone.
    const Case cases[] = {
        // An ERROR answer of the right length still brings its data (the stand-in's memory holds zeros).
        {"answered ERROR",
         {"--answer-error"},
         tlm::TLM_READ_COMMAND,
         tlm::TLM_GENERIC_ERROR_RESPONSE,
         true,
         {0, 0, 0, 0}},
        {"read answered with 4 bytes more",
         {"--length-delta", "4"},
         tlm::TLM_READ_COMMAND,
         tlm::TLM_BURST_ERROR_RESPONSE,
         true},
        {"read answered with 2 bytes less",
         {"--length-delta", "-2"},
         tlm::TLM_READ_COMMAND,
         tlm::TLM_BURST_ERROR_RESPONSE,
         true},
        {"write echoed longer",
         {"--length-delta", "4"},
         tlm::TLM_WRITE_COMMAND,
         tlm::TLM_BURST_ERROR_RESPONSE,
         true},
        {"answered with another tag",
         {"--wrong-tag", "99"},
         tlm::TLM_READ_COMMAND,
         tlm::TLM_OK_RESPONSE,
         true,
         {0, 0, 0, 0},
         wrong_tag},
        {"closed instead of answering",
         {"--never-answer", "--close-after", "1"},
         tlm::TLM_READ_COMMAND,
         tlm::TLM_GENERIC_ERROR_RESPONSE,
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        peer_process peer(dir, "", c.knobs);
        tlm::tlm_response_status status;
        std::vector<unsigned char> data;
        bool running;
        testing::internal::CaptureStdout();
        {
            // There is no start() here: the simulator's own requests are sent and answered without
            // it. The tests that serve peer requests call it first.
            manager m("127.0.0.1", peer.port(), false, 9);
            sim_access a(c.command, 0x10000000, {0x11, 0x22, 0x33, 0x44}, 0);
            m.initiate_request(a.arguments);
            // The results are copied out because both the access and the manager are gone at the
            // end of this block, while the checks come after the output has been collected.
            status = a.payload.get_response_status();
            data = a.data;
            // When the peer closes, the request can fail slightly before the handler reports that
            // it has stopped, so this case polls for up to 5 seconds. For the other cases the
            // first condition is false and the loop is skipped.
            const auto deadline = clock_type::now() + std::chrono::seconds(5);
            while (!c.link_survives && m.m_handler.running() && clock_type::now() < deadline) {
                std::this_thread::yield();
            }
            running = m.m_handler.running();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(data, c.data_after) << c.name;
        EXPECT_EQ(running, c.link_survives) << c.name;
        EXPECT_EQ(out, c.printed) << c.name;
        const test_support::ProcessResult& r = peer.wait();
        EXPECT_TRUE(r.exited) << c.name << ": " << processor_peer::describe(r);
    }
}

// A connection that ends part-way through a message stops the transport. The serving loop ends
// with nothing served, the reason is kept, and later calls in either direction return instead of
// blocking.
TEST(TransportManager, PeerClosingMidMessageStopsTheTransport) {
    TempDir dir;
    peer_process peer(dir, R"([{"op": "raw", "hex": "000000000000a4"}, {"op": "close"}])");
    testing::internal::CaptureStdout();
    manager m("127.0.0.1", peer.port(), false, 9);
    m.start();
    EXPECT_EQ(serve_until_stopped(m), 0);
    EXPECT_FALSE(m.running());
    // rfind with position 0 can only match at the very start, so this is a prefix test. The text
    // after the colon may vary and is shown on failure.
    EXPECT_EQ(m.m_handler.stop_reason().rfind("could not read a message: ", 0), 0u)
        << m.m_handler.stop_reason();
    // Stopped: no read, at once.
    tlm::tlm_generic_payload payload;
    tlm2_b_transport_arguments arguments{&payload, 0};
    EXPECT_FALSE(m.response_to_request(arguments));
    // The simulator's requests fail at once instead of waiting.
    sim_access a(tlm::TLM_READ_COMMAND, 0, {1, 2, 3, 4}, 7);
    const auto start = clock_type::now();
    m.initiate_request(a.arguments);
    EXPECT_LT(seconds_since(start), kPromptSeconds);
    EXPECT_EQ(a.payload.get_response_status(), tlm::TLM_GENERIC_ERROR_RESPONSE);
    EXPECT_EQ(a.data, (std::vector<unsigned char>{1, 2, 3, 4}));
    // The captured text is dropped, as nothing here depends on it. The capture still has to be
    // ended, since googletest allows only one stdout capture at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(peer.wait().exited);
}

// stop() while a simulator request waits for an answer that never comes, and while the response thread
// waits for a request: both return at once, the destructor returns, no thread is left.
TEST(TransportManager, StopWhileReadsWait) {
    TempDir dir;
    peer_process peer(dir, "", {"--never-answer"});
    // Counted after the peer is launched and before the manager exists, so anything above this
    // number later comes from the manager or from the two threads below.
    const int threads_before = test_support::thread_count();
    testing::internal::CaptureStdout();
    {
        manager m("127.0.0.1", peer.port(), false, 9);
        m.start();
        sim_access a(tlm::TLM_READ_COMMAND, 0x10000000, {5, 6, 7, 8}, 0);
        std::thread simulator([&] { m.initiate_request(a.arguments); });
        std::atomic<bool> response_thread_done{false};
        std::thread response_thread([&] {
            serve_until_stopped(m);
            response_thread_done = true;
        });
        // Waits until the peer has logged the request. Otherwise stop() could run before the
        // request was sent, and the test would not cover a caller that is already waiting for its
        // answer.
        ASSERT_TRUE(saw_incoming(peer, "request", 0, std::chrono::seconds(10)));
        const auto start = clock_type::now();
        // This one call must wake both threads. The time measured covers the joins too, so a
        // thread that lingers in its read makes the check fail.
        m.stop();
        simulator.join();
        response_thread.join();
        EXPECT_LT(seconds_since(start), kPromptSeconds);
        EXPECT_TRUE(response_thread_done);
        // The interrupted request is reported as a generic error, the same status as for a lost
        // connection, and its buffer still holds the starting bytes.
        EXPECT_EQ(a.payload.get_response_status(), tlm::TLM_GENERIC_ERROR_RESPONSE);
        EXPECT_EQ(a.data, (std::vector<unsigned char>{5, 6, 7, 8}));
    }
    EXPECT_TRUE(test_support::thread_count_returns_to(threads_before)) << test_support::thread_count();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(peer.wait().exited);
}

// A silent peer: the simulator's request waits past every report, as long as the link is open, until the end
// of the run bounds the wait; it then fails with the generic error, its data unchanged.
TEST(TransportManager, SilentPeerIsWaitedForUntilTheRunEnds) {
    TempDir dir;
    peer_process peer(dir, "", {"--never-answer"});
    // A tap is used instead of googletest's capture because the output has to be searched while
    // the request is still waiting; googletest hands over its text only when the capture ends.
    test_support::StdoutTap tap;
    manager m("127.0.0.1", peer.port(), false, 9);
    // With both times at 50 ms, the two reports awaited below fit easily into their 10 second
    // limit.
    m.set_answer_warning(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
    sim_access a(tlm::TLM_READ_COMMAND, 0, {1, 2, 3, 4}, 5);
    std::atomic<bool> returned{false};
    std::thread simulator([&] {
        m.initiate_request(a.arguments);
        returned = true;
    });
    // Reported again after the first report: the wait went on past it.
    const std::string still_waiting = "WARNING: QEMU has not answered the request with tag 5 for ";
    ASSERT_TRUE(tap.wait_for(still_waiting, 2, std::chrono::seconds(10))) << tap.end();
    EXPECT_FALSE(returned);
    const auto ending = clock_type::now();
    // The wait has had no limit so far. From this call on, the pending request gets
    // kEndAnswerBound to be answered, and the clock was read just before so that the whole bound
    // is measured.
    m.m_handler.bound_answer_waits();
    simulator.join();
    const double waited = seconds_since(ending);
    const double bound = std::chrono::duration<double>(parvex::stream_handler::kEndAnswerBound).count();
    // The lower limit, with 10 ms of tolerance, shows that the call did not simply cancel the
    // request. The upper one shows that the wait ended soon after the bound ran out.
    EXPECT_GE(waited, bound - 0.01);
    EXPECT_LT(waited, bound + kPromptSeconds);
    EXPECT_EQ(a.payload.get_response_status(), tlm::TLM_GENERIC_ERROR_RESPONSE);
    EXPECT_EQ(a.data, (std::vector<unsigned char>{1, 2, 3, 4}));
    const std::string out = tap.end();
    // Position 0 means that nothing was printed ahead of the first waiting report. The leading
    // newline in the next search ties the final warning to the start of a later line.
    EXPECT_EQ(out.find(still_waiting), 0u) << out;
    EXPECT_NE(out.find("\nWARNING: QEMU did not answer the request with tag 5 before the end of the run\n"),
              std::string::npos)
        << out;
}

// Tags past the callback table are answered with ERROR (their data sent back), and the link goes on.
TEST(TransportManager, TagsOutsideTheTableAnsweredError) {
    TempDir dir;
    // Tag 9 is the first one outside a table of 9 entries, and 4294967295 is the largest 32-bit
    // tag, which would become -1 if it were handled as a signed int. The read with tag 0 then
    // shows that the link still works.
    peer_process peer(dir, R"([
        {"op": "request", "tag": 9, "data": "01020304", "expect": {"status": "ERROR", "data": "01020304", "tag": 9}},
        {"op": "request", "tag": 4294967295, "expect": {"status": "ERROR", "data": "", "tag": 4294967295}},
        {"op": "read", "address": 0, "length": 4, "expect": {"status": "OK", "tag": 0}},
        {"op": "close"}])");
    testing::internal::CaptureStdout();
    int callbacks = 0;
    {
        manager m("127.0.0.1", peer.port(), false, 9);
        m.register_tag_cb(
            [&](tlm2_b_transport_arguments& a) {
                ++callbacks;
                a.payload->set_response_status(tlm::TLM_OK_RESPONSE);
            },
            0);
        m.start();
        // The two rejected tags count as served: response_to_request returns true for them
        // although no callback ran, so a serving loop does not end on an unknown tag.
        EXPECT_EQ(serve_until_stopped(m), 3);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: QEMU request with unknown tag 9 answered with ERROR\n"
              "WARNING: QEMU request with unknown tag 4294967295 answered with ERROR\n");
    EXPECT_EQ(callbacks, 1);
    const test_support::ProcessResult& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
}

// Registering outside the table is a caller's error, caught by the assertion.
TEST(TransportManagerDeathTest, RegisterOutsideTheTable) {
    // The threadsafe style runs the test program again for the child instead of only forking, so
    // the child does not start from a copy of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Gives the manager a port to connect to, so that its constructor gets through and the
    // registration is what fails.
    transport_test::raw_listener listener;
    // The manager is built inside the statement and so exists only in the child. The pattern is
    // the text of the failed condition, and tag 9 is the smallest value that breaks it with a
    // table of 9.
    EXPECT_DEATH(
        {
            manager m("127.0.0.1", listener.port_text(), false, 9);
            m.register_tag_cb([](tlm2_b_transport_arguments&) {}, 9);
        },
        "tag<m_max_tag");
}

// A registered but empty callback makes response_to_request throw to its caller. The exception
// must not leave the payload pointing at the request's buffers.
TEST(TransportManager, EmptyCallbackSlot) {
    TempDir dir;
    peer_process peer(dir, R"([{"op": "request", "tag": 3, "data": "0102", "timeout": 2}])");
    manager m("127.0.0.1", peer.port(), false, 9);
    // A default-constructed boost::function holds no target, and calling it throws
    // boost::bad_function_call. It is not the same as leaving the slot unregistered, where the
    // default callback answers.
    m.register_tag_cb(manager::callback_type(), 3);
    m.start();
    tlm::tlm_generic_payload payload;
    tlm2_b_transport_arguments arguments{&payload, 0};
    try {
        m.response_to_request(arguments);
        ADD_FAILURE() << "empty slot called";
    } catch (const boost::bad_function_call&) {
    }
    // The request's buffers were released all the same.
    EXPECT_EQ(payload.get_data_ptr(), nullptr);
    EXPECT_EQ(payload.get_data_length(), 0u);
    // The script has no close of its own, so the link is ended from this side before waiting for
    // the peer.
    m.stop();
    peer.wait();
}

// One simulator-initiated exchange at a time: the second request leaves only after the first is answered.
TEST(TransportManager, SimulatorRequestsAreOneAtATime) {
    TempDir dir;
    // The 0.2 second delay keeps the first exchange open long enough for the other thread to try
    // its own. If they could overlap, the log would show two requests in a row before the
    // responses.
    peer_process peer(dir, "", {"--delay", "0.2"});
    {
        manager m("127.0.0.1", peer.port(), false, 9);
        sim_access a(tlm::TLM_READ_COMMAND, 0x100, {0, 0, 0, 0}, 0);
        sim_access b(tlm::TLM_READ_COMMAND, 0x200, {0, 0, 0, 0}, 0);
        std::thread first([&] { m.initiate_request(a.arguments); });
        std::thread second([&] { m.initiate_request(b.arguments); });
        first.join();
        second.join();
        EXPECT_EQ(a.payload.get_response_status(), tlm::TLM_OK_RESPONSE);
        EXPECT_EQ(b.payload.get_response_status(), tlm::TLM_OK_RESPONSE);
    }
    peer.wait();
    std::vector<std::string> order;
    for (const nlohmann::json& e : peer.log()) {
        // Only direction and kind are compared, not the address, because either thread may get its
        // request out first. Log entries without a direction are skipped.
        if (e.contains("dir")) order.push_back(e.value("dir", "") + " " + e.value("kind", ""));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"in request", "out response", "in request", "out response"}));
}

// Server mode: the stand-in connects to the manager.
TEST(TransportManager, ServerModeServesAConnectingPeer) {
    TempDir dir;
    // The port is chosen up front because both sides need it, and the peer process is launched
    // before the manager is there to accept it.
    const std::string port = test_support::unused_loopback_service();
    peer_process peer(
        dir, R"([{"op": "read", "address": 16, "length": 2, "expect": {"status": "OK", "data": "abcd"}},
                               {"op": "close"}])",
        {}, port);
    testing::internal::CaptureStdout();
    {
        manager m("127.0.0.1", port, true, 9);
        m.register_tag_cb(
            [](tlm2_b_transport_arguments& a) {
                // Writing two bytes relies on the script's read of length 2. They match its
                // expected hex text abcd.
                a.payload->get_data_ptr()[0] = 0xAB;
                a.payload->get_data_ptr()[1] = 0xCD;
                a.payload->set_response_status(tlm::TLM_OK_RESPONSE);
            },
            0);
        m.start();
        EXPECT_EQ(serve_until_stopped(m), 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Searches for the line instead of comparing the whole output, so other messages do not break
    // the test.
    EXPECT_NE(out.find("INFO: HW simulation connected to QEMU (127.0.0.1:" + port + ")\n"), std::string::npos)
        << out;
    const test_support::ProcessResult& r = peer.wait();
    EXPECT_TRUE(r.exited && r.exit_status == 0) << processor_peer::describe(r);
}

// Converters without a connection.
TEST(TransportConverters, RequestToPayloadAndBack) {
    parvex::tlm2_request_converter converter;
    tlm::tlm_generic_payload payload;
    // These two values are markers. A request carries neither a status nor a streaming width, so
    // to_binding must leave both as they are.
    payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
    payload.set_streaming_width(77);
    tlm2_b_transport_arguments arguments{&payload, 0};

    converter.to_binding(make_request(TLM_COMMAND::WRITE, 0x1122334455667788ull, {0xFF, 0}, {1, 2, 3}, 6),
                         arguments);
    EXPECT_EQ(payload.get_command(), tlm::TLM_WRITE_COMMAND);
    EXPECT_EQ(payload.get_address(), 0x1122334455667788ull);
    ASSERT_EQ(payload.get_byte_enable_length(), 2u);
    EXPECT_EQ(payload.get_byte_enable_ptr()[0], 0xFF);
    ASSERT_EQ(payload.get_data_length(), 3u);
    EXPECT_EQ(payload.get_data_ptr()[2], 3);
    EXPECT_EQ(arguments.tag, 6u);
    EXPECT_EQ(payload.get_response_status(), tlm::TLM_ADDRESS_ERROR_RESPONSE) << "untouched";
    EXPECT_EQ(payload.get_streaming_width(), 77u) << "untouched";
    // The buffers attached by to_binding stay with the payload until this call releases them and
    // sets the pointers to null. A payload that received data must go through it before it is
    // filled again.
    converter.invalidate_binding(arguments);
    EXPECT_EQ(payload.get_data_ptr(), nullptr);
    EXPECT_EQ(payload.get_byte_enable_ptr(), nullptr);
    converter.invalidate_binding(arguments);  // nothing left to release

    // Empty vectors become null pointers with length 0, so there is nothing to release after this
    // conversion.
    converter.to_binding(make_request(TLM_COMMAND::READ, 0, {}, {}, 0), arguments);
    EXPECT_EQ(payload.get_command(), tlm::TLM_READ_COMMAND);
    EXPECT_EQ(payload.get_byte_enable_ptr(), nullptr);
    EXPECT_EQ(payload.get_byte_enable_length(), 0u);
    EXPECT_EQ(payload.get_data_ptr(), nullptr);
    EXPECT_EQ(payload.get_data_length(), 0u);

    // A payload that neither reads nor writes travels as READ.
    unsigned char data[2] = {0xAA, 0xBB};
    tlm::tlm_generic_payload ignore;
    ignore.set_command(tlm::TLM_IGNORE_COMMAND);
    ignore.set_address(0x10000000);
    // This buffer is a local array and belongs to the test, so invalidate_binding is not called
    // for this payload.
    ignore.set_data_ptr(data);
    ignore.set_data_length(2);
    tlm2_b_transport_arguments out{&ignore, 0xFFFFFFFFu};
    parvex::tlm_request request{};
    converter.to_parvex(out, request);
    EXPECT_EQ(request.command, TLM_COMMAND::READ);
    // The address travels as eight little-endian bytes: 0x10000000 has its only non-zero byte,
    // 0x10, at index 3.
    EXPECT_EQ(request.address, (std::array<uint8_t, 8>{0, 0, 0, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(request.data, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_TRUE(request.byte_enable.empty());
    EXPECT_EQ(request.tag, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// A read takes only an answer of the exact length. A write accepts an echo up to its own length
// and copies none of it. Other commands copy what arrives if it fits. An answer refused for its
// length changes neither data nor tag.
TEST(TransportConverters, ResponseIntoPayload) {
    struct Case {
        const char* name;
        tlm::tlm_command command;
        TLM_STATUS status;
        std::vector<uint8_t> answer;
        tlm::tlm_response_status expected;
        std::vector<unsigned char> data_after;
        // The arguments start with tag 1 and the answer carries 5, so 5 means the answer was
        // accepted and 1 that it was turned down before the tag was taken over.
        uint32_t tag_after;
    };
    const std::vector<unsigned char> before = {1, 2, 3, 4};
    // Status and length are separate checks: an ERROR answer with no data gives the generic error,
    // while an OK answer with no data gives the burst error. In the last case two bytes arrive for
    // four, so {1, 2, 3, 4} becomes {9, 8, 3, 4}.
    const Case cases[] = {
        {"read, exact",
         tlm::TLM_READ_COMMAND,
         TLM_STATUS::OK,
         {9, 8, 7, 6},
         tlm::TLM_OK_RESPONSE,
         {9, 8, 7, 6},
         5},
        {"read, ERROR keeps the copy",
         tlm::TLM_READ_COMMAND,
         TLM_STATUS::ERROR,
         {9, 8, 7, 6},
         tlm::TLM_GENERIC_ERROR_RESPONSE,
         {9, 8, 7, 6},
         5},
        {"read, 8 bytes for 4",
         tlm::TLM_READ_COMMAND,
         TLM_STATUS::OK,
         {9, 8, 7, 6, 5, 4, 3, 2},
         tlm::TLM_BURST_ERROR_RESPONSE,
         before,
         1},
        {"read, 2 bytes for 4",
         tlm::TLM_READ_COMMAND,
         TLM_STATUS::OK,
         {9, 8},
         tlm::TLM_BURST_ERROR_RESPONSE,
         before,
         1},
        {"read, no data",
         tlm::TLM_READ_COMMAND,
         TLM_STATUS::OK,
         {},
         tlm::TLM_BURST_ERROR_RESPONSE,
         before,
         1},
        {"read, ERROR without data",
         tlm::TLM_READ_COMMAND,
         TLM_STATUS::ERROR,
         {},
         tlm::TLM_GENERIC_ERROR_RESPONSE,
         before,
         1},
        {"write, echo never copied",
         tlm::TLM_WRITE_COMMAND,
         TLM_STATUS::OK,
         {9, 8, 7, 6},
         tlm::TLM_OK_RESPONSE,
         before,
         5},
        {"write, shorter echo", tlm::TLM_WRITE_COMMAND, TLM_STATUS::OK, {9}, tlm::TLM_OK_RESPONSE, before, 5},
        {"write, longer echo",
         tlm::TLM_WRITE_COMMAND,
         TLM_STATUS::OK,
         {9, 8, 7, 6, 5},
         tlm::TLM_BURST_ERROR_RESPONSE,
         before,
         1},
        {"neither, shorter answer",
         tlm::TLM_IGNORE_COMMAND,
         TLM_STATUS::OK,
         {9, 8},
         tlm::TLM_OK_RESPONSE,
         {9, 8, 3, 4},
         5},
    };
    parvex::tlm2_response_converter converter;
    for (const Case& c : cases) {
        // Each case works on a fresh copy, so bytes written by one case cannot hide a missing or
        // unwanted copy in the next.
        std::vector<unsigned char> data = before;
        tlm::tlm_generic_payload payload;
        payload.set_command(c.command);
        payload.set_data_ptr(data.data());
        payload.set_data_length(4);
        tlm2_b_transport_arguments arguments{&payload, 1};
        converter.to_binding(make_response(c.status, c.answer, 5), arguments);
        EXPECT_EQ(payload.get_response_status(), c.expected) << c.name;
        EXPECT_EQ(data, c.data_after) << c.name;
        EXPECT_EQ(arguments.tag, c.tag_after) << c.name;
    }
}

// Only the OK status becomes OK on the wire. An incomplete status, as left by a callback that set
// nothing, must become ERROR just like the real error codes.
TEST(TransportConverters, PayloadIntoResponse) {
    struct Case {
        tlm::tlm_response_status status;
        TLM_STATUS expected;
    };
    const Case cases[] = {
        {tlm::TLM_OK_RESPONSE, TLM_STATUS::OK},
        {tlm::TLM_INCOMPLETE_RESPONSE, TLM_STATUS::ERROR},
        {tlm::TLM_GENERIC_ERROR_RESPONSE, TLM_STATUS::ERROR},
        {tlm::TLM_ADDRESS_ERROR_RESPONSE, TLM_STATUS::ERROR},
        {tlm::TLM_BURST_ERROR_RESPONSE, TLM_STATUS::ERROR},
    };
    parvex::tlm2_response_converter converter;
    unsigned char data[3] = {7, 8, 9};
    for (const Case& c : cases) {
        tlm::tlm_generic_payload payload;
        payload.set_data_ptr(data);
        payload.set_data_length(3);
        payload.set_response_status(c.status);
        parvex::tlm_response response{};
        converter.to_parvex(tlm2_b_transport_arguments{&payload, 0x01020304u}, response);
        EXPECT_EQ(response.status, c.expected) << c.status;
        // The data is sent back whatever the status, so a peer also gets its bytes with an ERROR
        // answer.
        EXPECT_EQ(response.data, (std::vector<uint8_t>{7, 8, 9}));
        // The tag is written lowest byte first: 0x01020304 becomes 4, 3, 2, 1.
        EXPECT_EQ(response.tag, (std::array<uint8_t, 4>{4, 3, 2, 1}));
    }
}
