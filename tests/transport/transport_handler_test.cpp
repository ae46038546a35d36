// The stream handler over a real loopback connection, with the test playing the peer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "include/parvex/int_bytes.h"
#include "include/parvex/stream_handler.h"
#include "tests/support/prompt.h"
#include "tests/support/text.h"
#include "tests/support/thread_state.h"
#include "tests/transport/transport_test_util.h"

using parvex::stream_handler;
using parvex::TLM_COMMAND;
using parvex::tlm_request;
using parvex::tlm_response;
using parvex::TLM_STATUS;
using parvex::tlm_transport;
using test_support::count_of;
using test_support::kPromptSeconds;
using test_support::seconds_since;
using transport_test::describe;
using transport_test::loopback_link;
using transport_test::make_request;
using transport_test::make_response;
using transport_test::marshal_to_string;
using transport_test::wrap;

namespace {

using clock_type = std::chrono::steady_clock;

uint32_t tag_of(const tlm_request& r) { return parvex::bytes_to_int<uint32_t>(r.tag); }
uint32_t tag_of(const tlm_response& r) { return parvex::bytes_to_int<uint32_t>(r.tag); }

struct handler_link {
    loopback_link link;
    stream_handler handler{true, link.provider->input_stream, link.provider->output_stream, false};

    // The request the handler sent, as the peer receives it.
    tlm_request peer_receives_request() {
        tlm_transport t;
        EXPECT_TRUE(link.peer->receive(t)) << "nothing sent";
        return t.message.idx() == 0 ? t.message.get_tlm_request() : tlm_request{};
    }

    // Waits until the handler's reader has ended (it stops the link by itself).
    bool wait_stopped(std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
        const auto deadline = clock_type::now() + bound;
        while (handler.running() && clock_type::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !handler.running();
    }
};

}  // namespace

// A peer request that nobody has taken yet does not hold back the answer a caller waits for, nor the other
// way round.
TEST(StreamHandler, UnclaimedRequestDoesNotHoldBackTheAnswer) {
    handler_link h;
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0x10000000, {}, {0, 0, 0, 0}, 0));
    EXPECT_EQ(tag_of(h.peer_receives_request()), 0u);
    // The peer sends a request of its own first, then answers.
    h.link.peer->send(wrap(make_request(TLM_COMMAND::READ, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8}, 2)));
    h.link.peer->send(wrap(make_request(TLM_COMMAND::WRITE, 0, {}, {9}, 6)));
    h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0xEF, 0xBE, 0xAD, 0xDE}, 0)));
    tlm_response answer;
    ASSERT_TRUE(h.handler.read_response(answer));
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
    // The requests wait, in order of arrival.
    tlm_request first, second;
    ASSERT_TRUE(h.handler.read_request(first));
    ASSERT_TRUE(h.handler.read_request(second));
    EXPECT_EQ(tag_of(first), 2u);
    EXPECT_EQ(tag_of(second), 6u);
    // A response the handler sends reaches the peer.
    h.handler.send_response(make_response(TLM_STATUS::ERROR, {1}, 2));
    tlm_transport t;
    ASSERT_TRUE(h.link.peer->receive(t));
    EXPECT_EQ(tag_of(t.message.get_tlm_response()), 2u);
    EXPECT_EQ(t.message.get_tlm_response().status, TLM_STATUS::ERROR);
}

// Whoever reads the connection, each caller gets its own message: here the answer comes while another
// thread waits for a peer request (and may be the one reading), then the request.
TEST(StreamHandler, AnswerAndRequestReachTheirCallersWhoeverReads) {
    handler_link h;
    tlm_request request;
    bool got_request = false;
    std::thread serving([&] { got_request = h.handler.read_request(request); });
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0, 0, 0, 0}, 0));
    h.peer_receives_request();
    h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x78, 0x56, 0x34, 0x12}, 0)));
    tlm_response answer;
    ASSERT_TRUE(h.handler.read_response(answer));
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    h.link.peer->send(wrap(make_request(TLM_COMMAND::WRITE, 0x10, {}, {9, 8}, 6)));
    serving.join();
    ASSERT_TRUE(got_request);
    EXPECT_EQ(tag_of(request), 6u);
    EXPECT_EQ(request.data, (std::vector<uint8_t>{9, 8}));
}

// A caller that gives up in the middle of a message leaves it to the next reader, which decodes it whole: the
// end of the run ends an answer's wait while half of a peer request has come.
TEST(StreamHandler, MessageHalfReadByOneCallerIsFinishedByTheNext) {
    testing::internal::CaptureStdout();
    handler_link h;
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 7));
    h.peer_receives_request();
    const std::string request =
        marshal_to_string(wrap(make_request(TLM_COMMAND::WRITE, 0x10000000, {}, {1, 2, 3, 4, 5, 6}, 2)));
    h.link.peer->send_bytes(request.substr(0, 12));
    h.handler.bound_answer_waits();
    tlm_response answer;
    EXPECT_FALSE(h.handler.read_response(answer));
    h.link.peer->send_bytes(request.substr(12));
    tlm_request got;
    ASSERT_TRUE(h.handler.read_request(got));
    EXPECT_EQ(describe(wrap(got)),
              describe(wrap(make_request(TLM_COMMAND::WRITE, 0x10000000, {}, {1, 2, 3, 4, 5, 6}, 2))));
    EXPECT_TRUE(h.handler.running());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: QEMU did not answer the request with tag 7 before the end of the run\n");
}

// A response answers the oldest open request whatever its tag: taken, the link goes on, and the first answer
// with another tag is reported, once for the link. A response while no request is open stops the link: taken
// by the next request, it would be a wrong answer to that one.
TEST(StreamHandler, ResponsesAreTakenInOrderWhateverTheirTag) {
    struct Case {
        const char* name;
        std::vector<uint32_t> answer_tags;  // one request with tag 5 per answer, each answered with this tag
        const char* printed;
    };
    const char* const once =
        "WARNING: QEMU sent a response with tag 9 to the request with tag 5: it is taken as that request's "
        "answer, as answers come in the order of the requests (further such answers are not reported)\n";
    const Case cases[] = {
        {"its own tag", {5, 5}, ""},
        {"another tag", {9, 5}, once},
        {"another tag twice", {9, 0, 5}, once},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        {
            handler_link h;
            for (size_t i = 0; i < c.answer_tags.size(); ++i) {
                h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 5));
                h.peer_receives_request();
                const uint8_t mark = static_cast<uint8_t>(0x40 + i);
                h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {mark}, c.answer_tags[i])));
                tlm_response answer;
                ASSERT_TRUE(h.handler.read_response(answer));
                EXPECT_EQ(answer.data, (std::vector<uint8_t>{mark}));
                EXPECT_EQ(tag_of(answer), c.answer_tags[i]);
            }
            EXPECT_TRUE(h.handler.running());
            EXPECT_EQ(h.handler.stop_reason(), "");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }

    testing::internal::CaptureStdout();
    {
        handler_link h;
        h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0}, 3)));
        tlm_response answer = make_response(TLM_STATUS::ERROR, {7, 7}, 77);
        EXPECT_FALSE(h.handler.read_response(answer));
        EXPECT_TRUE(h.wait_stopped());
        EXPECT_EQ(answer.data, (std::vector<uint8_t>{7, 7})) << "record changed";
        EXPECT_EQ(h.handler.stop_reason(), "QEMU sent a response with tag 3 while no request was open");
        // The peer sees the link end.
        tlm_transport t;
        EXPECT_FALSE(h.link.peer->receive(t));
    }
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "ERROR: transport to QEMU stopped: QEMU sent a response with tag 3 while no request was open\n");
}

const char* const kStillWaiting = "WARNING: QEMU has not answered the request with tag 7 for ";
const char* const kHowToEnd =
    " s; the simulator waits for the answer as long as the link is open. To end the run, create a file named "
    "\"sc_stop\" in the simulator's working directory.\n";

// An answer is waited for as long as it takes and then delivered to its caller; the next exchange works. A
// long wait is reported after the first interval and then at most once per repeat interval, across waits.
TEST(StreamHandler, LateAnswerIsWaitedForAndReported) {
    struct Case {
        const char* name;
        int warning_after_ms, repeat_ms;
        int late_requests;  // each answered after answer_after_ms
        int answer_after_ms;
        unsigned warnings;
    };
    const Case cases[] = {
        {"answered before the first report", 600, 600000, 1, 200, 0},
        {"reported once", 100, 600000, 1, 400, 1},
        {"reported again after the repeat interval", 100, 400, 1, 1100, 3},
        {"the repeat interval holds across waits", 100, 600000, 2, 400, 1},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        handler_link h;
        h.handler.set_answer_warning(std::chrono::milliseconds(c.warning_after_ms),
                                     std::chrono::milliseconds(c.repeat_ms));
        for (int i = 0; i < c.late_requests; ++i) {
            h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 7));
            h.peer_receives_request();
            std::thread late([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.answer_after_ms));
                h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x11, static_cast<uint8_t>(i)}, 7)));
            });
            const auto start = clock_type::now();
            tlm_response answer;
            const bool answered = h.handler.read_response(answer);
            const double waited = seconds_since(start);
            late.join();
            ASSERT_TRUE(answered) << c.name;
            EXPECT_GE(waited, c.answer_after_ms / 1000.0 - 0.01) << c.name;
            EXPECT_EQ(answer.data, (std::vector<uint8_t>{0x11, static_cast<uint8_t>(i)})) << c.name;
        }
        // The link goes on, the next answer is the next request's.
        h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 0));
        h.peer_receives_request();
        h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x22}, 0)));
        tlm_response answer;
        ASSERT_TRUE(h.handler.read_response(answer)) << c.name;
        EXPECT_EQ(answer.data, std::vector<uint8_t>{0x22}) << c.name;
        EXPECT_TRUE(h.handler.running()) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(count_of(out, kStillWaiting), c.warnings) << c.name << ":\n" << out;
        EXPECT_EQ(count_of(out, kHowToEnd), c.warnings) << c.name << ":\n" << out;
        EXPECT_EQ(count_of(out, "\n"), c.warnings) << c.name << ":\n" << out;
    }
}

// The end of the run bounds every wait, the one under way and the later ones, to kEndAnswerBound after it
// came. Answers within it are still delivered (the end of the simulation with a peer that answers).
TEST(StreamHandler, EndOfRunStillTakesPromptAnswers) {
    handler_link h;
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 7));
    h.peer_receives_request();
    h.handler.bound_answer_waits();
    // The answer comes while the bounded wait is under way.
    const pid_t reader = test_support::current_thread_id();
    std::thread late([&] {
        test_support::sleeps_before(reader, clock_type::now() + std::chrono::seconds(10));
        h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x11}, 7)));
    });
    tlm_response answer;
    EXPECT_TRUE(h.handler.read_response(answer));
    late.join();
    EXPECT_EQ(answer.data, std::vector<uint8_t>{0x11});
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0, 0, 0, 0}, 5));
    h.peer_receives_request();
    h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x55}, 5)));
    ASSERT_TRUE(h.handler.read_response(answer));
    EXPECT_EQ(answer.data, std::vector<uint8_t>{0x55});
}

// Past the bound a wait gives up, with a report, and a later one at once; the link stays open. An answer that
// comes after its request was given up on is dropped: the next answer is the next request's.
TEST(StreamHandler, EndOfRunGivesUpOnASilentPeer) {
    const double bound = std::chrono::duration<double>(stream_handler::kEndAnswerBound).count();
    testing::internal::CaptureStdout();
    handler_link h;
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 7));
    h.peer_receives_request();
    // The end comes while the wait is under way.
    const pid_t reader = test_support::current_thread_id();
    clock_type::time_point ended;
    std::thread ending([&] {
        test_support::sleeps_before(reader, clock_type::now() + std::chrono::seconds(10));
        ended = clock_type::now();
        h.handler.bound_answer_waits();
    });
    tlm_response answer = make_response(TLM_STATUS::ERROR, {7, 7}, 77);
    EXPECT_FALSE(h.handler.read_response(answer));
    const auto returned = clock_type::now();
    ending.join();
    const double waited = std::chrono::duration<double>(returned - ended).count();
    EXPECT_GE(waited, bound - 0.01);
    EXPECT_LT(waited, bound + kPromptSeconds);
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{7, 7})) << "record changed";
    EXPECT_TRUE(h.handler.running());

    // The late answer comes, then the next request's; the peer's own request behind them shows that the
    // handler has taken both.
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0, 0, 0, 0}, 5));
    h.peer_receives_request();
    h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x11}, 7)));
    h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x55}, 5)));
    h.link.peer->send(wrap(make_request(TLM_COMMAND::READ, 0, {}, {0}, 2)));
    tlm_request request;
    ASSERT_TRUE(h.handler.read_request(request));
    ASSERT_TRUE(h.handler.read_response(answer));
    EXPECT_EQ(answer.data, std::vector<uint8_t>{0x55});
    EXPECT_EQ(tag_of(answer), 5u);

    h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 1));
    h.peer_receives_request();
    const auto later = clock_type::now();
    EXPECT_FALSE(h.handler.read_response(answer));
    EXPECT_LT(seconds_since(later), kPromptSeconds);
    EXPECT_TRUE(h.handler.running());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: QEMU did not answer the request with tag 7 before the end of the run\n"
              "WARNING: QEMU did not answer the request with tag 1 before the end of the run\n");
}

// stop() releases every waiting caller at once, joins both threads, and the record stays as it was.
TEST(StreamHandler, StopReleasesWaitingCallersAndJoins) {
    std::thread([] {}).join();  // a sanitizer's runtime starts its own thread with the first one
    const int threads_before = test_support::thread_count();
    {
        handler_link h;
        h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 1));
        std::atomic<int> returned{0};
        tlm_request request = make_request(TLM_COMMAND::WRITE, 5, {}, {5}, 5);
        tlm_response response = make_response(TLM_STATUS::ERROR, {6}, 6);
        bool got_request = true, got_response = true;
        std::thread a([&] {
            got_request = h.handler.read_request(request);
            ++returned;
        });
        std::thread b([&] {
            got_response = h.handler.read_response(response);
            ++returned;
        });
        h.peer_receives_request();  // both callers are about to wait or waiting
        const auto start = clock_type::now();
        h.handler.stop();
        a.join();
        b.join();
        EXPECT_LT(seconds_since(start), kPromptSeconds);
        EXPECT_EQ(returned, 2);
        EXPECT_FALSE(got_request);
        EXPECT_FALSE(got_response);
        EXPECT_EQ(tag_of(request), 5u);
        EXPECT_EQ(response.data, std::vector<uint8_t>{6});
        EXPECT_EQ(h.handler.stop_reason(), "");
        // Stopped: nothing more goes out, and reads return at once.
        h.handler.send_request(make_request(TLM_COMMAND::READ, 0, {}, {0}, 1));
        EXPECT_FALSE(h.handler.read_request(request));
        EXPECT_FALSE(h.handler.read_response(response));
    }
    EXPECT_TRUE(test_support::thread_count_returns_to(threads_before)) << test_support::thread_count();
}

// The end listener hears of it once, with whether it was an error.
TEST(StreamHandler, PeerClosingEndsTheLink) {
    struct Case {
        const char* name;
        std::string bytes;  // sent before the close
        bool reset;         // the peer's close resets the connection, as a close with data unread does
        bool reason_empty;  // a close between messages is no error
    };
    const std::string request =
        marshal_to_string(wrap(make_request(TLM_COMMAND::READ, 0, {}, {1, 2, 3, 4}, 2)));
    const Case cases[] = {
        {"between messages", request, false, true},
        {"in the middle of a message", request + request.substr(0, 13), false, false},
        {"with a reset", "", true, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        handler_link h;
        std::atomic<int> ends{0};
        std::atomic<bool> ended_in_error{false};
        h.handler.set_end_listener([&](bool error) {
            ++ends;
            ended_in_error = error;
        });
        h.link.peer->send_bytes(c.bytes);
        if (c.reset) {
            // The reset must find the link waiting for bytes (the reader thread, after its quiet interval):
            // a read that begins after it sees only the end.
            EXPECT_TRUE(transport_test::a_thread_waits_in_poll()) << c.name;
            h.link.peer->reset();
        } else {
            h.link.peer->close();
        }
        EXPECT_TRUE(h.wait_stopped()) << c.name;
        EXPECT_EQ(ends.load(), 1) << c.name;
        EXPECT_EQ(ended_in_error.load(), !c.reason_empty) << c.name;
        tlm_request got;
        EXPECT_FALSE(h.handler.read_request(got)) << c.name;
        tlm_response answer;
        EXPECT_FALSE(h.handler.read_response(answer)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(h.handler.stop_reason().empty(), c.reason_empty)
            << c.name << ": " << h.handler.stop_reason();
        if (!c.reason_empty) {
            EXPECT_EQ(h.handler.stop_reason().rfind("could not read a message: ", 0), 0u)
                << h.handler.stop_reason();
            EXPECT_EQ(out, "ERROR: transport to QEMU stopped: " + h.handler.stop_reason() + "\n");
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST(StreamHandler, StopIsNoEndOfTheLinkForTheListener) {
    handler_link h;
    std::atomic<int> ends{0};
    h.handler.set_end_listener([&](bool) { ++ends; });
    h.handler.stop();
    h.link.peer->close();
    EXPECT_EQ(ends.load(), 0);
}

// An answer that arrived before the peer closed the link belongs to the caller, also when the caller comes to
// take it only after the link has ended.
TEST(StreamHandler, AnswerThatCameBeforeTheCloseIsDelivered) {
    handler_link h;
    h.handler.send_request(make_request(TLM_COMMAND::READ, 0x10000000, {}, {0, 0, 0, 0}, 0));
    EXPECT_EQ(tag_of(h.peer_receives_request()), 0u);
    h.link.peer->send(wrap(make_response(TLM_STATUS::OK, {0x78, 0x56, 0x34, 0x12}, 0)));
    h.link.peer->close();
    ASSERT_TRUE(h.wait_stopped());
    tlm_response answer;
    ASSERT_TRUE(h.handler.read_response(answer));
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    // Taken once: a second read finds the link ended.
    EXPECT_FALSE(h.handler.read_response(answer));
}

TEST(StreamHandler, PeerFloodingRequestsIsRefused) {
    testing::internal::CaptureStdout();
    handler_link h;
    std::string bytes;
    const std::string one = marshal_to_string(wrap(make_request(TLM_COMMAND::READ, 0, {}, {0}, 2)));
    for (size_t i = 0; i <= stream_handler::kMaxQueuedRequests; ++i) bytes += one;
    h.link.peer->send_bytes(bytes);
    EXPECT_TRUE(h.wait_stopped());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.handler.stop_reason(), "QEMU sent more than 64 requests without waiting for answers");
}

TEST(StreamHandler, WithoutThreadsNothingIsRead) {
    loopback_link link;
    stream_handler handler(false, link.provider->input_stream, link.provider->output_stream, false);
    tlm_request request;
    tlm_response response;
    const auto start = clock_type::now();
    EXPECT_FALSE(handler.read_request(request));
    EXPECT_FALSE(handler.read_response(response));
    EXPECT_LT(seconds_since(start), kPromptSeconds);
}
