// The reception module against a loopback image client, with a driver playing software tasks 8 and 1: the
// start word, the buffer announcements, the images written unchanged into DDR buffers 0 and 76800 in turn,
// the wait for task 1, the end of the process when the link fails or was never made, and the wait for a
// client that takes its time, in which simulated time stands still until the image or a stop comes.
#define SC_INCLUDE_DYNAMIC_PROCESSES
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <systemc>
#include <thread>
#include <vector>

#include "cpp/async_stop_request.h"
#include "tests/platform/image_module_fixture.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"
#include "tests/support/thread_state.h"

using namespace image_test;
using sc_core::SC_NS;
using sc_core::sc_time;

namespace {

enum : uint32_t { image_size = 320 * 240, image_words = image_size / 4, start_word = 0x5A5A0001 };
// Bus addresses of DDR buffers 0 and 1 (device offsets 0 and 76800).
const uint64_t buffer_address[2] = {0x10000000, 0x10012C00};

// Distinct content per image, so that a byte from the wrong image or place shows.
bytes make_image(unsigned seed) {
    bytes image(image_size);
    uint32_t state = 2463534242u + 7919u * seed;
    for (unsigned char& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<unsigned char>(state);
    }
    return image;
}

bytes back_to_back(const std::vector<bytes>& images) {
    bytes stream;
    for (const bytes& image : images) stream.insert(stream.end(), image.begin(), image.end());
    return stream;
}

// Image `k` arrived as 19200 word writes of its bytes, in order, from access `first` on, at the buffer given.
void expect_image_written(const std::vector<test_support::SlaveAccess>& accesses, size_t first,
                          uint64_t address, const bytes& image, const std::string& what) {
    ASSERT_GE(accesses.size(), first + image_words) << what;
    for (size_t i = 0; i < image_words; ++i) {
        const test_support::SlaveAccess& a = accesses[first + i];
        const bytes expected(image.begin() + 4 * i, image.begin() + 4 * i + 4);
        ASSERT_EQ(a.command, tlm::TLM_WRITE_COMMAND) << what << ", word " << i;
        ASSERT_EQ(a.address, address + 4 * i) << what << ", word " << i;
        ASSERT_EQ(a.data, expected) << what << ", word " << i;
    }
    EXPECT_EQ(accesses[first].source_id, 6u) << what;
    EXPECT_EQ(accesses[first].destination_id, ddr_id) << what;
}

class reception_bench : public test_support::TestBench {
public:
    reception_bench(const sc_core::sc_module_name& name, reception_platform& p) : TestBench(name), p(p) {}

    using TestBench::add_test;
    reception_platform& p;
    test_support::PrintCapture capture;
    sc_core::sc_process_handle thread;

    void wait_for_end_of_thread() {
        if (!thread.terminated()) sc_core::wait(thread.terminated_event());
    }

    // Until the module has read the words just put into a task's FIFO (they count as used only after the
    // current delta cycle).
    void wait_until_taken(generic_fifo<4u>& fifo) {
        do {
            sc_core::wait(fifo.ok_to_put());
        } while (fifo.used() > 0);
    }

    // Nothing is announced before task 8's start word.
    void start() {
        // Taken while the process runs: the kernel drops a terminated process nobody holds a handle to.
        thread = sc_core::sc_process_handle(sc_core::sc_find_object("reception0.thread"));
        EXPECT_TRUE(thread.valid());
        sc_core::wait(1, sc_core::SC_US);
        EXPECT_EQ(p.to_buffer_task.used(), 0) << "announced before the start word";
        put_word(p.from_start_task, start_word);
    }
};

// Three images, each acknowledged by task 1 with the buffer just written; the client then closes the link.
TEST(Reception, WritesImagesUnchangedIntoAlternateBuffers) {
    image_client_peer peer;
    const std::vector<bytes> images = {make_image(1), make_image(2), make_image(3)};
    reception_platform p(peer.service());
    peer.serve(back_to_back(images));
    reception_bench bench("bench", p);
    bench.add_test("start", [&] { bench.start(); });
    bench.add_test("frames", [&] {
        for (uint32_t k = 0; k < images.size(); ++k) {
            EXPECT_EQ(get_word(p.to_buffer_task), k & 1) << "announcement of image " << k;
            put_word(p.from_buffer_task, k & 1);
        }
    });
    // The iteration after the last image announces its buffer, then finds the link closed.
    bench.add_test("link_closed", [&] {
        EXPECT_EQ(get_word(p.to_buffer_task), 1u) << "announcement before the failed receive";
        bench.wait_for_end_of_thread();
        EXPECT_EQ(bench.capture.text(), "reception0 error while getting image from socket");
        EXPECT_EQ(p.from_buffer_task.used(), 0) << "every acknowledgement taken";
    });
    bench.run();

    const auto& accesses = p.ddr.accesses();
    EXPECT_EQ(accesses.size(), images.size() * image_words);
    for (size_t k = 0; k < images.size(); ++k) {
        expect_image_written(accesses, k * image_words, buffer_address[k & 1], images[k],
                             "image " + std::to_string(k));
    }
}

// How task 1's acknowledgement of each image decides whether the module waits for one more word.
struct acknowledgement_case {
    const char* what;
    std::vector<uint32_t> answers;  // words task 1 sends after the image
    bool waits;                     // the module prints the two waiting lines around the second word
};

TEST(Reception, WaitsForTask1ToReleaseTheNextBuffer) {
    const acknowledgement_case cases[] = {
        // Image 0 went to buffer 0; task 1 reports buffer 1, the one to be filled next.
        {"task 1 holds the next buffer", {1, 0}, true},
        // Image 1 went to buffer 1; task 1 reports that buffer: the module goes on at once.
        {"task 1 reports the buffer just written", {1}, false},
        // Image 2 went to buffer 0: whatever the second word says, it is not tested again.
        {"the second word is not tested", {1, 1}, true},
    };
    const size_t frames = sizeof cases / sizeof cases[0];
    image_client_peer peer;
    std::vector<bytes> images;
    for (size_t k = 0; k < frames; ++k) images.push_back(make_image(10 + k));
    reception_platform p(peer.service());
    peer.serve(back_to_back(images));
    reception_bench bench("bench", p);
    bench.add_test("start", [&] { bench.start(); });
    bench.add_test("acknowledgements", [&] {
        const sc_time hold(100, SC_NS);
        EXPECT_EQ(get_word(p.to_buffer_task), 0u) << "first announcement";
        for (size_t k = 0; k < frames; ++k) {
            const acknowledgement_case& c = cases[k];
            bench.capture.clear();
            put_word(p.from_buffer_task, c.answers[0]);
            if (c.waits) {
                // The module reads the answer once the image is in, which takes the client its own time.
                bench.wait_until_taken(p.from_buffer_task);
                sc_core::wait(hold);
                EXPECT_EQ(p.to_buffer_task.used(), 0) << c.what << ": went on without the second word";
                EXPECT_EQ(bench.capture.text(), "reception is waiting for resizing...\n") << c.what;
                put_word(p.from_buffer_task, c.answers[1]);
            }
            const sc_time answered = sc_core::sc_time_stamp();
            EXPECT_EQ(get_word(p.to_buffer_task), (k + 1) & 1) << c.what << ": next announcement";
            // One clock period at the end of each iteration.
            EXPECT_EQ(sc_core::sc_time_stamp() - answered, sc_time(10, SC_NS)) << c.what;
            std::string expected = c.waits ? "reception is waiting for resizing...\n"
                                             "reception is waiting for resizing...DONE\n"
                                           : "";
            // After the last image the module goes straight on to the next receive, which finds the link
            // closed.
            if (k + 1 == frames) {
                bench.wait_for_end_of_thread();
                expected += "reception0 error while getting image from socket";
            }
            EXPECT_EQ(bench.capture.text(), expected) << c.what;
            EXPECT_EQ(p.from_buffer_task.used(), 0) << c.what << ": words left unread";
        }
    });
    bench.run();

    for (size_t k = 0; k < frames; ++k) {
        expect_image_written(p.ddr.accesses(), k * image_words, buffer_address[k & 1], images[k],
                             cases[k].what);
    }
}

// The client's pace changes nothing in the simulation: images sent at once, or each one 50 ms after the
// previous, reach DDR at the same simulated times, while a process ticking every 10 ns stands for the rest of
// the platform. The kernel waits with the module: simulated time does not pass while the client is late, so
// the ticks between two announcements stay the module's own steps.
struct pace_case {
    const char* what;
    int pause_ms;  // before each image
};

void PrintTo(const pace_case& c, std::ostream* os) { *os << c.what; }

class ReceptionPace : public testing::TestWithParam<pace_case> {};

struct ticker : sc_core::sc_module {
    SC_HAS_PROCESS(ticker);
    explicit ticker(const sc_core::sc_module_name& name) : sc_core::sc_module(name) { SC_THREAD(tick); }
    uint64_t ticks = 0;
    void tick() {
        for (;;) {
            wait(10, SC_NS);
            ++ticks;
        }
    }
};

TEST_P(ReceptionPace, TheClientsPaceCostsNoSimulatedTime) {
    const pace_case& c = GetParam();
    image_client_peer peer;
    const std::vector<bytes> images = {make_image(21), make_image(22), make_image(23)};
    std::vector<sc_time> announced;
    std::vector<uint64_t> ticks;
    reception_platform p(peer.service());
    peer.serve_and_keep_open(images, std::chrono::milliseconds(c.pause_ms));
    ticker clock("ticker");
    reception_bench bench("bench", p);
    bench.add_test("start", [&] { bench.start(); });
    bench.add_test("frames", [&] {
        for (uint32_t k = 0; k < images.size(); ++k) {
            EXPECT_EQ(get_word(p.to_buffer_task), k & 1) << c.what << ": announcement " << k;
            announced.push_back(sc_core::sc_time_stamp());
            ticks.push_back(clock.ticks);
            put_word(p.from_buffer_task, k & 1);
        }
        // The run ends before the module takes the last acknowledgement: the image after the last one, which
        // the client never sends, is not waited for.
        EXPECT_EQ(bench.capture.text(), "") << c.what;
    });
    bench.run();
    peer.finish();
    ASSERT_EQ(p.ddr.accesses().size(), images.size() * image_words) << c.what;
    for (size_t k = 0; k < images.size(); ++k) {
        expect_image_written(p.ddr.accesses(), k * image_words, buffer_address[k & 1], images[k],
                             std::string(c.what) + ", image " + std::to_string(k));
    }
    // From one announcement to the next only the module's own steps take time: the same for every image and
    // at every pace, the wait for the image included.
    ASSERT_EQ(announced.size(), images.size()) << c.what;
    const sc_time step = announced[1] - announced[0];
    for (size_t k = 1; k < announced.size(); ++k) {
        EXPECT_EQ(announced[k] - announced[k - 1], step) << c.what << ", image " << k - 1;
        EXPECT_EQ(ticks[k] - ticks[k - 1], static_cast<uint64_t>(step / sc_time(10, SC_NS)))
            << c.what << ", image " << k - 1;
    }
    // Writing 19200 words and the hand-shakes take well under a microsecond in this platform; 50 ms of the
    // ticker running on would be 5 million ticks.
    EXPECT_LT(step, sc_time(1, sc_core::SC_US)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Client, ReceptionPace,
                         testing::Values(pace_case{"images sent at once", 0},
                                         pace_case{"each image 50 ms after the previous", 50}),
                         [](const testing::TestParamInfo<pace_case>& info) {
                             return info.param.pause_ms == 0 ? "AllAtOnce" : "Paced";
                         });

// The module waits for its second image, holding the kernel: a stop requested from outside the kernel, the
// way the stop-file watcher requests it, ends the wait and the run through the normal end path, without a
// message.
TEST(Reception, StopFromOutsideWhileTheReceiveWaitsEndsTheRun) {
    using clock = std::chrono::steady_clock;
    image_client_peer peer;
    const bytes image = make_image(31);
    test_support::PrintCapture capture;
    std::atomic<bool> requested{false};
    {
        reception_platform p(peer.service());
        peer.serve_and_keep_open({image}, std::chrono::milliseconds(0));
        async_stop_request stop("stop");
        sc_core::sc_spawn(
            [&] {
                put_word(p.from_start_task, start_word);
                EXPECT_EQ(get_word(p.to_buffer_task), 0u);
                put_word(p.from_buffer_task, 0);
            },
            "driver");
        // With the first image in the module's socket, the kernel's thread sleeps only where the module waits
        // for the second one: the stop is requested then.
        const pid_t kernel_thread = test_support::current_thread_id();
        std::thread stopper([&] {
            const clock::time_point deadline = clock::now() + image_client_peer::patience;
            if (!peer.sent_before(deadline) || !test_support::sleeps_before(kernel_thread, deadline)) return;
            requested = true;
            stop.request();
        });
        sc_core::sc_start();
        stopper.join();

        EXPECT_TRUE(requested) << "the image was not sent, or the kernel never waited";
        EXPECT_TRUE(sc_core::sc_end_of_simulation_invoked()) << "the run ended without the stop";
        EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
        EXPECT_EQ(capture.text(), "");
        expect_image_written(p.ddr.accesses(), 0, buffer_address[0], image, "the first image");
        EXPECT_EQ(p.ddr.accesses().size(), size_t{image_words}) << "more than the first image";
        // The second image's announcement, made before its wait, is the last word task 1 got.
        EXPECT_EQ(p.to_buffer_task.used(), 1);
    }
    peer.finish();
    EXPECT_FALSE(peer.gave_up()) << "the stop did not end the module's wait";
}

// No image client: buffer 0 is still announced, then the process ends; nothing reaches DDR.
TEST(Reception, EndsAfterOneAnnouncementWithoutImageClient) {
    reception_platform p(test_support::unused_loopback_service());
    reception_bench bench("bench", p);
    bench.add_test("start", [&] { bench.start(); });
    bench.add_test("no_link", [&] {
        EXPECT_EQ(get_word(p.to_buffer_task), 0u);
        bench.wait_for_end_of_thread();
        sc_core::wait(1, sc_core::SC_US);
        EXPECT_EQ(p.to_buffer_task.used(), 0) << "more than one word reached task 1";
        EXPECT_EQ(bench.capture.text(), "reception0 socket not ready");
    });
    bench.run();
    EXPECT_TRUE(p.ddr.accesses().empty());
}

}  // namespace
