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

}  // namespace
