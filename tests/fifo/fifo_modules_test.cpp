// The FIFO modules msa_fifo_read, msa_fifo_write and processor_fifo as the netlist uses them: module-side and
// bus-side word costs, their interrupt outputs, the reset drain, and the FIFO events the plug-in receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/generic_fifo.h"
#include "cpp/monitor_engine.h"
#include "cpp/msa_fifo_read.h"
#include "cpp/msa_fifo_write.h"
#include "cpp/processor_fifo.h"
#include "cpp/sc_constants.h"
#include "tests/fifo/fifo_records.h"
#include "tests/fifo/monitored_run.h"
#include "tests/support/print_capture.h"
#include "tests/support/signal_recorder.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"

namespace {

using fifo_test::FifoEvent;
using fifo_test::get_event;
using fifo_test::put_event;
using sc_core::SC_NS;
using sc_core::sc_time;
using Events = std::vector<FifoEvent>;

// Register offsets on the bus side of a FIFO. FIFO_USED and FIFO_FREE share 0x4 because the same
// offset answers with waiting words on a read side and with free slots on a write side: 3 words
// give 3 on the one, 1 word of 64 gives 63 on the other.
enum : uint32_t {
    FIFO_DATA = 0x0,
    FIFO_USED = 0x4,
    FIFO_FREE = 0x4,
    FIFO_THRESHOLD = 0x8,
    FIFO_IRQ_ENABLE = 0xC
};
// Identifiers handed to the FIFO constructors; the same numbers come back in the logged events,
// which is how an expectation names its FIFO.
enum : unsigned { MSA_READ_ID = 14, MSA_WRITE_ID = 20, PROCESSOR_ID = 23 };

// value() counts steps of the time resolution, 1 ps by default, so 20 ns is 20000 steps and yields
// 20.0.
double now_ns() { return static_cast<double>(sc_core::sc_time_stamp().value()) / 1000.0; }

double ns(const sc_time& t) { return static_cast<double>(t.value()) / 1000.0; }

// One bench holds all the FIFOs, and the tests share them without rebuilding, so each expected
// fill level builds on what earlier tests left behind. The test thread plays both partners of a
// FIFO: it calls the module-side ports directly and issues bus accesses through the masters, so
// every latency shows up as simulated time passing in that thread.
class modules_bench : public test_support::TestBench {
public:
    modules_bench(const sc_core::sc_module_name& name, const fifo_test::MonitoredRun& run)
        : TestBench(name),
          m_run(run),
          m_engine("monitor_engine"),
          m_read_storage(new generic_fifo<4u>(64)),
          m_write_storage(new generic_fifo<4u>(64)),
          m_processor_storage(new generic_fifo<4u>(64)),
          m_msa_read("msa_fifo_read0", m_read_storage.get(), MSA_READ_ID, false),
          m_msa_write("msa_fifo_write0", m_write_storage.get(), MSA_WRITE_ID, false),
          m_processor("processor_fifo2", m_processor_storage.get(), PROCESSOR_ID, false),
          m_unbound_storage(new generic_fifo<4u>(64)),
          m_unbound("processor_fifo5", m_unbound_storage.get(), 12, false),
          m_read_irq_recorder("read_irq_recorder"),
          m_room_recorder("room_recorder"),
          m_data_recorder("data_recorder"),
          m_read_master("read_master"),
          m_write_master("write_master"),
          m_processor_read_master("processor_read_master"),
          m_processor_write_master("processor_write_master") {
        // All four FIFOs hang on the same reset signal, so the single rise in test_reset drains
        // them together.
        m_msa_read.reset_in(m_reset);
        m_msa_write.reset_in(m_reset);
        m_processor.reset_in(m_reset);
        m_unbound.reset_in(m_reset);  // its outputs stay unbound
        m_msa_read.fifo_irq_out(m_read_irq);
        m_msa_write.fifo_irq_out(m_write_irq);
        m_processor.irq_has_data_out(m_processor_has_data);
        m_processor.irq_has_room_out(m_processor_has_room);
        // The recorders watch outputs whose pulses last only one period; a plain read() after a
        // wait would miss them. The level output of msa_fifo_write has no recorder because
        // sampling it is enough.
        m_read_irq_recorder.in(m_read_irq);
        m_room_recorder.in(m_processor_has_room);
        m_data_recorder.in(m_processor_has_data);
        m_read_master.port(m_msa_read.bus_export);
        m_write_master.port(m_msa_write.bus_export);
        m_processor_read_master.port(m_processor.read_bus_export);
        m_processor_write_master.port(m_processor.write_bus_export);
        // These ports stand in for the hardware module: put and get run in the calling test thread
        // and block it for the latency.
        m_to_read_fifo(m_msa_read.fifo_export);
        m_from_write_fifo(m_msa_write.fifo_export);
        // Attaching routes a FIFO's operations to the monitor engine; m_unbound is left out, and
        // no test moves a word through it.
        m_msa_read.attach(&m_engine);
        m_msa_write.attach(&m_engine);
        m_processor.attach(&m_engine);
        // The order of registration matters. msa_fifo_read holds 3 words after the first test, 2
        // after the second and 4 after the third, and test_reset adds one more to reach 5. The
        // thresholds it expects to survive are also set by the tests before it.
        add_test("module writes into msa_fifo_read", &modules_bench::test_module_writes);
        add_test("processor reads msa_fifo_read", &modules_bench::test_processor_reads);
        add_test("msa_fifo_read edge interrupt", &modules_bench::test_read_edge);
        add_test("msa_fifo_write level interrupt", &modules_bench::test_write_level);
        add_test("processor_fifo", &modules_bench::test_processor_fifo);
        add_test("reset", &modules_bench::test_reset);
        add_test("unbound outputs", &modules_bench::test_unbound_outputs);
    }

private:
    // Returns the events logged since the last call by slicing off the first m_seen entries. A
    // test that does not compare its events must still call this and drop the result, or they
    // would turn up in the next comparison.
    Events new_events() {
        const Events all = m_run.fifo_events();
        Events fresh(all.begin() + static_cast<long>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }

    // Uses a non-fatal check, so a failing access is reported with its label and the test goes on.
    static void expect_ok(const test_support::BusResult& r, const std::string& what) {
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << what;
    }

    // Latency 2 x write clock 10 ns per word, in the module's thread.
    void test_module_writes() {
        // Three puts back to back end at t0 + 20, + 40 and + 60, and each event starts where the
        // previous one ended. The second argument of put_event is the fill level after the write:
        // 1, 2, 3.
        const double t0 = now_ns();
        for (uint32_t word = 1; word <= 3; ++word) {
            m_to_read_fifo->put(&word);
            EXPECT_EQ(now_ns(), t0 + 20.0 * word) << "word " << word;
        }
        EXPECT_EQ(new_events(),
                  (Events{put_event(MSA_READ_ID, 1, t0, t0 + 20), put_event(MSA_READ_ID, 2, t0 + 20, t0 + 40),
                          put_event(MSA_READ_ID, 3, t0 + 40, t0 + 60)}));
    }

    // The bus word costs latency 2 x read clock 10 ns inside the access; the count registers cost nothing.
    void test_processor_reads() {
        // The last put ended at this very instant, and a word is not readable in the delta cycle
        // that wrote it. Moving on by 1 ns makes all three count.
        wait(1, SC_NS);
        test_support::BusResult r = m_read_master.read(FIFO_USED);
        expect_ok(r, "used");
        EXPECT_EQ(r.word(), 3u);
        EXPECT_EQ(r.end, r.start);
        // Words leave in the order they were written, so the first read returns 1 and leaves 2
        // behind, the level the event carries.
        r = m_read_master.read(FIFO_DATA);
        expect_ok(r, "data");
        EXPECT_EQ(r.word(), 1u);
        EXPECT_EQ(ns(r.end - r.start), 20.0);
        EXPECT_EQ(r.delay, sc_core::SC_ZERO_TIME) << "waited, not annotated";
        // Two bus reads but one event: reading the count register is not a FIFO operation and is
        // not reported.
        EXPECT_EQ(new_events(), (Events{get_event(MSA_READ_ID, 2, ns(r.start), ns(r.end))}));
    }

    // Edge trigger on the processor side: one pulse of one read period when the fill reaches the threshold.
    void test_read_edge() {
        // The threshold is set before the interrupt is enabled, and 2 words against a threshold of
        // 3 must leave the output untouched.
        expect_ok(m_read_master.write(FIFO_THRESHOLD, 3), "threshold");
        expect_ok(m_read_master.write(FIFO_IRQ_ENABLE, 1), "enable");
        wait(50, SC_NS);
        EXPECT_TRUE(m_read_irq_recorder.changes().empty()) << "2 words: below the threshold";
        // This word takes the fill from 2 to 3, which meets the threshold. The 50 ns wait is
        // longer than the 10 ns pulse, so both its edges are recorded before the next put.
        uint32_t word = 4;
        m_to_read_fifo->put(&word);
        const double written = now_ns();
        wait(50, SC_NS);
        m_to_read_fifo->put(&word);  // 4 words: still met, no new pulse
        wait(50, SC_NS);
        const auto& changes = m_read_irq_recorder.changes();
        // Two changes are one rise and one fall. The fourth word would have added another pair if
        // the trigger reacted to the level instead of to its being reached. ASSERT stops here
        // because the indexing below needs both entries.
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_TRUE(changes[0].value);
        EXPECT_GE(ns(changes[0].time), written);
        EXPECT_LE(ns(changes[0].time), written + 10);
        EXPECT_FALSE(changes[1].value);
        EXPECT_EQ(ns(changes[1].time - changes[0].time), 10.0) << "one read period";
        // Drops the two put events of this test.
        new_events();
    }

    // Level trigger on the processor side of msa_fifo_write: has-room follows "free >= threshold".
    void test_write_level() {
        // With a depth of 64, this threshold is met only by an empty FIFO: 64 >= 64 raises the
        // output, one word makes it 63 >= 64 and lowers it, and the get raises it again.
        expect_ok(m_write_master.write(FIFO_THRESHOLD, 64), "threshold");
        expect_ok(m_write_master.write(FIFO_IRQ_ENABLE, 1), "enable");
        // Two clock periods give the output time to follow the condition before it is sampled.
        wait(20, SC_NS);
        EXPECT_TRUE(m_write_irq.read()) << "empty: 64 free";
        const test_support::BusResult push = m_write_master.write(FIFO_DATA, 0xCAFE);
        expect_ok(push, "push");
        EXPECT_EQ(ns(push.end - push.start), 20.0) << "latency 2 x write clock";
        wait(20, SC_NS);
        EXPECT_FALSE(m_write_irq.read()) << "63 free";
        EXPECT_EQ(m_write_master.read(FIFO_FREE).word(), 63u);
        uint32_t word = 0;
        const double t0 = now_ns();
        m_from_write_fifo->get(&word);
        EXPECT_EQ(word, 0xCAFEu);
        EXPECT_EQ(now_ns(), t0 + 20) << "latency 2 x read clock in the module's thread";
        wait(20, SC_NS);
        EXPECT_TRUE(m_write_irq.read()) << "empty again";
        EXPECT_EQ(new_events(), (Events{put_event(MSA_WRITE_ID, 1, ns(push.start), ns(push.end)),
                                        get_event(MSA_WRITE_ID, 0, t0, t0 + 20)}));
    }

    // Read side level, write side edge, latency 1; a failed pop costs one read period too and is reported.
    void test_processor_fifo() {
        // Forgets changes from earlier tests, so the counts of 2 further down cover this test
        // alone.
        m_room_recorder.clear();
        m_data_recorder.clear();
        // The FIFO is empty, so 64 free slots already meet the threshold of 2. Enabling the
        // interrupt counts as the edge and gives one 10 ns pulse without any word moving.
        expect_ok(m_processor_write_master.write(FIFO_THRESHOLD, 2), "write threshold");
        expect_ok(m_processor_write_master.write(FIFO_IRQ_ENABLE, 1), "write enable");
        wait(30, SC_NS);
        ASSERT_EQ(m_room_recorder.changes().size(), 2u) << "enabling with room: one pulse";
        EXPECT_EQ(ns(m_room_recorder.changes()[1].time - m_room_recorder.changes()[0].time), 10.0);
        new_events();

        test_support::PrintCapture capture;
        // The FIFO is still empty, so this pop must fail. Its event carries a level of 0, as
        // nothing was taken.
        test_support::BusResult r = m_processor_read_master.read(FIFO_DATA);
        EXPECT_EQ(r.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        EXPECT_EQ(ns(r.end - r.start), 10.0) << "the failed pop costs one read period";
        EXPECT_NE(capture.text().find("Received an invalid read request to address 0: FIFO is empty"),
                  std::string::npos);
        EXPECT_EQ(new_events(), (Events{get_event(PROCESSOR_ID, 0, ns(r.start), ns(r.end))}));

        // From here the read side is tested: a threshold of 1 makes the level output mean that at
        // least one word waits.
        expect_ok(m_processor_read_master.write(FIFO_THRESHOLD, 1), "read threshold");
        expect_ok(m_processor_read_master.write(FIFO_IRQ_ENABLE, 1), "read enable");
        wait(20, SC_NS);
        EXPECT_FALSE(m_processor_has_data.read()) << "empty";
        r = m_processor_write_master.write(FIFO_DATA, 0x77);
        expect_ok(r, "push");
        EXPECT_EQ(ns(r.end - r.start), 10.0) << "one write period";
        wait(20, SC_NS);
        EXPECT_TRUE(m_processor_has_data.read()) << "level: one word waiting";
        // Five read periods: an edge output would have dropped after one of them, a level output
        // has to hold.
        wait(50, SC_NS);
        EXPECT_TRUE(m_processor_has_data.read()) << "level: stays";
        r = m_processor_read_master.read(FIFO_DATA);
        expect_ok(r, "pop");
        EXPECT_EQ(r.word(), 0x77u);
        wait(20, SC_NS);
        EXPECT_FALSE(m_processor_has_data.read());
        // One rise at the push and one fall at the pop, with nothing in between.
        EXPECT_EQ(m_data_recorder.changes().size(), 2u);
        // Free slots went 64, 63, 64 and never fell below 2, so the condition was met throughout.
        EXPECT_EQ(m_room_recorder.changes().size(), 2u) << "room stayed met: no new edge";
        new_events();
    }

    // A rise of reset drains the words; words written while it stays high stay; thresholds are kept.
    void test_reset() {
        // The read FIFO still holds 4 words from the edge test, so this one makes 5; the other two
        // were left empty.
        uint32_t word = 9;
        m_to_read_fifo->put(&word);
        expect_ok(m_processor_write_master.write(FIFO_DATA, 1), "push");
        expect_ok(m_processor_write_master.write(FIFO_DATA, 2), "push");
        expect_ok(m_write_master.write(FIFO_DATA, 3), "push");
        // Lets the last push become readable. A word written in the same delta cycle as the drain
        // would survive it and spoil the zero counts below.
        wait(1, SC_NS);
        EXPECT_EQ(m_read_storage->used(), 5);
        EXPECT_EQ(m_processor_storage->used(), 2);
        EXPECT_EQ(m_write_storage->used(), 1);
        new_events();
        // A signal write takes effect in the next delta cycle, so the 1 ns wait is needed before
        // the storages are looked at.
        m_reset.write(true);
        wait(1, SC_NS);
        EXPECT_EQ(m_read_storage->used(), 0);
        EXPECT_EQ(m_processor_storage->used(), 0);
        EXPECT_EQ(m_write_storage->used(), 0);
        EXPECT_TRUE(new_events().empty()) << "the drain is not reported";
        // Reset is still high here, and the registers answer all the same.
        EXPECT_EQ(m_read_master.read(FIFO_USED).word(), 0u);
        EXPECT_EQ(m_read_master.read(FIFO_THRESHOLD).word(), 3u) << "threshold kept";
        EXPECT_EQ(m_processor_read_master.read(FIFO_THRESHOLD).word(), 1u) << "threshold kept";
        EXPECT_EQ(m_processor_write_master.read(FIFO_THRESHOLD).word(), 2u) << "threshold kept";

        const double t0 = now_ns();
        // Written with reset still high: the drain hangs on the rise, not on the level, so this
        // word must be kept.
        m_to_read_fifo->put(&word);
        EXPECT_EQ(new_events(), (Events{put_event(MSA_READ_ID, 1, t0, t0 + 20)}))
            << "the counter restarted at 0";
        m_reset.write(false);
        wait(1, SC_NS);
        EXPECT_EQ(m_read_storage->used(), 1)
            << "written while reset was high, and reset falling drains nothing";
    }

    // Outputs the netlist leaves unbound end at the shared sink, which takes the writes of every FIFO thread.
    void test_unbound_outputs() {
        // Compares the bound interface by address, as sc_interface pointers, because that is the
        // type get_interface() returns.
        const sc_core::sc_interface* sink = &boolSink();
        EXPECT_EQ(m_unbound.irq_has_data_out.get_interface(), sink);
        EXPECT_EQ(m_unbound.irq_has_room_out.get_interface(), sink);
    }

    // Held by reference, so the run has to outlive the bench.
    const fifo_test::MonitoredRun& m_run;
    monitor_engine m_engine;
    // Declared before the modules, which keep working on the raw pointers: members are built in
    // this order and destroyed in reverse, so the storages exist for as long as their users.
    std::unique_ptr<generic_fifo<4u>> m_read_storage, m_write_storage, m_processor_storage;
    msa_fifo_read m_msa_read;
    msa_fifo_write m_msa_write;
    processor_fifo m_processor;
    std::unique_ptr<generic_fifo<4u>> m_unbound_storage;
    processor_fifo m_unbound;
    sc_core::sc_signal<bool> m_reset, m_read_irq, m_write_irq, m_processor_has_data, m_processor_has_room;
    test_support::SignalRecorder<bool> m_read_irq_recorder, m_room_recorder, m_data_recorder;
    test_support::TestBusMaster m_read_master, m_write_master, m_processor_read_master,
        m_processor_write_master;
    sc_core::sc_port<generic_put_if> m_to_read_fifo;
    sc_core::sc_port<generic_get_if> m_from_write_fifo;
    // Number of logged events already handed out by new_events().
    size_t m_seen = 0;
};

}  // namespace

// Sets up the configuration that the expected times rest on. Latency 2 with 10 ns clocks gives the
// 20 ns per word of the msa FIFOs, latency 1 gives the 10 ns of processor_fifo2. Each record is
// filed under the instance name the bench uses for that module.
TEST(FifoModules, AsTheNetlistUsesThem) {
    using fifo_records::clock_ns;
    using fifo_records::kEdge;
    using fifo_records::kLevel;
    fifo_test::MonitoredRun run;
    run.add_record("msa_fifos", "msa_fifo_read0", "msa_fifo_read0.json",
                   fifo_records::msa_fifo(kEdge, clock_ns(10), clock_ns(10), 2),
                   "ModuleSlaveAdapterFIFOInfo.avsc");
    run.add_record("msa_fifos", "msa_fifo_write0", "msa_fifo_write0.json",
                   fifo_records::msa_fifo(kLevel, clock_ns(10), clock_ns(10), 2),
                   "ModuleSlaveAdapterFIFOInfo.avsc");
    // The first trigger belongs to the read side, the second to the write side: has-data is a
    // level, has-room a pulse.
    run.add_record("processor_fifos", "processor_fifo2", "processor_fifo2.json",
                   fifo_records::processor_fifo(kLevel, kEdge, clock_ns(10), clock_ns(10), 1),
                   "ProcessorFifo.avsc");
    run.add_record("processor_fifos", "processor_fifo5", "processor_fifo5.json",
                   fifo_records::processor_fifo(kEdge, kEdge, clock_ns(10), clock_ns(10), 0),
                   "ProcessorFifo.avsc");
    // The module constructors are given no clocks, triggers or latencies, so the records are
    // installed before the bench is built.
    run.install();
    // The FIFO and its adapters share a name; the platform silences the kernel's renaming report.
    sc_core::sc_report_handler::set_actions(sc_core::SC_ID_INSTANCE_EXISTS_, sc_core::SC_DO_NOTHING);
    test_support::PrintCapture capture;
    modules_bench bench("bench", run);
    bench.run();
}
