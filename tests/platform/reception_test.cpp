// The reception module against a loopback image client, with a driver playing software tasks 8 and 1: the
// start word, the buffer announcements, the images written unchanged into DDR buffers 0 and 76800 in turn,
// the wait for task 1, the end of the process when the link fails or was never made, and the wait for a
// client that takes its time, which holds neither the other processes nor the end of the run.
#define SC_INCLUDE_DYNAMIC_PROCESSES
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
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

// A client that keeps the image connection open after its images, sending them at once or each only once the
// previous one was taken (lock-step). The module takes every image while the connection stays open, the
// driver runs while the module waits for the client, the client's pace costs no simulated time, and the run
// ends while the module waits for one more image, without a message.
struct open_link_case {
    const char* what;
    bool lock_step;
};

void PrintTo(const open_link_case& c, std::ostream* os) { *os << c.what; }

class ReceptionOpenLink : public testing::TestWithParam<open_link_case> {};

TEST_P(ReceptionOpenLink, TakesEveryImageWhileTheLinkStaysOpen) {
    const open_link_case& c = GetParam();
    image_client_peer peer;
    const std::vector<bytes> images = {make_image(21), make_image(22), make_image(23)};
    std::vector<sc_time> announced;
    {
        reception_platform p(peer.service());
        peer.serve_and_keep_open(images, c.lock_step);
        reception_bench bench("bench", p);
        bench.add_test("start", [&] { bench.start(); });
        bench.add_test("frames", [&] {
            for (uint32_t k = 0;; ++k) {
                EXPECT_EQ(get_word(p.to_buffer_task), k & 1) << c.what << ": announcement " << k;
                announced.push_back(sc_core::sc_time_stamp());
                if (k == images.size()) break;
                // In lock-step the client sends image k only now, after image k - 1 was taken.
                if (c.lock_step) peer.release();
                put_word(p.from_buffer_task, k & 1);
            }
            EXPECT_EQ(bench.capture.text(), "") << c.what;
        });
        bench.run();
        EXPECT_TRUE(sc_core::sc_end_of_simulation_invoked()) << c.what;
        ASSERT_EQ(p.ddr.accesses().size(), images.size() * image_words) << c.what;
        for (size_t k = 0; k < images.size(); ++k) {
            expect_image_written(p.ddr.accesses(), k * image_words, buffer_address[k & 1], images[k],
                                 std::string(c.what) + ", image " + std::to_string(k));
        }
    }  // the module's link closes here
    peer.finish();
    EXPECT_FALSE(peer.gave_up()) << c.what << ": the module held the kernel while it waited for the client";
    // From one announcement to the next only the module's own steps take time, however long the client took.
    ASSERT_EQ(announced.size(), images.size() + 1) << c.what;
    for (size_t k = 2; k < announced.size(); ++k) {
        EXPECT_EQ(announced[k] - announced[k - 1], announced[1] - announced[0]) << c.what << ", image " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Client, ReceptionOpenLink,
                         testing::Values(open_link_case{"images sent at once", false},
                                         open_link_case{"lock-step", true}),
                         [](const testing::TestParamInfo<open_link_case>& info) {
                             return info.param.lock_step ? "LockStep" : "AllAtOnce";
                         });

// The module waits for its second image and nothing else is left to run: the kernel waits for the client
// instead of ending the run by starvation, and a stop requested from outside the kernel, the way the
// stop-file watcher requests it, ends the run through the normal end path.
TEST(Reception, StopFromOutsideWhileTheReceiveWaitsEndsTheRun) {
    using clock = std::chrono::steady_clock;
    image_client_peer peer;
    const bytes image = make_image(31);
    test_support::PrintCapture capture;
    std::promise<void> driver_done;
    std::atomic<bool> requested{false};
    {
        reception_platform p(peer.service());
        peer.serve_and_keep_open({image}, false);
        async_stop_request stop("stop");
        sc_core::sc_spawn(
            [&] {
                put_word(p.from_start_task, start_word);
                EXPECT_EQ(get_word(p.to_buffer_task), 0u);
                put_word(p.from_buffer_task, 0);
                EXPECT_EQ(get_word(p.to_buffer_task), 1u) << "announcement of the second image";
                driver_done.set_value();
            },
            "driver");
        // Requests the stop once the kernel's thread sleeps: only the receive is left.
        const pid_t kernel_thread = test_support::current_thread_id();
        std::thread stopper([&, done = driver_done.get_future()] {
            const clock::time_point deadline = clock::now() + image_client_peer::patience;
            if (done.wait_until(deadline) != std::future_status::ready) return;
            if (!test_support::sleeps_before(kernel_thread, deadline)) return;
            requested = true;
            stop.request();
        });
        sc_core::sc_start();
        stopper.join();

        EXPECT_TRUE(requested) << "the driver did not end, or the kernel never waited";
        EXPECT_TRUE(sc_core::sc_end_of_simulation_invoked()) << "the run ended without the stop";
        EXPECT_EQ(sc_core::sc_get_status(), sc_core::SC_STOPPED);
        EXPECT_EQ(capture.text(), "");
        expect_image_written(p.ddr.accesses(), 0, buffer_address[0], image, "the first image");
    }
    peer.finish();
    EXPECT_FALSE(peer.gave_up()) << "the module held the kernel while it waited for the client";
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
