// The filtering module with a driver playing software tasks 1 and 4: the input and output hand-shakes with
// their one extra word, the buffers taken from registers 9 and 30 with the 19200-byte stride, 66 clock
// periods per pixel between the input hand-shake and the output write, and the documented filter values in
// DDR.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <systemc>
#include <vector>

#include "tests/platform/image_module_fixture.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"

using namespace image_test;
using sc_core::SC_NS;
using sc_core::sc_time;
using sc_core::SC_US;

namespace {

enum : uint32_t {
    width = 160,
    height = 120,
    pixels = width * height,
    input_base_register = 9,
    output_base_register = 30,
    input_base = 0x00200000,
    output_base = 0x00400000,
    stride = 19200,
};

// 19200 pixels x (60 + 6) periods of 10 ns.
const sc_time filter_time(12672, SC_US);
// The 4 periods at the end of an iteration.
const sc_time iteration_end(40, SC_NS);

std::vector<int32_t> uniform(int32_t value) { return std::vector<int32_t>(pixels, value); }

std::vector<int32_t> impulse(unsigned x, unsigned y, int32_t value) {
    std::vector<int32_t> image(pixels, 0);
    image[y * width + x] = value;
    return image;
}

// `count` accesses of one word each from `first` on, at consecutive addresses from `address`, all at `time`.
void expect_word_accesses(const std::vector<test_support::SlaveAccess>& accesses, size_t first, size_t count,
                          tlm::tlm_command command, uint64_t address, const sc_time& time,
                          const std::string& what) {
    ASSERT_GE(accesses.size(), first + count) << what;
    for (size_t i = 0; i < count; ++i) {
        const test_support::SlaveAccess& a = accesses[first + i];
        ASSERT_EQ(a.command, command) << what << ", word " << i;
        ASSERT_EQ(a.address, address + 4 * i) << what << ", word " << i;
        ASSERT_EQ(a.length, 4u) << what << ", word " << i;
        ASSERT_EQ(a.time, time) << what << ", word " << i;
    }
}

class filtering_bench : public test_support::TestBench {
public:
    filtering_bench(const sc_core::sc_module_name& name, filtering_platform& p) : TestBench(name), p(p) {
        add_test("first_image", &filtering_bench::first_image);
        add_test("second_image_with_extra_words", &filtering_bench::second_image_with_extra_words);
    }

private:
    filtering_platform& p;

    size_t accesses() const { return p.ddr.accesses().size(); }

    // Input buffer 0 to output buffer 0: one word each way per hand-shake.
    void first_image() {
        p.set_register(input_base_register, input_base);
        p.set_register(output_base_register, output_base);
        write_words(p.ddr, ddr_bus_base + input_base, uniform(300));

        EXPECT_EQ(get_word(p.to_input_task), 0u) << "first input buffer asked for";
        const sc_time handshake = sc_core::sc_time_stamp();
        put_word(p.from_input_task, 1);
        EXPECT_EQ(get_word(p.to_output_task), 1u) << "index after the first image";
        EXPECT_EQ(sc_core::sc_time_stamp() - handshake, filter_time) << "input hand-shake to output word";

        ASSERT_EQ(accesses(), 2u * pixels);
        expect_word_accesses(p.ddr.accesses(), 0, pixels, tlm::TLM_READ_COMMAND, ddr_bus_base + input_base,
                             handshake, "input buffer 0");
        expect_word_accesses(p.ddr.accesses(), pixels, pixels, tlm::TLM_WRITE_COMMAND,
                             ddr_bus_base + output_base, handshake + filter_time, "output buffer 0");
        const std::vector<int32_t> out = read_words(p.ddr, ddr_bus_base + output_base, pixels);
        EXPECT_EQ(out, uniform(44)) << "a uniform 300 gives 300 AND 0xFF everywhere";

        // Task 4 answers with the other buffer: no extra word.
        put_word(p.from_output_task, 1);
        const sc_time answered = sc_core::sc_time_stamp();
        EXPECT_EQ(get_word(p.to_input_task), 1u) << "second input buffer asked for";
        EXPECT_EQ(sc_core::sc_time_stamp() - answered, iteration_end);
        EXPECT_EQ(p.from_output_task.used(), 0);
    }

    // Input buffer 1 to output buffer 1, both 19200 bytes above buffer 0; task 1 first answers with the
    // buffer asked for and task 4 with the buffer just written, so each side takes one more word.
    void second_image_with_extra_words() {
        const sc_time hold(1, SC_US);
        p.ddr.clear();
        write_words(p.ddr, ddr_bus_base + input_base + stride, impulse(0, 0, 245));

        put_word(p.from_input_task, 1);
        sc_core::wait(hold);
        EXPECT_EQ(accesses(), 0u) << "read before the second input word";
        const sc_time handshake = sc_core::sc_time_stamp();
        put_word(p.from_input_task, 0);
        EXPECT_EQ(get_word(p.to_output_task), 0u) << "index after the second image";
        EXPECT_EQ(sc_core::sc_time_stamp() - handshake, filter_time);
        expect_word_accesses(p.ddr.accesses(), 0, pixels, tlm::TLM_READ_COMMAND,
                             ddr_bus_base + input_base + stride, handshake, "input buffer 1");
        expect_word_accesses(p.ddr.accesses(), pixels, pixels, tlm::TLM_WRITE_COMMAND,
                             ddr_bus_base + output_base + stride, handshake + filter_time, "output buffer 1");
        const std::vector<int32_t> out = read_words(p.ddr, ddr_bus_base + output_base + stride, pixels);
        // The corner pixel counts 16 times at (0, 0), once at (3, 3) and not at all at (4, 4).
        EXPECT_EQ(out[0], 80);
        EXPECT_EQ(out[3 * width + 3], 5);
        EXPECT_EQ(out[4 * width + 4], 0);

        put_word(p.from_output_task, 1);
        sc_core::wait(hold);
        EXPECT_EQ(p.to_input_task.used(), 0) << "went on before the second output word";
        const sc_time answered = sc_core::sc_time_stamp();
        put_word(p.from_output_task, 1);
        EXPECT_EQ(get_word(p.to_input_task), 0u) << "third input buffer asked for";
        EXPECT_EQ(sc_core::sc_time_stamp() - answered, iteration_end);
        EXPECT_EQ(p.from_input_task.used(), 0);
        EXPECT_EQ(p.from_output_task.used(), 0);
    }
};

TEST(Filtering, HandshakesBuffersTimingAndValues) {
    filtering_platform p;
    filtering_bench bench("bench", p);
    bench.run();
}

// The buffers' offsets come from registers 9 and 30 (plus 19200 for buffer 1, in 64 bits) and must lie
// inside the DDR as the device transfers address it: offset k is bus address 0x10000000 + k, and the DDR ends
// at bus address 0x3FFFFFFF, so 76800 bytes fit up to offset 0x2FFED400. A buffer outside is refused for that
// image and the module goes on: a refused input is filtered as an image of zeros (nothing of an earlier image
// passes for it), a refused output is not written.
struct window_row {
    const char* what;
    uint32_t input_base;   // register 9
    uint32_t output_base;  // register 30
    bool reads;            // the input buffer is read
    bool writes;           // the output buffer is written
    int32_t output_value;  // everywhere in the written output
    std::string report;    // the refusal reports' bodies, in order
};

std::string refusal(const char* which, const char* offset, const char* outcome) {
    return std::string(which) + " buffer at offset " + offset +
           " refused: its 76800 bytes end past the DDR window of 0x30000000 bytes; " + outcome + ".\n";
}

const char* const zeros = "the frame is filtered from an image of zeros";
const char* const unwritten = "the frame's result is not written";

// Image k uses buffer k AND 1 of both sides.
const window_row window_rows[] = {
    {"both buffers inside", input_base, output_base, true, true, 44, ""},
    {"input ends at the window's end, output one byte past it", 0x2FFED400 - stride, 0x2FFED401 - stride,
     true, false, 0, refusal("Output", "0x2ffed401", unwritten)},
    {"input inside the DDR's own window but beyond what the bus maps", 0x30000000, output_base, false, true,
     0, refusal("Input", "0x30000000", zeros)},
    {"both past 32 bits", 0xFFFFFFFF - stride + 1, 0xFFFFFFFF, false, false, 0,
     refusal("Input", "0x100000000", zeros) + refusal("Output", "0x100004aff", unwritten)},
};

class window_bench : public test_support::TestBench {
public:
    window_bench(const sc_core::sc_module_name& name, filtering_platform& p) : TestBench(name), p(p) {
        add_test("buffers outside the window", &window_bench::images);
    }

private:
    filtering_platform& p;
    test_support::PrintCapture capture;

    void images() {
        write_words(p.ddr, ddr_bus_base + input_base, uniform(300));
        for (uint32_t k = 0; k < sizeof window_rows / sizeof window_rows[0]; ++k) {
            const window_row& row = window_rows[k];
            const uint32_t buffer = k & 1;
            p.set_register(input_base_register, row.input_base);
            p.set_register(output_base_register, row.output_base);
            p.ddr.clear();
            capture.clear();
            EXPECT_EQ(get_word(p.to_input_task), buffer) << row.what;
            const sc_time handshake = sc_core::sc_time_stamp();
            put_word(p.from_input_task, buffer ^ 1);
            EXPECT_EQ(get_word(p.to_output_task), buffer ^ 1) << row.what;
            EXPECT_EQ(sc_core::sc_time_stamp() - handshake, filter_time) << row.what;

            const uint64_t input = uint64_t{row.input_base} + buffer * stride;
            const uint64_t output = uint64_t{row.output_base} + buffer * stride;
            const size_t image = pixels;
            const size_t reads = row.reads ? image : 0;
            ASSERT_EQ(accesses(), reads + (row.writes ? image : 0)) << row.what;
            if (row.reads) {
                expect_word_accesses(p.ddr.accesses(), 0, pixels, tlm::TLM_READ_COMMAND, ddr_bus_base + input,
                                     handshake, row.what);
            }
            if (row.writes) {
                expect_word_accesses(p.ddr.accesses(), reads, pixels, tlm::TLM_WRITE_COMMAND,
                                     ddr_bus_base + output, handshake + filter_time, row.what);
                EXPECT_EQ(read_words(p.ddr, ddr_bus_base + output, pixels), uniform(row.output_value))
                    << row.what;
            }
            EXPECT_EQ(bodies(capture.text()), row.report) << row.what;
            put_word(p.from_output_task, buffer ^ 1);
        }
        EXPECT_EQ(get_word(p.to_input_task), 0u) << "the module goes on after the refusals";
    }

    size_t accesses() const { return p.ddr.accesses().size(); }

    // The bodies of the module's error reports, without their headers (whose line numbers are not pinned).
    static std::string bodies(const std::string& text) {
        const std::string header = "\nOmbrixLib Error  : [filtering0](platform/filtering0:";
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            if (text.compare(at, header.size(), header) != 0)
                return out + "<unexpected: " + text.substr(at) + ">";
            const size_t body = text.find(")\n", at + header.size());
            const size_t next = text.find(header, body);
            const std::string report =
                text.substr(body + 2, (next == std::string::npos ? text.size() : next) - body - 2);
            // The report adds its own line end after the body's.
            out += report.substr(0, report.size() - 1);
            at = next == std::string::npos ? text.size() : next;
        }
        return out;
    }
};

TEST(Filtering, RefusesBuffersOutsideTheWindow) {
    filtering_platform p;
    window_bench bench("bench", p);
    bench.run();
}

}  // namespace
