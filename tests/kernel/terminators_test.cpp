// Port terminators: every operation reports "terminator access" with its fixed line and answers a neutral
// value without touching the caller's data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <systemc>
#include <tlm>

#include "cpp/systemc_terminators.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"

namespace {

// The tests compare whole captured output with this text, so brackets, blank lines and number all
// matter. For instance, report("mm_if_terminator", 223) yields a first line ending in
// "[mm_if_terminator](cpp/systemc_terminators:223)". When a terminator's reported number changes,
// its table entry must change with it.
std::string report(const std::string& name, int line) {
    return "\nOmbrixLib Error  : [" + name + "](cpp/systemc_terminators:" + std::to_string(line) +
           ")\nterminator access\n\n";
}

// A caller's buffer, filled with a pattern that must survive every call.
struct Buffer {
    unsigned char bytes[16];
    // The pattern is not zero, so a terminator that cleared the caller's word would show up as
    // 0x00 where 0xAB is expected.
    Buffer() { std::memset(bytes, 0xAB, sizeof bytes); }
    bool untouched() const {
        for (unsigned char b : bytes) {
            if (b != 0xAB) return false;
        }
        return true;
    }
};

// Keeps the event as an address. An sc_event cannot be copied, so identity is the only thing two
// results can be compared by.
const sc_core::sc_event* never_event(const sc_core::sc_event& e) { return &e; }

}  // namespace

TEST(Terminators, EveryOperationReportsAndAnswersNeutrally) {
    fifo_read_if& rd = fifo_read_terminator();
    fifo_write_if& wr = fifo_write_terminator();
    generic_get_if& get = stream_slave_terminator();
    generic_put_if& put = stream_master_terminator();
    register_read_if& reg_rd = register_read_terminator();
    register_write_if& reg_wr = register_write_terminator();
    memory_map_if& mm = mm_terminator();

    // The event that ok_to_get / ok_to_put hand out; every terminator shares it.
    const sc_core::sc_event* shared = nullptr;
    {
        // ok_to_get reports like every other operation, so this preparatory call gets its own
        // capture, which closes before the table runs.
        test_support::PrintCapture capture;
        shared = never_event(get.ok_to_get());
    }

    // One buffer serves all cases and is never refilled. If a call changes it, that case and all
    // later ones fail, so the first failure names the culprit.
    Buffer buf;
    unsigned int word = 0xABABABABu;
    uint32_t value = 0xABABABABu;

    // Each call returns its result as text: "none" for void, a number, "false", or "event".
    auto as_bool = [](bool b) { return std::string(b ? "true" : "false"); };
    // Widening to unsigned long long lets one lambda print thresholds, widths and status codes,
    // and makes a narrow integer type come out as digits, such as "6".
    auto as_num = [](unsigned long long n) { return std::to_string(n); };
    // Compares addresses, not state. It reads the captured pointer at call time, so that pointer
    // must already be set when the table runs.
    auto as_event = [&](const sc_core::sc_event& e) { return std::string(&e == shared ? "event" : "other"); };
    const std::string none = "none";

    // The callables capture the locals above by reference, so they may run only while this test
    // body is active, as the loop below does.
    struct Case {
        const char* name;
        int line;
        std::function<std::string()> call;
        std::string result;
    };
    // Operations returning void answer the text "none", which gives every entry the same signature
    // and lets a single loop check them all.
    const Case cases[] = {
        {"fifo_read_if_terminator", 29, [&] { return as_num(rd.get_threshold_from_read_interface()); }, "0"},
        {"fifo_read_if_terminator", 34,
         [&] {
             // The argument is arbitrary: the case checks the report and the untouched caller
             // data, not a stored threshold.
             rd.set_threshold_from_read_interface(5);
             return none;
         },
         none},
        {"fifo_read_if_terminator", 38,
         [&] {
             rd.set_interruption_enable_from_read_interface(true);
             return none;
         },
         none},
        {"fifo_read_if_terminator", 42,
         [&] {
             rd.get(buf.bytes);
             return none;
         },
         none},
        {"fifo_read_if_terminator", 46, [&] { return as_bool(rd.nb_can_get()); }, "false"},
        {"fifo_read_if_terminator", 51, [&] { return as_bool(rd.nb_get(buf.bytes)); }, "false"},
        {"fifo_read_if_terminator", 56, [&] { return as_event(rd.ok_to_get()); }, "event"},
        {"fifo_read_if_terminator", 61, [&] { return as_num(rd.get_width()); }, "0"},
        {"fifo_read_if_terminator", 66, [&] { return as_num(rd.used()); }, "0"},
        {"fifo_read_if_terminator", 71, [&] { return as_num(rd.size()); }, "0"},
        {"fifo_read_if_terminator", 76,
         [&] {
             rd.debug();
             return none;
         },
         none},
        {"fifo_read_if_terminator", 80, [&] { return as_bool(rd.nb_peek(word, 0)); }, "false"},
        {"fifo_read_if_terminator", 85, [&] { return as_bool(rd.nb_poke(word, 0)); }, "false"},
        {"fifo_write_if_terminator", 92, [&] { return as_num(wr.get_threshold_from_write_interface()); },
         "0"},
        {"fifo_write_if_terminator", 97,
         [&] {
             wr.set_threshold_from_write_interface(5);
             return none;
         },
         none},
        {"fifo_write_if_terminator", 101,
         [&] {
             wr.set_interruption_enable_from_write_interface(true);
             return none;
         },
         none},
        {"fifo_write_if_terminator", 105,
         [&] {
             wr.put(buf.bytes);
             return none;
         },
         none},
        {"fifo_write_if_terminator", 109, [&] { return as_bool(wr.nb_can_put()); }, "false"},
        {"fifo_write_if_terminator", 114, [&] { return as_bool(wr.nb_put(buf.bytes)); }, "false"},
        {"fifo_write_if_terminator", 119, [&] { return as_event(wr.ok_to_put()); }, "event"},
        {"fifo_write_if_terminator", 124, [&] { return as_num(wr.get_width()); }, "0"},
        {"fifo_write_if_terminator", 129, [&] { return as_num(wr.used()); }, "0"},
        {"fifo_write_if_terminator", 134, [&] { return as_num(wr.size()); }, "0"},
        {"fifo_write_if_terminator", 139,
         [&] {
             wr.debug();
             return none;
         },
         none},
        {"fifo_write_if_terminator", 143, [&] { return as_bool(wr.nb_peek(word, -1)); }, "false"},
        {"fifo_write_if_terminator", 148, [&] { return as_bool(wr.nb_poke(word, 0)); }, "false"},
        {"generic_put_terminator", 156,
         [&] {
             put.put(buf.bytes);
             return none;
         },
         none},
        {"generic_put_terminator", 160, [&] { return as_bool(put.nb_can_put()); }, "false"},
        {"generic_put_terminator", 165, [&] { return as_bool(put.nb_put(buf.bytes)); }, "false"},
        {"generic_put_terminator", 170, [&] { return as_event(put.ok_to_put()); }, "event"},
        {"generic_put_terminator", 175, [&] { return as_num(put.get_width()); }, "0"},
        {"generic_get_terminator", 183,
         [&] {
             get.get(buf.bytes);
             return none;
         },
         none},
        {"generic_get_terminator", 187, [&] { return as_bool(get.nb_can_get()); }, "false"},
        {"generic_get_terminator", 192, [&] { return as_bool(get.nb_get(buf.bytes)); }, "false"},
        {"generic_get_terminator", 197, [&] { return as_num(get.get_width()); }, "0"},
        {"generic_get_terminator", 202, [&] { return as_event(get.ok_to_get()); }, "event"},
        {"register_read_if_terminator", 209, [&] { return as_num(reg_rd.RegisterRead(10, 9, &value)); }, "6"},
        {"register_write_if_terminator", 216, [&] { return as_num(reg_wr.RegisterWrite(10, 9, &value)); },
         "6"},
        // Through abstract_fifo_if the plain threshold operations reach the side's own operations.
        {"fifo_read_if_terminator", 29,
         [&] { return as_num(static_cast<abstract_fifo_if&>(rd).get_threshold()); }, "0"},
        {"fifo_read_if_terminator", 34,
         [&] {
             // The cast selects the unsuffixed operation of the base interface. The expected name
             // and number equal those of set_threshold_from_read_interface, so the call must
             // arrive there, and the base must not add a report of its own.
             static_cast<abstract_fifo_if&>(rd).set_threshold(1);
             return none;
         },
         none},
        {"fifo_read_if_terminator", 38,
         [&] {
             static_cast<abstract_fifo_if&>(rd).set_interruption_enable(true);
             return none;
         },
         none},
        {"fifo_write_if_terminator", 92,
         [&] { return as_num(static_cast<abstract_fifo_if&>(wr).get_threshold()); }, "0"},
        {"fifo_write_if_terminator", 97,
         [&] {
             // The same base call on the write terminator must land on the write side's operation:
             // the object decides the direction, not the caller.
             static_cast<abstract_fifo_if&>(wr).set_threshold(1);
             return none;
         },
         none},
        {"fifo_write_if_terminator", 101,
         [&] {
             static_cast<abstract_fifo_if&>(wr).set_interruption_enable(true);
             return none;
         },
         none},
    };

    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + " line " + std::to_string(c.line);
        // A fresh capture for each case means the text compared below belongs to this one call.
        test_support::PrintCapture capture;
        // The operation runs inside this check, so it has to stay ahead of the text comparison.
        // Swapping the two would compare the report with output that does not exist yet.
        EXPECT_EQ(c.call(), c.result) << what;
        // Equality on the full text demands exactly one report; a second one or any stray output
        // fails.
        EXPECT_EQ(capture.text(), report(c.name, c.line)) << what;
        EXPECT_TRUE(buf.untouched()) << what << ": caller buffer changed";
        EXPECT_EQ(word, 0xABABABABu) << what;
        EXPECT_EQ(value, 0xABABABABu) << what;
    }

    // The memory-map terminator answers the generic error and leaves the delay as it was.
    tlm::tlm_generic_payload payload;
    // Real storage of four bytes is attached, so a terminator that served the access would leave a
    // trace in the buffer.
    payload.set_data_ptr(buf.bytes);
    payload.set_data_length(4);
    // Starting from the incomplete status proves that the error checked below was set by the call
    // itself.
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    // With a delay other than zero, both adding latency and resetting the delay would be noticed.
    sc_core::sc_time delay(7, sc_core::SC_NS);
    {
        test_support::PrintCapture capture;
        mm.access(payload, delay);
        EXPECT_EQ(capture.text(), report("mm_if_terminator", 223));
    }
    EXPECT_EQ(payload.get_response_status(), tlm::TLM_GENERIC_ERROR_RESPONSE);
    EXPECT_EQ(delay, sc_core::sc_time(7, sc_core::SC_NS));
    EXPECT_TRUE(buf.untouched());
}

TEST(Terminators, OneInstancePerKind) {
    // Each accessor is evaluated twice and the addresses are compared, so returning a new object
    // per call would fail.
    EXPECT_EQ(&mm_terminator(), &mm_terminator());
    EXPECT_EQ(&register_read_terminator(), &register_read_terminator());
    EXPECT_EQ(&register_write_terminator(), &register_write_terminator());
    EXPECT_EQ(&stream_slave_terminator(), &stream_slave_terminator());
    EXPECT_EQ(&stream_master_terminator(), &stream_master_terminator());
    EXPECT_EQ(&fifo_read_terminator(), &fifo_read_terminator());
    EXPECT_EQ(&fifo_write_terminator(), &fifo_write_terminator());
}

namespace {

// Two components whose unconnected ports end up on the shared terminators.
struct user : sc_core::sc_module {
    sc_core::sc_port<memory_map_if> bus{"bus"};
    sc_core::sc_port<generic_get_if> words{"words"};
    explicit user(const sc_core::sc_module_name& name) : sc_core::sc_module(name) {}
    // This callback is the last place where a port may still be bound. The default port policy
    // demands at least one binding, so an open port would otherwise stop elaboration with an
    // error. The bind_count check keeps a binding made earlier by a parent.
    void before_end_of_elaboration() override {
        if (bus.bind_count() == 0) bus.bind(mm_terminator());
        if (words.bind_count() == 0) words.bind(stream_slave_terminator());
    }
};

struct terminator_bench : test_support::TestBench {
    user a{"a"};
    user b{"b"};
    bool woke = false;

    explicit terminator_bench(const sc_core::sc_module_name& name = "bench") : TestBench(name) {
        // SC_THREAD relies on the module type declared here, so this has to come first.
        SC_HAS_PROCESS(terminator_bench);
        SC_THREAD(waiter);
        add_test("bound", &terminator_bench::test_bound);
    }

    // Waits for data on a terminated port: the event never comes.
    void waiter() {
        // Declared outside the block so that the address outlives the capture.
        const sc_core::sc_event* e = nullptr;
        {
            // The capture must close before the wait. This thread suspends there while test_bound
            // runs and opens a capture of its own, and the two would otherwise overlap.
            test_support::PrintCapture capture;
            e = &a.words->ok_to_get();
        }
        wait(*e);
        // Reached only if the event is notified, which makes the flag proof of an unwanted
        // wake-up.
        woke = true;
    }

    void test_bound() {
        EXPECT_EQ(a.bus.get_interface(), b.bus.get_interface()) << "both share the one memory-map terminator";
        tlm::tlm_generic_payload payload;
        sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
        // Both accesses run under this one capture, so two identical reports in a row are
        // expected.
        test_support::PrintCapture capture;
        a.bus->access(payload, delay);
        b.bus->access(payload, delay);
        EXPECT_EQ(capture.text(), report("mm_if_terminator", 223) + report("mm_if_terminator", 223))
            << "one report per call";
        // This call reports as well, but the captured text has already been compared, so its
        // output does not disturb the check above.
        EXPECT_EQ(a.words->get_width(), 0u);
        // Lets simulated time pass, so that the waiter gets to run and block, and a delayed
        // notification within this millisecond would still be caught.
        wait(1, sc_core::SC_MS);
        EXPECT_FALSE(woke);
    }
};

}  // namespace

TEST(Terminators, BoundPortsShareOneInstanceAndNeverWake) {
    terminator_bench bench;
    bench.run();
    // Checked again after the run, because the flag could still change between the check in
    // test_bound and the end of simulation.
    EXPECT_FALSE(bench.woke);
}
