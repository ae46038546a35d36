// The FIFO channel's interrupt outputs: level and edge timelines of both sides, pacing of the evaluations.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <systemc>
#include <vector>

#include "cpp/FIFO.h"
#include "cpp/ReadInterface.h"
#include "cpp/WriteInterface.h"
#include "cpp/generic_fifo.h"
#include "tests/support/signal_recorder.h"

namespace {

using sc_core::SC_NS;
using sc_core::sc_time;

// Plays timed puts, gets, threshold changes and enables against FIFO channels and compares the
// changes of the interrupt outputs with expected timelines. Each table case gets its own bench,
// where a thread performs the steps while recorders note the changes; the comparison follows after
// one simulation shared by all cases. Two further tests check the thresholds of each side and call
// the edge function directly with chosen fills.
enum Op { PUT, GET, READ_THRESHOLD, READ_ENABLE, WRITE_THRESHOLD, WRITE_ENABLE };

// Times are absolute and must not decrease within a case: a step whose time has already passed is
// performed at once, without an error.
struct Step {
    double at_ns;
    Op op;
    unsigned int value;  // words for PUT/GET, the threshold, or the enable (0/1)
};

// A change of an interrupt output: the simulated time and the new value.
struct Change {
    double at_ns;
    bool value;
    // Comparing doubles exactly works here because the expected times are whole nanoseconds, which
    // the conversion in changes() reproduces without rounding.
    bool operator==(const Change& other) const { return at_ns == other.at_ns && value == other.value; }
};

// Lets a failed comparison print the timelines readably.
std::ostream& operator<<(std::ostream& os, const Change& c) {
    return os << "(" << c.at_ns << " ns, " << c.value << ")";
}

// One FIFO configuration with its steps and expected timelines. An empty timeline means the output
// must stay low for the whole run.
struct Case {
    const char* name;
    FIFODefinitions::TriggerType read_trigger;
    FIFODefinitions::TriggerType write_trigger;
    double read_period_ns;
    double write_period_ns;
    int depth;
    std::vector<Step> steps;
    std::vector<Change> has_data;  // expected changes of irq_has_data
    std::vector<Change> has_room;  // expected changes of irq_has_room
};

constexpr FIFODefinitions::TriggerType EDGE = FIFODefinitions::EDGE_TRIGGER;
constexpr FIFODefinitions::TriggerType LEVEL = FIFODefinitions::LEVEL_TRIGGER;

// Latency 0 throughout, so that words move at the step times. Outputs start low; only changes are listed.
const std::vector<Case>& cases() {
    // Static, so the references kept by the benches stay valid. In the case with the 20 ns write
    // clock, the empty 4-word FIFO meets threshold 2 and pulses from 20 to 40. The put of 3 leaves
    // room for 1, seen at 60. The get at 90 makes room for 2; more than a period has passed, so
    // the pulse starts at once and ends at 110.
    static const std::vector<Case> table = {
        {"read level: rises one period after programming, falls at the read below threshold",
         LEVEL,
         LEVEL,
         10,
         10,
         64,
         {{0, PUT, 4}, {0, READ_THRESHOLD, 4}, {0, READ_ENABLE, 1}, {50, GET, 1}},
         {{10, true}, {50, false}},
         {}},
        {"read level: one evaluation per period, changes within it merged",
         LEVEL,
         LEVEL,
         10,
         10,
         64,
         // Evaluations at 0 and 10 (after the programming); 12/14/16 wiggle, the next evaluation is at 20.
         {{0, READ_THRESHOLD, 1},
          {0, READ_ENABLE, 1},
          {12, PUT, 1},
          {14, GET, 1},
          {16, PUT, 1},
          {35, GET, 1}},
         {{20, true}, {35, false}},
         {}},
        {"read edge: crossing 3 to 4 pulses one read period; a drop seen then a refill pulses again; a drop "
         "and "
         "refill between two evaluations does not",
         EDGE,
         LEVEL,
         10,
         10,
         64,
         {{0, READ_THRESHOLD, 4},
          {0, READ_ENABLE, 1},
          {0, PUT, 3},
          {30, PUT, 1},   // 4: pulse 30..40
          {60, PUT, 1},   // 5: still met, no pulse
          {80, GET, 2},   // 3: seen at 80
          {100, PUT, 1},  // 4: pulse 100..110
          {140, PUT, 1},  // 5: evaluation at 140
          {142, GET, 2},  // 3 and back to 4 before the evaluation at 150
          {145, PUT, 1}},
         {{30, true}, {40, false}, {100, true}, {110, false}},
         {}},
        {"read edge: lowering the threshold under the fill makes no edge; enabling while met does",
         EDGE,
         LEVEL,
         10,
         10,
         64,
         {{0, PUT, 5},
          {0, READ_ENABLE, 1},
          {30, READ_THRESHOLD, 4},
          {50, READ_ENABLE, 0},
          {70, READ_ENABLE, 1}},
         {{70, true}, {80, false}},
         {}},
        {"read edge: disabling and re-enabling within a pulse gives no second pulse",
         EDGE,
         LEVEL,
         10,
         10,
         64,
         {{0, READ_THRESHOLD, 2},
          {0, READ_ENABLE, 1},
          {20, PUT, 2},
          {23, READ_ENABLE, 0},
          {26, READ_ENABLE, 1}},
         {{20, true}, {30, false}},
         {}},
        {"write level, depth 64, threshold 64: met only while empty",
         LEVEL,
         LEVEL,
         10,
         10,
         64,
         {{5, WRITE_THRESHOLD, 64}, {5, WRITE_ENABLE, 1}, {20, PUT, 1}, {40, GET, 1}},
         {},
         {{10, true}, {20, false}, {40, true}}},
        {"write edge with a 20 ns write clock: pulses and pacing follow the write period",
         LEVEL,
         EDGE,
         10,
         20,
         4,
         // Evaluation at 20 (one write period after the start); the put at 50 is judged at 60.
         {{5, WRITE_THRESHOLD, 2}, {5, WRITE_ENABLE, 1}, {50, PUT, 3}, {90, GET, 1}},
         {},
         {{20, true}, {40, false}, {90, true}, {110, false}}},
        {"write threshold above the depth is never met",
         LEVEL,
         LEVEL,
         10,
         10,
         4,
         {{5, WRITE_THRESHOLD, 5}, {5, WRITE_ENABLE, 1}, {20, PUT, 1}, {40, GET, 1}},
         {},
         {}},
        {"threshold 0 is met on both sides whatever the fill",
         LEVEL,
         LEVEL,
         10,
         10,
         4,
         {{5, READ_THRESHOLD, 0},
          {5, READ_ENABLE, 1},
          {5, WRITE_THRESHOLD, 0},
          {5, WRITE_ENABLE, 1},
          {20, PUT, 4},
          {40, GET, 4}},
         {{10, true}},
         {{10, true}}},
    };
    return table;
}

// One case: its storage, channel, output signals with recorders, and a thread that plays the steps.
class case_bench : public sc_core::sc_module {
public:
    test_support::SignalRecorder<bool> has_data_recorder;
    test_support::SignalRecorder<bool> has_room_recorder;

    // Needed for SC_THREAD, since the constructor takes more than a module name and is not written
    // with SC_CTOR.
    SC_HAS_PROCESS(case_bench);
    case_bench(const sc_core::sc_module_name& name, const Case& c)
        : sc_core::sc_module(name),
          has_data_recorder("has_data_recorder"),
          has_room_recorder("has_room_recorder"),
          m_case(c),
          m_storage(new generic_fifo<4u>(c.depth)),
          m_fifo("fifo", m_storage.get(), 1, 0, sc_time(c.read_period_ns, SC_NS),
                 sc_time(c.write_period_ns, SC_NS), c.read_trigger, c.write_trigger, false) {
        m_fifo.irq_has_data(m_has_data);
        m_fifo.irq_has_room(m_has_room);
        // The recorder listens to the same signal the FIFO drives, so it needs no access to the
        // channel itself.
        has_data_recorder.in(m_has_data);
        has_room_recorder.in(m_has_room);
        SC_THREAD(play);
    }

    std::vector<Change> changes(const test_support::SignalRecorder<bool>& recorder) const {
        std::vector<Change> result;
        // value() counts units of the time resolution, 1 ps by default: 10 ns is 10000 units and
        // becomes 10.0. A different resolution would need another divisor.
        for (const auto& c : recorder.changes())
            result.push_back({static_cast<double>(c.time.value()) / 1000.0, c.value});  // ps to ns
        return result;
    }

    // Shows that the thread reached its last step. Without it, a case that expects no changes
    // could pass although its steps were never played.
    bool finished = false;

private:
    void play() {
        unsigned int word = 0;
        for (const Step& step : m_case.steps) {
            const sc_time at(step.at_ns, SC_NS);
            // Skipped when the time has already come, because even a wait of zero time would let a
            // delta cycle pass between steps meant to run back to back.
            if (at > sc_core::sc_time_stamp()) sc_core::wait(at - sc_core::sc_time_stamp());
            switch (step.op) {
                case PUT:
                    for (unsigned int i = 0; i < step.value; ++i) {
                        ++word;
                        // The non-blocking call cannot suspend the thread and shift the later
                        // steps. A refused word fails the test, so a case must not put more than
                        // its depth allows.
                        EXPECT_TRUE(m_fifo.nb_put(&word)) << m_case.name << " at " << step.at_ns;
                    }
                    break;
                case GET:
                    for (unsigned int i = 0; i < step.value; ++i) {
                        // Overwrites the counter with the word read; the tests never compare word
                        // values, so this does no harm.
                        EXPECT_TRUE(m_fifo.nb_get(&word)) << m_case.name << " at " << step.at_ns;
                    }
                    break;
                case READ_THRESHOLD:
                    // Both interfaces have a set_threshold(), so the cast decides which side is
                    // programmed.
                    static_cast<fifo_read_if&>(m_fifo).set_threshold(step.value);
                    break;
                case READ_ENABLE:
                    static_cast<fifo_read_if&>(m_fifo).set_interruption_enable(step.value != 0);
                    break;
                case WRITE_THRESHOLD:
                    static_cast<fifo_write_if&>(m_fifo).set_threshold(step.value);
                    break;
                case WRITE_ENABLE:
                    static_cast<fifo_write_if&>(m_fifo).set_interruption_enable(step.value != 0);
                    break;
            }
        }
        finished = true;
    }

    const Case& m_case;
    // Declared before the FIFO, which receives the bare pointer in its constructor, so the storage
    // also outlives it.
    std::unique_ptr<generic_fifo<4u>> m_storage;
    FIFO m_fifo;
    sc_core::sc_signal<bool> m_has_data;
    sc_core::sc_signal<bool> m_has_room;
};

}  // namespace

// Every case runs on its own channel in one simulation; each timeline is compared afterwards.
TEST(FifoChannel, InterruptTimelines) {
    // Held by pointer because modules cannot be copied or moved when the vector grows.
    std::vector<std::unique_ptr<case_bench>> benches;
    for (size_t i = 0; i < cases().size(); ++i) {
        // The benches are all built before sc_start, since SystemC accepts no new modules once the
        // simulation is running. The index keeps their names distinct.
        benches.emplace_back(new case_bench(("case" + std::to_string(i)).c_str(), cases()[i]));
    }
    // The last step is at 145 ns and the last expected change at 110 ns, so the remaining time
    // would reveal a late, unwanted change.
    sc_core::sc_start(sc_time(500, SC_NS));
    for (size_t i = 0; i < cases().size(); ++i) {
        const Case& c = cases()[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(benches[i]->finished);
        EXPECT_EQ(benches[i]->changes(benches[i]->has_data_recorder), c.has_data) << "irq_has_data";
        EXPECT_EQ(benches[i]->changes(benches[i]->has_room_recorder), c.has_room) << "irq_has_room";
    }
}

// The threshold operations reach the side of the interface they are called through; both sides start at
// threshold 0xFFFFFFFF and disabled, so nothing is raised before software programs a side.
TEST(FifoChannel, SidesAndInitialState) {
    generic_fifo<4u> storage(64);
    FIFO fifo("fifo", &storage, 1, 0, sc_time(10, SC_NS), sc_time(10, SC_NS), LEVEL, LEVEL, false);
    sc_core::sc_signal<bool> has_data, has_room;
    fifo.irq_has_data(has_data);
    fifo.irq_has_room(has_room);
    fifo_read_if& read_side = fifo;
    fifo_write_if& write_side = fifo;
    EXPECT_EQ(read_side.get_threshold(), 0xFFFFFFFFu);
    EXPECT_EQ(write_side.get_threshold(), 0xFFFFFFFFu);
    // The two sides get different values, 3 and 9, so a threshold that landed on the wrong side
    // would be noticed.
    read_side.set_threshold(3);
    EXPECT_EQ(read_side.get_threshold(), 3u);
    EXPECT_EQ(fifo.get_threshold_from_read_interface(), 3u);
    EXPECT_EQ(write_side.get_threshold(), 0xFFFFFFFFu);
    write_side.set_threshold(9);
    EXPECT_EQ(fifo.get_threshold_from_write_interface(), 9u);
    EXPECT_EQ(read_side.get_threshold(), 3u);
    EXPECT_EQ(fifo.get_width(), 4u);
    EXPECT_EQ(fifo.size(), 64);
    // With 64 free words the write threshold of 9 is met, so irq_has_room stays low only because
    // that side was never enabled.
    sc_core::sc_start(sc_time(100, SC_NS));
    EXPECT_FALSE(has_data.read());
    EXPECT_FALSE(has_room.read());
}

// The edge test on its own: the current threshold judges both the previous and the present fill.
TEST(FifoChannel, EdgeTest) {
    generic_fifo<4u> storage(8);
    // The test reads no output.
    ReadInterface read(sc_time(10, SC_NS), EDGE, nullptr);
    WriteInterface write(sc_time(10, SC_NS), EDGE, nullptr);
    struct Row {
        const char* what;
        FIFOInterface* side;
        unsigned int threshold;
        bool enable;
        unsigned int used_now;
        unsigned int previous_used;
        bool previous_enable;
        bool edge;
    };
    // The write rows count room in the 8-word storage. With threshold 5, a fill of 4 leaves 4 free
    // and a fill of 3 leaves 5, which is an edge; going from 3 to 2 raises the room from 5 to 6,
    // met both times, so there is none. A previous enable of false counts as not met.
    const Row rows[] = {
        {"read: fill crosses the threshold", &read, 4, true, 4, 3, true, true},
        {"read: fill stays above", &read, 4, true, 5, 4, true, false},
        {"read: threshold lowered under the fill", &read, 4, true, 5, 5, true, false},
        {"read: enable rises while met", &read, 4, true, 5, 5, false, true},
        {"read: disabled", &read, 4, false, 4, 3, true, false},
        {"write: room crosses the threshold", &write, 5, true, 3, 4, true, true},
        {"write: room stays", &write, 5, true, 2, 3, true, false},
    };
    // Words put become readable only after an update phase: each put is followed by a zero-time step.
    unsigned int word = 0;
    // The storage keeps its fill between rows, so each row drains or fills it to used_now, while
    // the previous fill and enable are simply passed in.
    for (const Row& r : rows) {
        r.side->set_threshold(r.threshold);
        r.side->set_interruption_enable(r.enable);
        while (static_cast<unsigned int>(storage.used()) > r.used_now) storage.nb_get(&word);
        // The step after each put lets used() catch up; otherwise the loop would judge a stale
        // fill and put too many words.
        while (static_cast<unsigned int>(storage.used()) < r.used_now) {
            storage.nb_put(&word);
            sc_core::sc_start(sc_core::SC_ZERO_TIME);
        }
        // Rows that only drained the storage get their update here, before the edge is judged.
        sc_core::sc_start(sc_core::SC_ZERO_TIME);
        EXPECT_EQ(isFIFOEdgeDetected(r.side, &storage, r.previous_used, r.previous_enable), r.edge) << r.what;
    }
}
