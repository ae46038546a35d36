// The monitorable FIFO: per-word latency, the operation records the monitoring plug-in receives, the used
// counter, the reset drain and the verbose traces.
#include "cpp/monitorable_fifo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/generic_fifo.h"
#include "cpp/monitor_engine.h"
#include "tests/fifo/monitored_run.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"

namespace {

using fifo_test::get_event;
using fifo_test::put_event;
using sc_core::SC_NS;
using sc_core::sc_time;

// Used as both read and write clock of every FIFO here, so a latency of n costs n x 10 ns per word
// in either direction.
const sc_time kPeriod(10, SC_NS);

double now_ns() { return static_cast<double>(sc_core::sc_time_stamp().value()) / 1000.0; }

// Gives nearly every scenario its own FIFO and storage, so a test's counts start from zero; only
// the two reset tests share one. The test thread does the operations, and a second thread, driven
// by later(), supplies the partner when the test thread itself is blocked.
class monitorable_bench : public test_support::TestBench {
public:
    monitorable_bench(const sc_core::sc_module_name& name, const fifo_test::MonitoredRun& run)
        : TestBench(name),
          m_run(run),
          m_engine("monitor_engine"),
          s0(64),
          s3(64),
          s2(64),
          sb(2),
          s1(1),
          sr(64),
          sv(64),
          su(64),
          f0("f0", &s0, kPeriod, kPeriod, 100, 0, false),
          f3("f3", &s3, kPeriod, kPeriod, 103, 3, false),
          f2("f2", &s2, kPeriod, kPeriod, 102, 2, false),
          fb("fb", &sb, kPeriod, kPeriod, 104, 0, false),
          f1("f1", &s1, kPeriod, kPeriod, 101, 1, false),
          fr("fr", &sr, kPeriod, kPeriod, 105, 0, false),
          fv("fv", &sv, kPeriod, kPeriod, 106, 0, true),
          fu("fu", &su, kPeriod, kPeriod, 107, 0, false) {
        // All but fu, which test_not_attached needs without an engine.
        for (monitorable_fifo* f : {&f0, &f3, &f2, &fb, &f1, &fr, &fv}) f->attach(&m_engine);
        // Needed for SC_THREAD in a class whose constructor is not written with SC_CTOR.
        SC_HAS_PROCESS(monitorable_bench);
        SC_THREAD(helper);
        add_test("latency 0", &monitorable_bench::test_latency_0);
        add_test("latency 3", &monitorable_bench::test_latency_3);
        add_test("get waits for a word", &monitorable_bench::test_blocked_get);
        add_test("put waits for room", &monitorable_bench::test_blocked_put);
        add_test("non-blocking failures", &monitorable_bench::test_non_blocking);
        add_test("reset drain", &monitorable_bench::test_reset);
        add_test("reset in the delta of a write", &monitorable_bench::test_reset_same_delta);
        add_test("verbose traces", &monitorable_bench::test_verbose);
        add_test("not attached", &monitorable_bench::test_not_attached);
    }

private:
    // Runs `job` in the helper thread after `delay`.
    void later(sc_time delay, std::function<void()> job) {
        // There is one slot for a job, so a second call before the first job has run would replace
        // it. Both members are filled before the event is notified. Jobs capture locals of the
        // caller by reference, so the caller has to stay blocked until the job is done with them.
        m_delay = delay;
        m_job = std::move(job);
        m_go.notify(sc_core::SC_ZERO_TIME);
    }

    // Runs as a thread because the job may itself block, as a put with latency does; the next
    // request is awaited only after the job has returned.
    void helper() {
        for (;;) {
            wait(m_go);
            wait(m_delay);
            m_job();
        }
    }

    // The events logged since the previous call.
    std::vector<fifo_test::FifoEvent> new_events() {
        const std::vector<fifo_test::FifoEvent> all = m_run.fifo_events();
        std::vector<fifo_test::FifoEvent> fresh(all.begin() + static_cast<long>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }

    void test_latency_0() {
        const double t0 = now_ns();
        uint32_t in = 0x11223344, out = 0;
        f0.put(&in);
        EXPECT_EQ(now_ns(), t0);
        // A word becomes readable one delta cycle after it is written. This wait passes that delta
        // without moving time, so the get finds the word at once.
        wait(sc_core::SC_ZERO_TIME);
        f0.get(&out);
        EXPECT_EQ(now_ns(), t0);
        EXPECT_EQ(out, in);
        EXPECT_EQ(new_events(),
                  (std::vector<fifo_test::FifoEvent>{put_event(100, 1, t0, t0), get_event(100, 0, t0, t0)}));
    }

    // Word available: the latency comes before the storage access, so the duration is 0.
    void test_latency_3() {
        const double t0 = now_ns();
        uint32_t word = 7;
        f3.put(&word);
        EXPECT_EQ(now_ns(), t0 + 30);
        const double t1 = now_ns();
        // No delta wait is needed after the put: the get spends its 30 ns first, and by then the
        // word is readable.
        f3.get(&word);
        EXPECT_EQ(now_ns(), t1 + 30);
        EXPECT_EQ(new_events(), (std::vector<fifo_test::FifoEvent>{put_event(103, 1, t0, t0 + 30),
                                                                   get_event(103, 0, t1, t1 + 30)}));
    }

    // The word arrives 100 ns after the call (the writer's put, latency 2, starts 80 ns after it): the
    // storage wait is the duration, then the latency follows.
    void test_blocked_get() {
        const double t0 = now_ns();
        uint32_t in = 0x55, out = 0;
        // Scheduled first, because the get blocks this thread until the word is there.
        later(sc_time(80, SC_NS), [this, &in] { f2.put(&in); });
        f2.get(&out);
        EXPECT_EQ(now_ns(), t0 + 120);
        EXPECT_EQ(out, in);
        // The put is logged first although the get was called earlier: operations appear when they
        // finish, at 100 ns and 120 ns. The last argument is the 100 ns spent waiting for the
        // storage; the remaining 20 ns are latency.
        EXPECT_EQ(new_events(), (std::vector<fifo_test::FifoEvent>{put_event(102, 1, t0 + 80, t0 + 100),
                                                                   get_event(102, 0, t0, t0 + 120, 100)}));
    }

    // Latency 0 and a full storage: after the blocked write the writer still waits one delta cycle, so it
    // resumes two deltas after the read that freed the slot (the storage wakes it one delta later).
    void test_blocked_put() {
        const double t0 = now_ns();
        uint32_t word = 1;
        // Two words fill the storage of depth 2, so the third put below has to wait for the
        // helper's read.
        fb.put(&word);
        fb.put(&word);
        uint64_t read_delta = 0;
        later(sc_time(50, SC_NS), [this, &read_delta] {
            uint32_t out;
            fb.get(&out);
            read_delta = sc_core::sc_delta_count();
        });
        fb.put(&word);
        EXPECT_EQ(now_ns(), t0 + 50);
        // Read and resumed write share the same simulated time, so only the delta count can tell
        // them apart.
        EXPECT_EQ(sc_core::sc_delta_count(), read_delta + 2);
        // The level goes 1, 2, then 1 after the read and 2 again after the blocked write, whose
        // record starts at t0 and carries the 50 ns wait.
        EXPECT_EQ(new_events(),
                  (std::vector<fifo_test::FifoEvent>{put_event(104, 1, t0, t0), put_event(104, 2, t0, t0),
                                                     get_event(104, 1, t0 + 50, t0 + 50),
                                                     put_event(104, 2, t0, t0 + 50, 50)}));
    }

    // A failed attempt costs the latency too and is reported, with the counter unchanged.
    void test_non_blocking() {
        const double t0 = now_ns();
        uint32_t word = 9;
        EXPECT_FALSE(f1.nb_get(&word));
        EXPECT_EQ(now_ns(), t0 + 10);
        EXPECT_TRUE(f1.nb_put(&word));
        EXPECT_EQ(now_ns(), t0 + 20);
        EXPECT_FALSE(f1.nb_put(&word)) << "depth 1";
        EXPECT_EQ(now_ns(), t0 + 30);
        EXPECT_TRUE(f1.nb_get(&word));
        EXPECT_EQ(now_ns(), t0 + 40);
        // A failed attempt is logged in the same form as a successful one. Only the level tells
        // them apart: it stays 0 for the failed get and 1 for the failed put.
        EXPECT_EQ(new_events(),
                  (std::vector<fifo_test::FifoEvent>{
                      get_event(101, 0, t0, t0 + 10), put_event(101, 1, t0 + 10, t0 + 20),
                      put_event(101, 1, t0 + 20, t0 + 30), get_event(101, 0, t0 + 30, t0 + 40)}));
    }

    void test_reset() {
        uint32_t word = 3;
        for (int i = 0; i < 5; ++i) fr.put(&word);
        // Makes all five words readable; the drain removes only words that are.
        wait(sc_core::SC_ZERO_TIME);
        EXPECT_EQ(sr.used(), 5);
        new_events();
        const double t0 = now_ns();
        fr.reset();
        EXPECT_EQ(now_ns(), t0) << "the drain takes no time";
        EXPECT_EQ(sr.used(), 0);
        EXPECT_TRUE(new_events().empty()) << "the drain is not reported";
        fr.put(&word);
        EXPECT_EQ(new_events(), (std::vector<fifo_test::FifoEvent>{put_event(105, 1, t0, t0)}))
            << "the counter restarted at 0";
        // The word has to be readable before it is taken out again, which leaves the FIFO empty
        // for the next test.
        wait(sc_core::SC_ZERO_TIME);
        fr.get(&word);
        new_events();
    }

    // A word written in the delta cycle of the drain is not readable yet and survives; reading it later must
    // not take the counter below 0.
    void test_reset_same_delta() {
        const double t0 = now_ns();
        uint32_t in = 0xAB, out = 0;
        fr.put(&in);
        // The drain sets the counter to 0 but misses the word just written, so storage and counter
        // disagree by one. The get then finds a word while the counter is already 0 and must
        // report 0.
        fr.reset();
        wait(sc_core::SC_ZERO_TIME);
        EXPECT_EQ(sr.used(), 1) << "the word survived";
        fr.get(&out);
        EXPECT_EQ(out, in);
        EXPECT_EQ(new_events(),
                  (std::vector<fifo_test::FifoEvent>{put_event(105, 1, t0, t0), get_event(105, 0, t0, t0)}));
        // Shows that the counter really stayed at 0: had it dropped to -1, this put would report 0
        // instead of 1.
        fr.put(&in);
        EXPECT_EQ(new_events(), (std::vector<fifo_test::FifoEvent>{put_event(105, 1, t0, t0)}));
    }

    // Expects one trace per successful operation, with levels 1, 2, 1, 0, and none for the last
    // nb_get, which fails. The text is compared exactly, including the space before the semicolon
    // that only the nb_put message has.
    void test_verbose() {
        test_support::PrintCapture capture;
        const auto trace = [](const std::string& message) {
            return "\nOmbrixLib Verbose: [bench.fv]\n" + message + "\n";
        };
        uint32_t word = 1;
        fv.put(&word);
        EXPECT_TRUE(fv.nb_put(&word));
        wait(sc_core::SC_ZERO_TIME);
        fv.get(&word);
        EXPECT_TRUE(fv.nb_get(&word));
        EXPECT_FALSE(fv.nb_get(&word));
        EXPECT_EQ(capture.text(), trace("Word write to FIFO; used slots = 1\n") +
                                      trace("Word write to FIFO ; used slots = 2\n") +
                                      trace("Word read from FIFO; used slots = 1\n") +
                                      trace("Word read from FIFO; used slots = 0\n"));
        new_events();
    }

    // Without an engine the FIFO still moves words and counts them; it just reports nothing.
    void test_not_attached() {
        uint32_t word = 1;
        fu.put(&word);
        wait(sc_core::SC_ZERO_TIME);
        EXPECT_EQ(fu.used(), 1);
        fu.get(&word);
        EXPECT_TRUE(new_events().empty());
    }

    const fifo_test::MonitoredRun& m_run;
    monitor_engine m_engine;
    // Declared before the FIFOs that take their addresses, so they are built first and destroyed
    // last.
    generic_fifo<4u> s0, s3, s2, sb, s1, sr, sv, su;
    monitorable_fifo f0, f3, f2, fb, f1, fr, fv, fu;
    sc_core::sc_event m_go;
    sc_time m_delay;
    std::function<void()> m_job;
    size_t m_seen = 0;
};

}  // namespace

// No records are added: these FIFOs get their clocks and latencies as constructor arguments.
TEST(MonitorableFifo, TimingCountersAndReports) {
    fifo_test::MonitoredRun run;
    run.install();
    monitorable_bench bench("bench", run);
    bench.run();
}
