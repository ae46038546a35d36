// The display module with a driver playing software task 7 and a loopback image client collecting what it
// sends: per frame exactly the line records the driver put into DDR (or none for an empty block), then the
// frame's duration in simulated time, with the matching "%f frames/second" trace. Without a client the frames
// go on; a client that reads late gets the same frames, and its pace costs no simulated time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <systemc>
#include <vector>

#include "tests/platform/image_module_fixture.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"
#include "tests/support/text.h"
#include "tests/support/thread_state.h"

using namespace image_test;
using sc_core::SC_MS;
using sc_core::SC_NS;
using sc_core::sc_time;
using sc_core::SC_US;

namespace {

enum : uint32_t { record_size = 16, count_register = 27, base_register = 29 };

// One frame as the driver plays it. Frames alternate between blocks 0 and 1, starting with block 0.
struct frame_case {
    const char* what;
    uint32_t count;    // register 27
    uint32_t base;     // register 29
    sc_time hold;      // how long task 7 takes to answer
    bool equal_first;  // task 7 first answers with the block asked for, then, after `hold` more, the other
    uint64_t offset;   // device offset of the block read
};

const frame_case frames[] = {
    {"block 0 of 3 records", 3, 0x1000, sc_time(2, SC_MS), false, 0x1000},
    {"block 1 follows block 0", 3, 0x1000, sc_time(1250, SC_US), false, 0x1030},
    {"empty block", 0, 0x1000, sc_time(10, SC_US), false, 0x1000},
    {"task 7 answers with the block asked for first", 10, 0x1000, sc_time(400, SC_US), true, 0x10A0},
    // The DDR's window is 1 GiB from offset 0 (bus address 0x10000000).
    {"the last record ends at the end of the window", 1, 0x3FFFFFF0, sc_time(3, SC_MS), false, 0x3FFFFFF0},
    {"no simulated time in the frame", 2, 0x2000, sc_time(0, SC_NS), false, 0x2020},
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
            const bytes records = make_records(k, f.count);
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
            if (f.equal_first) {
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

// Frames of 1 MiB of records each (every byte of frame k is k + 1) to a client that reads nothing until the
// module waits for room: per frame what the module printed and the simulated time at its end.
class late_reader_bench : public test_support::TestBench {
public:
    enum : uint32_t { records = 1u << 16, frames = 8 };

    late_reader_bench(const sc_core::sc_module_name& name, display_platform& p) : TestBench(name), p(p) {
        add_test("frames", &late_reader_bench::play);
    }

    std::vector<std::string> printed;
    std::vector<sc_time> ended;

private:
    display_platform& p;
    test_support::PrintCapture capture;

    void play() {
        for (uint32_t id : {25u, 26u, 28u}) p.set_register(id, 0);
        p.set_register(count_register, records);
        p.set_register(base_register, 0x100000);
        EXPECT_EQ(get_word(p.to_line_task), 0u);
        for (uint32_t k = 0; k < frames; ++k) {
            const uint32_t tail = k & 1;
            capture.clear();
            p.ddr.fill = static_cast<unsigned char>(k + 1);
            sc_core::wait(1, SC_MS);
            put_word(p.from_line_task, tail ^ 1);
            EXPECT_EQ(get_word(p.to_line_task), tail ^ 1) << "frame " << k;
            ended.push_back(sc_core::sc_time_stamp());
            printed.push_back(capture.text());
            p.ddr.clear();
        }
    }
};

// A client that reads the results late: once the sockets are full, the send waits for room as long as the
// connection is open, holding the kernel (no simulated time passes, so every frame lasts what the driver
// made it last), and once the client reads, every frame arrives whole. The link gives no client up for its
// slowness.
TEST(Display, WaitsForAClientThatReadsLate) {
    image_client_peer peer;
    std::vector<std::string> printed;
    std::vector<sc_time> ended;
    testing::internal::CaptureStdout();
    {
        display_platform p(peer.service(), false);
        peer.collect_late(test_support::current_thread_id());
        late_reader_bench bench("bench", p);
        bench.run();
        printed = bench.printed;
        ended = bench.ended;
    }  // the module's link closes here
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<received_frame> received = parse(peer.finish());
    EXPECT_TRUE(peer.saw_wait()) << "the module never waited for room";
    EXPECT_EQ(out.find("Error while"), std::string::npos) << out;

    const std::string rate = frames_per_second(0.001);
    ASSERT_EQ(printed.size(), size_t{late_reader_bench::frames});
    ASSERT_EQ(received.size(), size_t{late_reader_bench::frames});
    for (size_t k = 0; k < received.size(); ++k) {
        EXPECT_EQ(printed[k], rate) << "frame " << k;
        EXPECT_EQ(received[k].records, bytes(size_t{late_reader_bench::records} * record_size, k + 1))
            << "frame " << k;
        EXPECT_DOUBLE_EQ(received[k].seconds, 0.001) << "frame " << k;
        // Every frame took the same simulated time, waits for room or not.
        if (k > 0) {
            EXPECT_EQ(ended[k] - ended[k - 1], ended[1] - ended[0]) << "frame " << k;
        }
    }
}

}  // namespace
