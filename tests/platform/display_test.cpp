// The display module with a driver playing software task 7 and a loopback image client collecting what it
// sends: per frame exactly the line records the driver put into DDR (or none for an empty or refused block),
// then the frame's duration in simulated time, with the matching "%f frames/second" trace. Without a client,
// or with one that stops reading, the frames go on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <systemc>
#include <vector>

#include "platform/client_socket_helper.h"
#include "tests/platform/image_module_fixture.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"
#include "tests/support/text.h"

using namespace image_test;
using sc_core::SC_MS;
using sc_core::SC_NS;
using sc_core::sc_time;
using sc_core::SC_US;
using test_support::count_of;

namespace {

enum : uint32_t { record_size = 16, count_register = 27, base_register = 29 };

// One frame as the driver plays it. Frames alternate between blocks 0 and 1, starting with block 0.
struct frame_case {
    const char* what;
    uint32_t count;      // register 27
    uint32_t base;       // register 29
    sc_time hold;        // how long task 7 takes to answer
    bool equal_first;    // task 7 first answers with the block asked for, then, after `hold` more, the other
    bool refused;        // no lines read nor sent; the report below
    uint64_t offset;     // device offset of the block read (when not refused)
    const char* report;  // body of the refusal report
};

const frame_case frames[] = {
    {"block 0 of 3 records", 3, 0x1000, sc_time(2, SC_MS), false, false, 0x1000, nullptr},
    {"block 1 follows block 0", 3, 0x1000, sc_time(1250, SC_US), false, false, 0x1030, nullptr},
    {"empty block", 0, 0x1000, sc_time(10, SC_US), false, false, 0x1000, nullptr},
    {"task 7 answers with the block asked for first", 10, 0x1000, sc_time(400, SC_US), true, false, 0x10A0,
     nullptr},
    // Offset k is bus address 0x10000000 + k and the DDR ends at bus address 0x3FFFFFFF: the window as the
    // read addresses it holds 0x30000000 bytes.
    {"the last record ends at the end of the window", 1, 0x2FFFFFF0, sc_time(3, SC_MS), false, false,
     0x2FFFFFF0, nullptr},
    {"block 1 past the end of the window", 1, 0x2FFFFFF0, sc_time(5, SC_US), false, true, 0,
     "Line block of 1 records at offset 0x30000000 refused: it ends past the DDR window of 0x30000000 bytes; "
     "the frame is sent without lines.\n"},
    {"inside the DDR's own window, beyond what the bus maps", 1, 0x3FFFFFF0, sc_time(5, SC_US), false, true,
     0,
     "Line block of 1 records at offset 0x3ffffff0 refused: it ends past the DDR window of 0x30000000 bytes; "
     "the frame is sent without lines.\n"},
    {"block 1 starts inside the window and ends past it", 2, 0x2FFFFFD0, sc_time(5, SC_US), false, true, 0,
     "Line block of 2 records at offset 0x2ffffff0 refused: it ends past the DDR window of 0x30000000 bytes; "
     "the frame is sent without lines.\n"},
    {"count x 16 past 32 bits", 0x10000000, 0, sc_time(5, SC_US), false, true, 0,
     "Line block of 268435456 records refused: a frame holds at most 1048576 records; the frame is sent "
     "without lines.\n"},
    {"no simulated time in the frame", 2, 0x2000, sc_time(0, SC_NS), false, false, 0x2020, nullptr},
};
const size_t frame_count = sizeof frames / sizeof frames[0];

// Distinct bytes per frame and record.
bytes make_records(size_t frame, uint32_t count) {
    bytes records(static_cast<size_t>(count) * record_size);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<unsigned char>(frame * 37 + i * 5 + 1);
    return records;
}

std::string frames_per_second(double seconds) {
    char text[64];
    snprintf(text, sizeof text, "%f frames/second\n", 1.0 / seconds);
    return text;
}

std::string verbose(const std::string& name, const std::string& body) {
    return "\nOmbrixLib Verbose: [" + name + "]\n" + body + "\n";
}

// What the client read for one frame.
struct received_frame {
    bytes records;
    double seconds;
};

// Splits the result stream into frames: a little-endian count, count records, a little-endian double.
std::vector<received_frame> parse(const bytes& wire) {
    std::vector<received_frame> out;
    size_t at = 0;
    auto little = [&](size_t size) {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(wire[at + i]) << (8 * i);
        at += size;
        return value;
    };
    while (at + 4 <= wire.size()) {
        received_frame f;
        const uint64_t count = little(4);
        if (at + count * record_size + 8 > wire.size()) {
            ADD_FAILURE() << "frame " << out.size() << " is cut short";
            break;
        }
        f.records.assign(wire.begin() + at, wire.begin() + at + count * record_size);
        at += count * record_size;
        const uint64_t bits = little(8);
        std::memcpy(&f.seconds, &bits, sizeof f.seconds);
        out.push_back(f);
    }
    EXPECT_EQ(at, wire.size()) << "bytes after the last frame";
    return out;
}

class display_bench : public test_support::TestBench {
public:
    display_bench(const sc_core::sc_module_name& name, display_platform& p) : TestBench(name), p(p) {
        add_test("frames", &display_bench::play_frames);
    }

    display_platform& p;
    test_support::PrintCapture capture;
    // Per frame: the records the driver put into DDR for the module to send, and the frame's length.
    std::vector<bytes> sent_records;
    std::vector<double> durations;

private:
    void play_frames() {
        // The registers the module reads but does not use.
        for (uint32_t id : {25u, 26u, 28u}) p.set_register(id, 0xA0 + id);
        EXPECT_EQ(get_word(p.to_line_task), 0u) << "first block asked for";
        capture.clear();
        for (size_t k = 0; k < frame_count; ++k) {
            const frame_case& f = frames[k];
            const uint32_t tail = k & 1;
            p.set_register(count_register, f.count);
            p.set_register(base_register, f.base);
            const bytes records = f.refused ? bytes() : make_records(k, f.count);
            for (size_t i = 0; i < records.size(); ++i)
                p.ddr.memory[ddr_bus_base + f.offset + i] = records[i];
            p.ddr.clear();

            // The frame's time runs from the module asking for the block to the end of the DDR read.
            sc_time duration = f.hold;
            sc_core::wait(f.hold);
            if (f.equal_first) {
                put_word(p.from_line_task, tail);
                sc_core::wait(f.hold);
                duration += f.hold;
            }
            put_word(p.from_line_task, tail ^ 1);
            // The module asks for the next block once this frame is done.
            EXPECT_EQ(get_word(p.to_line_task), tail ^ 1) << f.what << ": next block asked for";
            EXPECT_EQ(p.from_line_task.used(), 0) << f.what;
            sent_records.push_back(records);
            durations.push_back(duration.to_seconds());

            // One read of 4-byte accesses over the block, taking no time in this memory.
            const auto& accesses = p.ddr.accesses();
            ASSERT_EQ(accesses.size(), records.size() / 4) << f.what;
            if (!accesses.empty()) {
                EXPECT_EQ(accesses[0].address, ddr_bus_base + f.offset) << f.what;
                EXPECT_EQ(accesses[0].command, tlm::TLM_READ_COMMAND) << f.what;
                EXPECT_EQ(accesses.back().address, ddr_bus_base + f.offset + records.size() - 4) << f.what;
            }

            const std::string text = capture.text();
            const std::string rate = frames_per_second(duration.to_seconds());
            if (f.refused) {
                const std::string header = "\nOmbrixLib Error  : [display0](platform/display0:";
                ASSERT_EQ(text.compare(0, header.size(), header), 0) << f.what << ":\n" << text;
                const size_t body = text.find(")\n", header.size());
                ASSERT_NE(body, std::string::npos) << f.what << ":\n" << text;
                // The report adds its own line end after the body's.
                EXPECT_EQ(text.substr(body + 2), f.report + std::string("\n") + rate) << f.what;
            } else if (f.equal_first) {
                EXPECT_EQ(text, verbose("Display", "Input FIFO is empty  - head = " + std::to_string(tail) +
                                                       " tail = " + std::to_string(tail)) +
                                    rate)
                    << f.what;
            } else {
                EXPECT_EQ(text, rate) << f.what;
            }
            capture.clear();
        }
    }
};

TEST(Display, SendsTheRecordsInDdrThenTheDuration) {
    image_client_peer peer;
    std::vector<bytes> sent;
    std::vector<double> durations;
    {
        display_platform p(peer.service(), true);
        peer.collect();
        display_bench bench("bench", p);
        bench.run();
        sent = bench.sent_records;
        durations = bench.durations;
    }  // the module's link closes here, ending the client's stream
    const std::vector<received_frame> received = parse(peer.finish());
    ASSERT_EQ(received.size(), frame_count);
    for (size_t k = 0; k < frame_count; ++k) {
        EXPECT_EQ(received[k].records, sent[k]) << frames[k].what;
        EXPECT_DOUBLE_EQ(received[k].seconds, durations[k]) << frames[k].what;
    }
}

// Without an image client every frame still reads its block, then says the socket is not ready; the rate is
// still printed.
class absent_client_bench : public test_support::TestBench {
public:
    absent_client_bench(const sc_core::sc_module_name& name, display_platform& p) : TestBench(name), p(p) {
        add_test("frames", &absent_client_bench::frames);
    }

private:
    display_platform& p;
    test_support::PrintCapture capture;

    void frames() {
        for (uint32_t id : {25u, 26u, 28u}) p.set_register(id, 0);
        p.set_register(count_register, 2);
        p.set_register(base_register, 0x100);
        EXPECT_EQ(get_word(p.to_line_task), 0u);
        for (uint32_t tail = 0; tail < 2; ++tail) {
            capture.clear();
            p.ddr.clear();
            sc_core::wait(1, SC_MS);
            put_word(p.from_line_task, tail ^ 1);
            EXPECT_EQ(get_word(p.to_line_task), tail ^ 1);
            EXPECT_EQ(p.ddr.accesses().size(), 8u) << "block " << tail;
            EXPECT_EQ(capture.text(), "display0 socket not ready" + frames_per_second(0.001))
                << "block " << tail;
        }
    }
};

TEST(Display, GoesOnWithoutImageClient) {
    display_platform p(test_support::unused_loopback_service(), false);
    absent_client_bench bench("bench", p);
    bench.run();
}

// Frames of 1 MiB of records each to a client that reads nothing: a few fill the sockets, then one send
// waits for room and fails. Per frame: what the module printed and how long the frame took in wall-clock
// time.
class stalled_client_bench : public test_support::TestBench {
public:
    enum : uint32_t { records = 1u << 16, frames = 8 };

    stalled_client_bench(const sc_core::sc_module_name& name, display_platform& p) : TestBench(name), p(p) {
        add_test("frames", &stalled_client_bench::play);
    }

    std::vector<std::string> printed;
    std::vector<std::chrono::milliseconds> took;

private:
    display_platform& p;
    test_support::PrintCapture capture;

    void play() {
        using clock = std::chrono::steady_clock;
        for (uint32_t id : {25u, 26u, 28u}) p.set_register(id, 0);
        p.set_register(count_register, records);
        p.set_register(base_register, 0x100000);
        EXPECT_EQ(get_word(p.to_line_task), 0u);
        for (uint32_t k = 0; k < frames; ++k) {
            const uint32_t tail = k & 1;
            capture.clear();
            const clock::time_point began = clock::now();
            sc_core::wait(1, SC_MS);
            put_word(p.from_line_task, tail ^ 1);
            EXPECT_EQ(get_word(p.to_line_task), tail ^ 1) << "frame " << k;
            took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - began));
            printed.push_back(capture.text());
            p.ddr.clear();
        }
    }
};

// A client that stops reading the results: the send that finds no room waits at most send_stall_limit,
// then fails as a send error does, and the later frames fail at once; the frames go on.
TEST(Display, GoesOnWhenTheClientStopsReading) {
    image_client_peer peer;
    std::vector<std::string> printed;
    std::vector<std::chrono::milliseconds> took;
    testing::internal::CaptureStdout();
    {
        display_platform p(peer.service(), false);
        peer.serve_and_keep_open({}, false);
        stalled_client_bench bench("bench", p);
        bench.run();
        printed = bench.printed;
        took = bench.took;
    }  // the module's link closes here
    const std::string out = testing::internal::GetCapturedStdout();
    peer.finish();
    EXPECT_FALSE(peer.gave_up()) << "the module held the kernel while the client read nothing";

    const size_t frames = printed.size();
    ASSERT_EQ(frames, size_t{stalled_client_bench::frames});
    const std::string rate = frames_per_second(0.001);
    size_t stalled = 0;
    while (stalled < frames && printed[stalled] == rate) ++stalled;
    ASSERT_GT(stalled, 0u) << "the first frame did not fit the sockets";
    ASSERT_LT(stalled, frames) << "no send ever found the sockets full";
    using std::chrono::milliseconds;
    const milliseconds limit = send_stall_limit;
    EXPECT_GE(took[stalled].count(), limit.count()) << "ms, frame " << stalled;
    EXPECT_LT(took[stalled].count(), (limit + milliseconds(3000)).count()) << "ms, frame " << stalled;
    for (size_t k = stalled; k < frames; ++k) {
        EXPECT_EQ(printed[k], "display0 error while sending image to socket" + rate) << "frame " << k;
        if (k > stalled) {
            EXPECT_LT(took[k].count(), 1000) << "ms, frame " << k;
        }
    }
    // The link's own messages: one per failed line block (whichever of its fields failed) and per duration.
    EXPECT_EQ(count_of(out, "Error while sending number of lines\n") +
                  count_of(out, "Error while sending points\n"),
              frames - stalled)
        << out;
    EXPECT_EQ(count_of(out, "Error while sending duration\n"), frames - stalled) << out;
}

}  // namespace
